// The settings dialog against the stand-in USB bus: what Apply writes and the next showing
// shows again, what Cancel and Esc leave alone, the language list, the device preselected, the
// device list refreshed on its own, and one device check (and at most one firmware check) for
// the device picked, counted in the emulator's request log.
#include "support/OnDevice.h"
#include "support/UserInput.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"
#include "localisation/Localize.h"
#include "localisation/Progcontrol.h"
#include "platform/SettingsStore.h"
#include "shell/ConfigForm.h"
#include "shell/ShellTestSupport.h"
#include "shell/UpdateGlobals.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
const QByteArray TwoDevices = "usb-device 1 serial=000001\nusb-device 2 serial=000002\n";
// The texts the device list shows for devices 1 and 2; tests find and pick items by these.
const QString First = QStringLiteral("VI-624 S/N 000001");
const QString Second = QStringLiteral("VI-624 S/N 000002");

QString key() { return QString::fromLatin1(ProductKey); }

// The device numbers the device checks (command 0x01) went to, in order.
QList<int> checkedDevices() { return devicesOfCommand(standin::log(), QStringLiteral("01")); }

// Runs the dialog modally and, inside it, does what the user does; true when it closed with Apply.
bool executeWith(TConfig &dialog, const std::function<void()> &user, const std::function<void(int usbDevice)> &firmwareCheck = {})
{
    // The dialog lists the USB devices before it shows; the script runs once it is up, and a
    // script that forgot to close must not hang the test.
    const userinput::ModalScript<TConfig> script([user](TConfig &) { user(); });
    // Installed before Execute so that a pick during the showing can call it; the empty default
    // installs no firmware check.
    dialog.SetFirmwareUpdateCheck(firmwareCheck);
    // True only when the dialog closed through Apply.
    return dialog.Execute();
}

// Runs the dialog: the user's choices, then "Применить", then Cancel. True when the dialog was
// still open after "Применить" and closed without it.
bool applyFailsThenCancel(TConfig &dialog, const std::function<void()> &choose)
{
    bool openAfterApply = false;
    const bool applied = executeWith(dialog, [&] {
        choose();
        // Button1 is Apply; a write that fails leaves the dialog visible, and only then is Button2
        // (Cancel) clicked to close it.
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        openAfterApply = dialog.isVisible();
        if (openAfterApply)
            QTest::mouseClick(part<QPushButton>(dialog, "Button2"), Qt::LeftButton);
    });
    // A working Apply closes the dialog, so openAfterApply stays false and the helper returns
    // false; true needs a failed Apply followed by a cancelled close.
    return openAfterApply && !applied;
}

void pick(TConfig &dialog, const QString &text)
{
    QComboBox *list = dialog.cbPortName();
    const int item = list->findText(text);
    // QVERIFY2 in a void helper returns from the helper only; the test goes on, but the failure is
    // already recorded.
    QVERIFY2(item >= 0, qPrintable(text));
    list->setCurrentIndex(item);
    // setCurrentIndex alone does not emit activated (Qt emits it only for user choices), so it is
    // emitted by hand to make this a user pick. The tests that only set the index rely on exactly
    // that difference to send no device check.
    Q_EMIT list->activated(item);
}
} // namespace

class ConfigFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void applyWritesEveryValueAndTheNextShowingShowsIt_data();
    void applyWritesEveryValueAndTheNextShowingShowsIt();
    void cancelAndEscapeWriteNothing_data();
    void cancelAndEscapeWriteNothing();
    void applyThatCannotWriteSaysSoAndKeepsTheDialog();
    void abandonedChoicesAreDropped();
    void languageListAndItsSelection();
    void noLanguageFileLeavesTheLanguageAlone();
    void preselection_data();
    void preselection();
    void serialPortTypedIntoTheDeviceList();
    void noDeviceWritesNoDeviceNumber();
    void droppingTheListRefreshesOnlyTheList();
    void pickChecksThePickedDeviceOnce_data();
    void pickChecksThePickedDeviceOnce();
    void failedCheckRunsNoFirmwareCheck();

private:
    QTemporaryDir program_;
};

void ConfigFormTest::initTestCase()
{
    QVERIFY_STANDIN_LIBUSB();
}

void ConfigFormTest::init()
{
    // No settings file and no language folder: each test writes only the values it tests.
    QFile::remove(SettingsStore::filePathFor(key(), SettingsStore::Root::CurrentUser));
    QDir(program_.filePath(QStringLiteral("loc_interface"))).removeRecursively();
    // The two-device bus with the link on device 1, which the later LinkPublished checks expect to
    // be kept.
    QVERIFY(standin::selectDevice(TwoDevices, 1));
    SetKukUnit(0);
    // UpdateFirmwareFlag starts false, so the firmware hook seeing it true proves the dialog set
    // it.
    UpdateFirmwareFlag = false;
}

void ConfigFormTest::cleanup()
{
    resetLinkSelection();
    // Zero open handles: no showing of the dialog leaves a device open.
    QCOMPARE(standin::openHandles(), 0);
    // A language file no test writes, restoring the built-in texts for the next test.
    LoadLanguageFile(program_.filePath(QStringLiteral("none.loc")), QString());
}

void ConfigFormTest::applyWritesEveryValueAndTheNextShowingShowsIt_data()
{
    QTest::addColumn<bool>("software");
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<int>("kuk");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("language");
    // Kuk index 0 is PVF and 1 is VOP; language index 0 is de and 1 is en, the files being listed
    // in name order.
    QTest::newRow("checks off, VOP, second device, English") << false << false << 1 << Second << 1;
    QTest::newRow("software only, PVF, first device, German") << true << false << 0 << First << 0;
    QTest::newRow("firmware only, VOP, first device, English") << false << true << 1 << First << 1;
}

void ConfigFormTest::applyWritesEveryValueAndTheNextShowingShowsIt()
{
    QFETCH(bool, software);
    QFETCH(bool, firmware);
    QFETCH(int, kuk);
    QFETCH(QString, device);
    QFETCH(int, language);
    testfiles::writeCp1251Lines(program_.filePath(QStringLiteral("loc_interface/de.loc")), {"Deutsch"});
    testfiles::writeCp1251Lines(program_.filePath(QStringLiteral("loc_interface/en.loc")), {"English"});
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    const bool applied = executeWith(dialog, [&] {
        part<QCheckBox>(dialog, "SoftwareCheckBoxUpdate")->setChecked(software);
        part<QCheckBox>(dialog, "FirmwareCheckBoxUpdate")->setChecked(firmware);
        part<QComboBox>(dialog, "Kuk")->setCurrentIndex(kuk);
        part<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(language);
        // Setting the index is not a pick, so Apply here sends no device check.
        dialog.cbPortName()->setCurrentIndex(dialog.cbPortName()->findText(device));
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    QVERIFY(applied);
    // Apply also puts the unit in force at once, not only on disk.
    QCOMPARE(GetKukUnit(), kuk);

    const SettingsStore settings(key());
    QCOMPARE(settings.readInteger(QStringLiteral("UpdateSoftware"), -1), software ? 1 : 0);
    QCOMPARE(settings.readInteger(QStringLiteral("UpdateFirmware"), -1), firmware ? 1 : 0);
    QCOMPARE(settings.readInteger(QStringLiteral("KukUnit"), -1), kuk);
    // The "unset" default tells an absent key from an empty one: a USB choice writes
    // SerialPortName as an empty string.
    QCOMPARE(settings.readString(QStringLiteral("SerialPortName"), QStringLiteral("unset")), QString());
    QCOMPARE(settings.readInteger(QStringLiteral("NumUSB"), -1), device == First ? 1 : 2);
    QCOMPARE(settings.readString(QStringLiteral("DevStr")), device);
    QCOMPARE(settings.readString(QStringLiteral("LocalInterfaceName")), language == 0 ? QStringLiteral("de") : QStringLiteral("en"));
    QVERIFY(checkedDevices().isEmpty());   // choosing by setting the item is no pick

    // The next showing shows what was applied; the main window selects the port meanwhile.
    onDevice([&] { LinkSelectPort(QStringLiteral("USB"), device == First ? 1 : 2); });
    // The same dialog object is shown again, so everything checked below is reloaded by the
    // showing itself.
    executeWith(dialog, [&] {
        QCOMPARE(part<QCheckBox>(dialog, "SoftwareCheckBoxUpdate")->isChecked(), software);
        QCOMPARE(part<QCheckBox>(dialog, "FirmwareCheckBoxUpdate")->isChecked(), firmware);
        QCOMPARE(dialog.KukItem(), kuk);
        QCOMPARE(part<QComboBox>(dialog, "ComboBox1")->currentIndex(), language);
        QCOMPARE(dialog.cbPortName()->currentText(), device);
        dialog.reject();
    });
}

void ConfigFormTest::cancelAndEscapeWriteNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
}

void ConfigFormTest::cancelAndEscapeWriteNothing()
{
    QFETCH(bool, escape);
    testfiles::writeCp1251Lines(program_.filePath(QStringLiteral("loc_interface/en.loc")), {"English"});
    const QString file = SettingsStore::filePathFor(key(), SettingsStore::Root::CurrentUser);
    // The exact bytes before the showing; Cancel or Esc must leave the file byte for byte as it
    // was.
    testfiles::writeBytes(file, "[General]\nUpdateSoftware=1\nUpdateFirmware=1\nKukUnit=1\nNumUSB=1\n");
    const QByteArray before = testfiles::readBytes(file);
    SetKukUnit(1);
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    const bool applied = executeWith(dialog, [&] {
        // The dialog shows the unit in force, set just above, rather than a default.
        QCOMPARE(dialog.KukItem(), 1);   // the mode in force
        part<QCheckBox>(dialog, "SoftwareCheckBoxUpdate")->setChecked(false);
        part<QComboBox>(dialog, "Kuk")->setCurrentIndex(0);
        part<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(0);
        dialog.cbPortName()->setCurrentIndex(1);
        if (escape)
            QTest::keyClick(dialog.cbPortName(), Qt::Key_Escape);
        else
            QTest::mouseClick(part<QPushButton>(dialog, "Button2"), Qt::LeftButton);
    });
    QVERIFY(!applied);
    QCOMPARE(testfiles::readBytes(file), before);
    QCOMPARE(GetKukUnit(), 1);
    // The device changed in the list is not taken up by the link on Cancel or Esc.
    QCOMPARE(LinkPublished().usbDeviceNumber, 1);
}

void ConfigFormTest::applyThatCannotWriteSaysSoAndKeepsTheDialog()
{
    // A file where the settings folder belongs: nothing can be written there (as on a full
    // disk, whoever runs the test).
    const QString file = SettingsStore::filePathFor(key(), SettingsStore::Root::CurrentUser);
    const QString folder = QFileInfo(file).absolutePath();
    QVERIFY(QDir(folder).removeRecursively());
    // A plain file where the settings folder belongs, so the store can neither create that folder
    // nor write into it.
    testfiles::writeBytes(folder, "in the way");
    // Removes the blocking file when the test ends, pass or fail.
    const auto removed = qScopeGuard([folder] { QFile::remove(folder); });
    SetKukUnit(1);
    ScopedScriptedPrompter prompter;
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    QVERIFY(applyFailsThenCancel(dialog, [&] { part<QComboBox>(dialog, "Kuk")->setCurrentIndex(0); }));
    QCOMPARE(prompter->messages.size(), 1);
    // One error prompt, opening with the settings file's path and ending with the fixed failure
    // text.
    QVERIFY(prompter->messages.first().text.endsWith(QStringLiteral("Не удается сохранить файл по неизвестной причине!")));
    QVERIFY(prompter->messages.first().text.startsWith(file));
    QCOMPARE(prompter->messages.first().icon, prompt::Icon::Error);
    // The blocking file is left as it was, and the unit in force stays 1, even though Apply was
    // clicked with 0 chosen.
    QCOMPARE(testfiles::readBytes(folder), QByteArray("in the way"));
    QCOMPARE(GetKukUnit(), 1);
}

// "Применить" that cannot write (here the settings file's lock is a folder, which is left as
// it is) tells the user; Cancel then abandons the choices: the settings in force are the ones
// kept, and the next write of another setting does not bring the abandoned ones to disk.
void ConfigFormTest::abandonedChoicesAreDropped()
{
    const QString file = SettingsStore::filePathFor(key(), SettingsStore::Root::CurrentUser);
    testfiles::writeBytes(file, "[General]\nSerialPortName=/dev/ttyKEPT\nUpdateSoftware=1\n");
    const QString lock = file + QStringLiteral(".lock");
    // A folder where the lock file goes makes the write fail while the settings file itself stays
    // readable.
    QVERIFY(QDir().mkpath(lock));
    // Removes the lock folder if a check fails before the test removes it itself.
    const auto removed = qScopeGuard([lock] { QDir().rmdir(lock); });
    ScopedScriptedPrompter prompter;
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    QVERIFY(applyFailsThenCancel(dialog, [&] {
        QLineEdit *typed = dialog.cbPortName()->lineEdit();
        typed->setFocus();
        // Types over the whole port text, then clicks the software box, turning the stored 1 into
        // unticked.
        typed->selectAll();
        QTest::keyClicks(typed, QStringLiteral("/dev/ttyABANDONED"));
        QTest::mouseClick(part<QCheckBox>(dialog, "SoftwareCheckBoxUpdate"), Qt::LeftButton);
    }));
    QCOMPARE(prompter->messages.size(), 1);
    QVERIFY(prompter->messages.first().text.startsWith(file));
    QVERIFY(QFileInfo(lock).isDir());
    // After the failed Apply and Cancel, the settings read back are still the stored ones.
    QCOMPARE(SettingsStore(key()).readString(QStringLiteral("SerialPortName")), QStringLiteral("/dev/ttyKEPT"));
    QCOMPARE(SettingsStore(key()).readInteger(QStringLiteral("UpdateSoftware")), 1);

    // With the lock gone, a fresh store writes an unrelated key. The file must keep the old port
    // and software values and gain LastDir, but contain none of the abandoned choices.
    QVERIFY(QDir().rmdir(lock));
    SettingsStore settings(key());
    settings.writeString(QStringLiteral("LastDir"), QStringLiteral("/home/user"));
    QVERIFY(settings.flush());
    const QByteArray written = testfiles::readBytes(file);
    QVERIFY2(written.contains("SerialPortName=/dev/ttyKEPT"), written.constData());
    QVERIFY2(written.contains("UpdateSoftware=1"), written.constData());
    QVERIFY2(!written.contains("ABANDONED"), written.constData());
    QVERIFY2(written.contains("LastDir=/home/user"), written.constData());
}

void ConfigFormTest::languageListAndItsSelection()
{
    // Eleven files, l00 to l10, each with a name line; the two-digit padding makes the names sort
    // in number order.
    for (int i = 0; i < 11; ++i)
        testfiles::writeCp1251Lines(program_.filePath(QStringLiteral("loc_interface/l%1.loc").arg(i, 2, 10, QChar(u'0'))),
                                    {QStringLiteral("Язык %1").arg(i)});
    // l02 is overwritten empty, so the list falls back to showing its file name.
    testfiles::writeBytes(program_.filePath(QStringLiteral("loc_interface/l02.loc")), "");   // no name line
    SettingsStore(key()).writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("l07"));
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    executeWith(dialog, [&] {
        auto *list = part<QComboBox>(dialog, "ComboBox1");
        // Only ten items although eleven files exist: item 9 is "Язык 9", so l10 is not listed,
        // and LanguageFiles holds ten as well.
        QCOMPARE(list->count(), 10);
        QCOMPARE(list->itemText(0), QStringLiteral("Язык 0"));
        QCOMPARE(list->itemText(2), QStringLiteral("l02"));
        QCOMPARE(list->itemText(9), QStringLiteral("Язык 9"));
        // The language in force, l07, is preselected.
        QCOMPARE(list->currentIndex(), 7);
        QVERIFY(list->isEnabled());
        list->setCurrentIndex(2);
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    // A file without a name line is stored by its file name.
    QCOMPARE(SettingsStore(key()).readString(QStringLiteral("LocalInterfaceName")), QStringLiteral("l02"));
    QCOMPARE(dialog.LanguageFiles().size(), 10);
}

void ConfigFormTest::noLanguageFileLeavesTheLanguageAlone()
{
    SettingsStore(key()).writeString(QStringLiteral("LocalInterfaceName"), QStringLiteral("en"));
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    executeWith(dialog, [&] {
        auto *list = part<QComboBox>(dialog, "ComboBox1");
        QCOMPARE(list->count(), 0);
        // With no language files the list is empty and disabled, and Apply keeps the stored "en".
        QVERIFY(!list->isEnabled());
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    QCOMPARE(SettingsStore(key()).readString(QStringLiteral("LocalInterfaceName")), QStringLiteral("en"));

    // Files, but none of them the language in force (the built-in one): nothing is chosen for the user.
    testfiles::writeCp1251Lines(program_.filePath(QStringLiteral("loc_interface/de.loc")), {"Deutsch"});
    SettingsStore(key()).writeString(QStringLiteral("LocalInterfaceName"), QString());
    executeWith(dialog, [&] {
        // The built-in language has no file, so no item is current, and Apply writes back the
        // empty name.
        QCOMPARE(part<QComboBox>(dialog, "ComboBox1")->currentIndex(), -1);
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    QCOMPARE(SettingsStore(key()).readString(QStringLiteral("LocalInterfaceName")), QString());
}

void ConfigFormTest::preselection_data()
{
    QTest::addColumn<int>("linkDevice");
    QTest::addColumn<QString>("lastDeviceText");
    QTest::addColumn<QString>("shown");
    // Rows: the link's own device wins over the stored text; a link device not on the bus (7)
    // falls back to the stored text; neither known gives the first item.
    QTest::newRow("the device the link uses") << 2 << First << Second;
    QTest::newRow("renumbered: the device last applied") << 7 << Second << Second;
    QTest::newRow("unknown: the first") << 7 << "VI-624 S/N 000009" << First;
}

void ConfigFormTest::preselection()
{
    QFETCH(int, linkDevice);
    QFETCH(QString, lastDeviceText);
    QFETCH(QString, shown);
    onDevice([&] { LinkSelectPort(QStringLiteral("USB"), linkDevice); });
    SettingsStore(key()).writeString(QStringLiteral("DevStr"), lastDeviceText);
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    executeWith(dialog, [&] {
        // Both bus devices are always listed, whichever one is preselected.
        QCOMPARE(dialog.cbPortName()->count(), 2);
        QCOMPARE(dialog.cbPortName()->currentText(), shown);
        dialog.reject();
    });
}

void ConfigFormTest::serialPortTypedIntoTheDeviceList()
{
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    executeWith(dialog, [&] {
        // Text typed into the device list that names no listed device is taken as a serial port.
        dialog.cbPortName()->setEditText(QStringLiteral("/dev/ttyUSB0"));
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    const SettingsStore settings(key());
    QCOMPARE(settings.readString(QStringLiteral("SerialPortName")), QStringLiteral("/dev/ttyUSB0"));
    // A serial-port Apply writes no device number and sends no device check.
    QVERIFY(!settings.valueExists(QStringLiteral("NumUSB")));
    QVERIFY(checkedDevices().isEmpty());

    // The port in use shows again, and choosing a device goes back to USB.
    executeWith(dialog, [&] {
        // The port in use shows as the current text, yet both devices stay listed, and picking
        // item 1 switches back to USB device 2.
        QCOMPARE(dialog.cbPortName()->currentText(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(dialog.cbPortName()->count(), 2);
        dialog.cbPortName()->setCurrentIndex(1);
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    // Choosing USB again stores the serial port as an empty string, not as a missing key.
    QCOMPARE(SettingsStore(key()).readString(QStringLiteral("SerialPortName"), QStringLiteral("unset")), QString());
    QCOMPARE(SettingsStore(key()).readInteger(QStringLiteral("NumUSB")), 2);
}

void ConfigFormTest::noDeviceWritesNoDeviceNumber()
{
    QVERIFY(standin::configure("no-usb-devices\n"));
    // A device number stored before; with an empty list Apply keeps this 4, while DevStr and
    // SerialPortName are written as empty strings.
    SettingsStore(key()).writeInteger(QStringLiteral("NumUSB"), 4);
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    executeWith(dialog, [&] {
        QCOMPARE(dialog.cbPortName()->count(), 0);
        QCOMPARE(dialog.cbPortName()->currentIndex(), -1);
        QTest::mouseClick(part<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    const SettingsStore settings(key());
    QCOMPARE(settings.readInteger(QStringLiteral("NumUSB")), 4);
    QCOMPARE(settings.readString(QStringLiteral("DevStr"), QStringLiteral("unset")), QString());
    QCOMPARE(settings.readString(QStringLiteral("SerialPortName"), QStringLiteral("unset")), QString());
}

void ConfigFormTest::droppingTheListRefreshesOnlyTheList()
{
    QVERIFY(standin::configure("usb-device 1 serial=000001\n"));
    SettingsStore(key()).writeInteger(QStringLiteral("UpdateFirmware"), 1);
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    executeWith(dialog, [&] {
        QCOMPARE(dialog.cbPortName()->count(), 1);
        dialog.FirmwareCheckBoxUpdate()->setChecked(false);
        part<QComboBox>(dialog, "Kuk")->setCurrentIndex(1);
        // A second device is plugged in while the dialog is open.
        QVERIFY(standin::configure(TwoDevices));
        // Opening the drop-down lists the devices again: two now, with First still current.
        dialog.cbPortName()->showPopup();
        QCOMPARE(dialog.cbPortName()->count(), 2);
        QCOMPARE(dialog.cbPortName()->currentText(), First);
        dialog.cbPortName()->hidePopup();
        // The refresh touches only the list: the unticked firmware box and the VOP unit stay as
        // the user left them, and no device check is sent.
        QVERIFY(!dialog.FirmwareCheckBoxUpdate()->isChecked());
        QCOMPARE(dialog.KukItem(), 1);
        dialog.reject();
    });
    QVERIFY(checkedDevices().isEmpty());
}

void ConfigFormTest::pickChecksThePickedDeviceOnce_data()
{
    QTest::addColumn<bool>("firmwareTicked");
    QTest::addColumn<int>("firmwareChecks");
    QTest::newRow("firmware checks ticked") << true << 1;
    QTest::newRow("firmware checks unticked") << false << 0;
}

void ConfigFormTest::pickChecksThePickedDeviceOnce()
{
    QFETCH(bool, firmwareTicked);
    QFETCH(int, firmwareChecks);
    // The stored setting says the opposite of the box: the box the user sees decides.
    SettingsStore(key()).writeInteger(QStringLiteral("UpdateFirmware"), firmwareTicked ? 0 : 1);
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    int firmwareRuns = 0;
    int firmwareDevice = -1;
    int linkDeviceMeanwhile = -1;
    bool firmwareFlag = false;
    // Records what the firmware hook sees while it runs: how often it runs, the device it is
    // given, the link's device at that moment and the flag.
    const auto firmwareCheck = [&](int usbDevice) {
        ++firmwareRuns;
        firmwareDevice = usbDevice;
        linkDeviceMeanwhile = LinkPublished().usbDeviceNumber;
        firmwareFlag = UpdateFirmwareFlag;
    };
    executeWith(
        dialog,
        [&] {
            QCOMPARE(dialog.cbPortName()->currentText(), First);
            dialog.FirmwareCheckBoxUpdate()->setChecked(firmwareTicked);
            pick(dialog, Second);
            dialog.reject();
        },
        firmwareCheck);
    // The pick sends exactly one device check, to device 2, whether or not firmware checks are
    // ticked.
    QCOMPARE(checkedDevices(), QList<int>{2});
    QCOMPARE(firmwareRuns, firmwareChecks);
    if (firmwareChecks) {
        QCOMPARE(firmwareDevice, 2);
        // The picked device is named to the check; the link itself stays with its own device,
        // so nothing else (the live loop) reaches the picked one meanwhile.
        QCOMPARE(linkDeviceMeanwhile, 1);
        // The dialog raises UpdateFirmwareFlag for the check; init set it false.
        QVERIFY(firmwareFlag);
    }
    // Cancelled: the link stays with its own device.
    QCOMPARE(LinkPublished().usbDeviceNumber, 1);
    QCOMPARE(LinkPublished().portName, QStringLiteral("USB"));
}

void ConfigFormTest::failedCheckRunsNoFirmwareCheck()
{
    // With this fault line added, the check of the picked device fails.
    QVERIFY(standin::configure(TwoDevices + "fault 1 refuse\n"));
    TConfig dialog;
    dialog.SetProgramFolder(program_.path());
    int firmwareRuns = 0;
    executeWith(
        dialog,
        [&] {
            dialog.FirmwareCheckBoxUpdate()->setChecked(true);
            pick(dialog, Second);
            dialog.reject();
        },
        [&](int) { ++firmwareRuns; });
    // The failed check is still logged once, to device 2, but the firmware hook never runs, even
    // with its box ticked.
    QCOMPARE(checkedDevices(), QList<int>{2});
    QCOMPARE(firmwareRuns, 0);
}

QTEST_MAIN(ConfigFormTest)
#include "tst_config_form.moc"
