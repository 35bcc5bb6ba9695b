// The settings dialog and the about box on a real X server, kept as pictures; then the program
// itself, started through its entry against the stand-in USB bus, used as a user does: open the
// settings, drop the device list, click the emulator's second device, apply, and the next device
// command goes to that device.
#include "support/OnDevice.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "platform/SettingsStore.h"
#include "shell/AboutForm.h"
#include "shell/ConfigForm.h"
#include "shell/MainWindow.h"
#include "shell/ProgramEntry.h"
#include "shell/ShellTestSupport.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QStandardPaths>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
const QByteArray TwoDevices = "usb-device 1 serial=000001\nusb-device 2 serial=000002\n";

// The device numbers the device checks (command 0x01) went to, in order.
QList<int> checkedDevices() { return devicesOfCommand(standin::log(), QStringLiteral("01")); }

bool saveShot(QWidget &window, const QString &name)
{
    return window.grab().toImage().save(testfiles::artifactsFolder() + u'/' + name);
}

// Runs a step once the condition holds, looking again every 50 ms (bounded by the test's time-out).
void when(const std::function<bool()> &condition, const std::function<void()> &step)
{
    if (condition()) {
        step();
        return;
    }
    QTimer::singleShot(50, qApp, [condition, step] { when(condition, step); });
}
} // namespace

class SettingsUserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dialogPictures();
    void choosingTheDeviceInTheProgram();
};

void SettingsUserTest::initTestCase()
{
    QVERIFY_STANDIN_LIBUSB();
    QVERIFY(standin::configure(TwoDevices));
    // No update check reaches out to a server from a test.
    SettingsStore settings;
    settings.writeInteger(QStringLiteral("UpdateSoftware"), 0);
    settings.writeInteger(QStringLiteral("UpdateFirmware"), 0);
    settings.writeInteger(QStringLiteral("NumUSB"), 1);
    QVERIFY(settings.flush());
    // The update server is a closed port of this machine.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    testfiles::writeBytes(documents + QStringLiteral("/NORVAK/Halvoscope/setting.ini"),
                          "[UpdateSystem]\r\nURL_SW=http://127.0.0.1:9/sw.txt\r\nURL_FW=http://127.0.0.1:9/fw.txt\r\n");
}

void SettingsUserTest::dialogPictures()
{
    QTemporaryDir program;
    testfiles::writeCp1251Lines(program.filePath(QStringLiteral("loc_interface/en.loc")), {"English"});
    testfiles::writeCp1251Lines(program.filePath(QStringLiteral("loc_interface/ru.loc")), {"Русский"});
    onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 2); });
    TConfig config;
    config.SetProgramFolder(program.path());
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    QTest::qWait(200);
    QCOMPARE(config.cbPortName()->currentText(), QStringLiteral("VI-624 S/N 000002"));
    QVERIFY(config.width() > part<QComboBox>(config, "ComboBox1")->width());
    QVERIFY(saveShot(config, QStringLiteral("config_dialog.png")));
    config.hide();

    TAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::qWait(200);
    QVERIFY(saveShot(about, QStringLiteral("about_box.png")));
    about.hide();
    onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 1); });
    QVERIFY(standin::configure(TwoDevices));
}

// The program's main window, once the program entry has created it.
static TMainForm *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TMainForm *>(w))
            return form;
    return nullptr;
}

void SettingsUserTest::choosingTheDeviceInTheProgram()
{
    QList<int> checksAtApply;
    bool picked = false;
    // The user's steps, each once the program has come to the point where it can be taken.
    when([] { return mainWindow() && mainWindow()->FirstShowingDone(); }, [&] {
        // The dialog lists the USB devices as it shows; the user's input waits until it has.
        when([] { return Config && Config->isVisible() && !DeviceThread::waiting(); }, [&] {
            QComboBox *list = Config->cbPortName();
            QCOMPARE(list->currentText(), QStringLiteral("VI-624 S/N 000001"));
            QCheckBox *firmware = Config->FirmwareCheckBoxUpdate();
            QVERIFY(!firmware->isChecked());
            // The box itself, at the left of its row.
            QTest::mouseClick(firmware, Qt::LeftButton, {}, QPoint(firmware->height() / 2, firmware->height() / 2));
            list->showPopup();
            when([list] { return list->view()->isVisible(); }, [&, list] {
                QAbstractItemView *view = list->view();
                const QRect second = view->visualRect(view->model()->index(1, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
                when([list] { return !list->view()->isVisible(); }, [&, list] {
                    picked = list->currentText() == QStringLiteral("VI-624 S/N 000002");
                    checksAtApply = checkedDevices();
                    QTest::mouseClick(part<QPushButton>(*Config, "Button1"), Qt::LeftButton);
                });
            });
        });
        part<QAction>(*mainWindow(), "N17")->trigger();
        // The next device command after the dialog closed.
        onDevice(LinkCheckDevice);
        mainWindow()->close();
    });
    ScopedScriptedPrompter prompter;
    QCOMPARE(WinMain(*qApp), exitcode::Ended);
    // The firmware check that the pick started could not reach a server, and says so.
    QCOMPARE(prompter->messages.size(), 1);
    QVERIFY2(prompter->messages.first().text.startsWith(QStringLiteral("Не удалось проверить обновления")),
             qPrintable(prompter->messages.first().text));

    QVERIFY(picked);
    QCOMPARE(checksAtApply, QList<int>{2});            // the pick checked the picked device, once
    // and, with firmware checks ticked, read its modules for the firmware check (whose server
    // does not answer here).
    const QList<int> moduleReads = devicesOfCommand(standin::log(), QStringLiteral("FE"));
    QVERIFY(!moduleReads.isEmpty());
    QCOMPARE(moduleReads, QList<int>(moduleReads.size(), 2));
    QCOMPARE(checkedDevices(), (QList<int>{2, 2}));    // and the next command went to it
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("NumUSB")), 2);
    QCOMPARE(SettingsStore().readString(QStringLiteral("DevStr")), QStringLiteral("VI-624 S/N 000002"));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("UpdateFirmware")), 1);
}

QTEST_MAIN(SettingsUserTest)
#include "tst_settings_user.moc"
