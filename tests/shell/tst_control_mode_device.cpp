// Control mode of the real main window when the device changes under it: the device going away
// while frames arrive (the port let go at once, the idle program quiet, the next start after the
// device came back under the same name measuring again), and the device's cable table changed
// from the dictionary window (the live document keeps the cable the user chose, or visibly
// falls back to the user type when that cable is gone). The main window closed while the
// dictionary window reads the device as it opens goes once that window has been closed.
#include "ControlModeWindow.h"
#include "ShellTestSupport.h"
#include "support/CommandLog.h"
#include "support/DeadPortChecks.h"
#include "support/EmulatorFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/UserInput.h"
#include "support/WidgetTexts.h"

#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "documents/RGForm.h"
#include "localisation/Progcontrol.h"
#include "shell/DocumentFramePart.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

namespace {

// Three cables with factors that tell them apart in a header's KukCode.
const QString ThreeCables = QStringLiteral(
    "no-cables\ncable 1 1.66 50 A-CABLE\ncable 2 1.52 75 RG59\ncable 3 1.21 75 RK75-4-11\n");

// A press on the middle of a row's name cell.
void pressRow(QTreeWidget *list, int row)
{
    const QRect rowRect = list->visualItemRect(list->topLevelItem(row));
    const int x = list->header()->sectionViewportPosition(1) + list->header()->sectionSize(1) / 2;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rowRect.center().y()));
}

// In the dictionary window: deletes a row of the device table of three records and writes the
// table to the device (its question answered yes), then closes the window. `messages` is how
// many messages were shown.
void deleteDeviceRecord(ShownMainWindow &shown, int row, qsizetype &messages)
{
    ScopedScriptedPrompter prompter;
    prompter->answers.push_back(prompt::Answer::Yes);   // "Сохранить данные в прибор?"
    userinput::ModalScript<TDictCable> inDictionary([&](TDictCable &window) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.DeviceCount, 3);
        pressRow(part<QTreeWidget>(window, "CableListView"), row);
        QVERIFY(userinput::click(part<QPushButton>(window, "ButtonDel")));
        QVERIFY(userinput::click(part<QPushButton>(window, "ButtonSave")));
        QCOMPARE(window.DeviceCount, 2);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    QVERIFY(chooseDeviceCommand(shown, "N19"));
    QVERIFY(inDictionary.ran());
    messages = prompter->messages.size();
}

} // namespace

class ControlModeDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { dictionary_ = std::make_unique<TDictCable>(); }
    void init() { resetControlModeSettings(); }
    void cleanup() { resetLinkSelection(); }

    void deviceGoesAwayAndComesBack()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator.stablePath());
        TRGDoc *live = startFromTheMenu(shown);
        QVERIFY(live);
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 2, 20000);

        const QString pulled = emulator.slavePath();
        emulator.kill();
        QTRY_COMPARE_WITH_TIMEOUT(deadport::descriptorsOn(pulled), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.part_().Live()->running(), 10000);
        QVERIFY(!onDevice(LinkSerialIsOpen));
        const double share = deadport::idleCoreShare();
        QVERIFY2(share < deadport::IdleCoreShareLimit, qPrintable(QString::number(share)));

        QVERIFY(emulator.restart());
        QCOMPARE(storedSetting("SerialPortName"), emulator.stablePath());
        const qsizetype from = emulator.requests().size();
        QVERIFY(userinput::click(shown.widget<QToolButton>("ToolButton8")));
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, from) > 2, 20000);
        QVERIFY(shown.part_().Live()->running());
        QCOMPARE(deadport::descriptorsOn(emulator.slavePath()), 1);
    }

    // The device table is packed after a write: the records after a deleted one move up. The
    // cable list is rebuilt, and the chosen cable is found again by its name and values.
    void deletedRecordInTheDictionary_data()
    {
        QTest::addColumn<int>("deletedRow");
        QTest::addColumn<QString>("shownCable");
        QTest::addColumn<int>("kukCode");
        QTest::addColumn<bool>("userType");
        QTest::addColumn<QString>("firstCable");   // the first item afterwards and its KukCode
        QTest::addColumn<int>("firstKukCode");
        QTest::newRow("a record before the chosen one")
            << 0 << "RK75-4-11 (75 Ом)" << 210 << false << "RG59" << 520;
        QTest::newRow("the chosen record itself")
            << 2 << "Пользовательский тип" << 700 << true << "A-CABLE" << 660;
    }
    void deletedRecordInTheDictionary()
    {
        QFETCH(int, deletedRow);
        QFETCH(QString, shownCable);
        QFETCH(int, kukCode);
        QFETCH(bool, userType);
        QFETCH(QString, firstCable);
        QFETCH(int, firstKukCode);
        remember(QString(), QStringLiteral("1.70000"), QStringLiteral("75"));
        PtyEmulator emulator(ThreeCables);
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        TRGDoc *live = startFromTheMenu(shown);
        QVERIFY(live);
        QVERIFY(userinput::pickFromList(shown.list("ComboBox1"), 2));
        QCOMPARE(live->data().Header.cableName(), QStringLiteral("RK75-4-11"));
        QCOMPARE(live->data().Header.KukCode, 210);

        qsizetype messages = 0;
        deleteDeviceRecord(shown, deletedRow, messages);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(messages, 1);

        QCOMPARE(shown.list("ComboBox1")->currentText(), shownCable);
        QCOMPARE(live->data().Header.KukCode, kukCode);
        QCOMPARE(shown.part_().UserTypeChosen(), userType);
        const QLabel *notice = shown.widget<QLabel>("CableNotice");
        QCOMPARE(notice->isVisible(), userType);
        if (userType)
            QCOMPARE(notice->text(), QStringLiteral("Кабеля \"RK75-4-11\" нет в приборе, выбран \"Пользовательский тип\""));
        // A refresh of the panels and further frames keep it so.
        shown.form.refreshFromDocuments();
        const qsizetype from = emulator.requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, from) > 0 || !shown.part_().Live()->running(), 10000);
        QCOMPARE(shown.list("ComboBox1")->currentText(), shownCable);
        QCOMPARE(live->data().Header.KukCode, kukCode);
        QCOMPARE(shown.widget<QLineEdit>("Edit5")->isEnabled(), userType);
        // The remembered choice stays the user's own, and the user's next pick ends the notice.
        QCOMPARE(storedSetting("LastCableName"), QStringLiteral("RK75-4-11"));
        QVERIFY(userinput::pickFromList(shown.list("ComboBox1"), 0));
        QCOMPARE(live->data().Header.KukCode, firstKukCode);
        QVERIFY(!notice->isVisible());
        QCOMPARE(storedSetting("LastCableName"), firstCable);
    }

    // The chosen cable left the device table and control mode fell back to the user type: the
    // settings dialog closed (with "Применить" or Cancel) applies the panels again, and the
    // remembered cable stays the one the user chose, as after the fallback itself.
    void settingsDialogAfterAFallbackKeepsTheRememberedCable_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::newRow("Применить") << true;
        QTest::newRow("Cancel") << false;
    }
    void settingsDialogAfterAFallbackKeepsTheRememberedCable()
    {
        QFETCH(bool, applied);
        remember(QStringLiteral("RK75-4-11"));
        PtyEmulator emulator(ThreeCables);
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        TRGDoc *live = startFromTheMenu(shown);
        QVERIFY(live);
        QCOMPARE(live->data().Header.cableName(), QStringLiteral("RK75-4-11"));

        qsizetype messages = 0;
        deleteDeviceRecord(shown, 2, messages);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(shown.part_().UserTypeChosen());
        QCOMPARE(storedSetting("LastCableName"), QStringLiteral("RK75-4-11"));

        shown.form.SetSettingsDialog([applied](QWidget *) { return TMainForm::SettingsDialogResult{applied, 0}; });
        QVERIFY(chooseDeviceCommand(shown, "N17"));
        QVERIFY(shown.part_().UserTypeChosen());
        QVERIFY(shown.widget<QLabel>("CableNotice")->isVisible());
        QCOMPARE(storedSetting("LastCableName"), QStringLiteral("RK75-4-11"));
    }

    // The dictionary opened while no device answers its check: the list is emptied, and control
    // mode falls back visibly instead of keeping a factor from a table no device confirmed. The
    // notice lies below the bars, over the documents, with its text whole: no bar moves or wraps
    // when it shows, so the live document keeps its place. It shows only while the live
    // document is in front, and only for the device it was noted for.
    void dictionaryWithoutTheDevice()
    {
        remember(QStringLiteral("RG59"));
        PtyEmulator emulator(ThreeCables);
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        TRGDoc *live = startFromTheMenu(shown);
        QVERIFY(live);
        QCOMPARE(live->data().Header.KukCode, 520);
        const auto geometries = [&shown] {
            QList<QRect> all;
            for (const char *name : {"MenuToolBar", "CommandToolBar", "NavigatorToolBar", "ControlDeviceBar", "CablePanel",
                                     "ParamPanel", "MDIArea"})
                all << shown.widget<QWidget>(name)->geometry();
            return all;
        };
        QCoreApplication::processEvents();
        const QList<QRect> before = geometries();
        LinkTimeout = 300;
        emulator.kill();

        userinput::ModalScript<TDictCable> inDictionary([](TDictCable &window) {
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QLabel *notice = part<QLabel>(window, "DeviceNotFound");
            QVERIFY(notice->isVisible());
            QCOMPARE(notice->text(), QStringLiteral("Прибор не обнаружен."));
            QCOMPARE(window.DeviceCount, 0);
            QCOMPARE(part<QTreeWidget>(window, "CableListView")->topLevelItem(0)->text(1), QString());
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        QVERIFY(chooseDeviceCommand(shown, "N19"));
        QVERIFY(inDictionary.ran());
        QCOMPARE(shown.list("ComboBox1")->currentText(), QStringLiteral("Пользовательский тип"));
        QVERIFY(shown.part_().UserTypeChosen());
        QCOMPARE(live->data().Header.KukCode, 0);
        const QLabel *notice = shown.widget<QLabel>("CableNotice");
        QCOMPARE(notice->text(), QStringLiteral("Кабеля \"RG59\" нет в приборе, выбран \"Пользовательский тип\""));
        QVERIFY(notice->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(geometries(), before);
        QVERIFY(notice->contentsRect().width() >= notice->fontMetrics().horizontalAdvance(notice->text()));
        // Below the bars, at the start of the cable panel.
        QCOMPARE(notice->mapTo(&shown.form, QPoint(0, 0)),
                 QPoint(shown.widget<QWidget>("CablePanel")->mapTo(&shown.form, QPoint(0, 0)).x(),
                        shown.widget<QWidget>("MDIArea")->mapTo(&shown.form, QPoint(0, 0)).y()));

        // A stored reflectogram in front: the notice says nothing of it. The live document
        // brought forward again: it holds again.
        shown.form.DocumentFrame()->OpenReflectogramFile(writeTdrFile(shown.documents, QStringLiteral("stored.tdr")));
        QVERIFY(!shown.part_().LiveInFront());
        QVERIFY(!notice->isVisible());
        QVERIFY(chooseDeviceCommand(shown, "N18"));
        QVERIFY(shown.part_().LiveInFront());
        QVERIFY(notice->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(geometries(), before);

        // Another device chosen in the settings while a stored reflectogram is in front: the
        // notice was about the last device's table, and it does not come back.
        PtyEmulator other(ThreeCables);
        QVERIFY(other.started());
        shown.form.DocumentFrame()->OpenReflectogramFile(writeTdrFile(shown.documents, QStringLiteral("second.tdr")));
        QVERIFY(!notice->isVisible());
        shown.form.SetSettingsDialog([&other](QWidget *) {
            SettingsStore settings;
            settings.writeString(QStringLiteral("SerialPortName"), other.slavePath());
            settings.flush();
            return TMainForm::SettingsDialogResult{true, 0};
        });
        QVERIFY(chooseDeviceCommand(shown, "N17"));
        QVERIFY(chooseDeviceCommand(shown, "N18"));
        QVERIFY(shown.part_().LiveInFront());
        QVERIFY(!notice->isVisible());
    }

    // The window manager's close of the main window, asked while the dictionary window reads the
    // device as it opens, is carried out once the dictionary window has been closed: never while
    // that window is up, which would be left alone on an empty desktop with the port open.
    void mainWindowClosedWhileTheDictionaryReadsTheDevice()
    {
        PtyEmulator emulator(QStringLiteral("pace 8\n"));
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        QVERIFY(shown.startChecked);
        bool closedDuringTheReading = false;
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            if (!dictionary_->isVisible() || !DeviceThread::waiting())
                return;
            user.stop();
            closedDuringTheReading = true;
            shown.form.windowHandle()->close();
        });
        user.start(5);
        bool mainWindowUpWithTheDictionary = false;
        userinput::ModalScript<TDictCable> inDictionary([&](TDictCable &window) {
            mainWindowUpWithTheDictionary = shown.form.isVisible();
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        QVERIFY(chooseDeviceCommand(shown, "N19"));
        QVERIFY(closedDuringTheReading);
        QVERIFY(inDictionary.ran());
        QVERIFY(mainWindowUpWithTheDictionary);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.form.isVisible(), 10000);
    }

private:
    std::unique_ptr<TDictCable> dictionary_;
};

QTEST_MAIN(ControlModeDeviceTest)
#include "tst_control_mode_device.moc"
