// The cable-length window against the emulator: the command reads the cable table and offers
// its named records and the user type, the remembered choice (which only a pick changes), a
// measurement of the emulator's cable through the window's ticks, a dead device ("Ошибка!",
// the link let go), a lost reply after which a pick measures again, the typed factor in both display modes, the impedance
// choice, the keys, and a picture of the window measuring.
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "device/MeasLengthForm.h"
#include "localisation/Progcontrol.h"
#include "platform/CaptionRoom.h"
#include "platform/SettingsStore.h"
#include "support/FormParts.h"
#include "support/TestFiles.h"
#include "support/UserInput.h"
#include "support/WidgetTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

const QString Cables = QStringLiteral("no-cables\ncable 1 1.5 50 LINE-A\ncable 2 1.52 75 RG59\ncable 4 1.2 50 RG58\n"
                                      "cable-echo 10 1010\n");

QComboBox *cableList(const TMeasLength &w) { return part<QComboBox>(w, "ComboBox1"); }
QComboBox *impedanceList(const TMeasLength &w) { return part<QComboBox>(w, "ComboBox2"); }
QLineEdit *factorField(const TMeasLength &w) { return part<QLineEdit>(w, "Edit1"); }
QString readout(const TMeasLength &w) { return part<QLabel>(w, "StaticText1")->text(); }


// Runs the command against the emulator and hands the shown window to the check, which runs
// while the window is open (the window is closed afterwards).
bool runCommand(const std::function<void(TMeasLength &)> &check)
{
    CableLengthCommandHooks hooks;
    hooks.runWindow = [&check](TMeasLength &window) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check(window);
    };
    return RunCableLengthCommand(nullptr, hooks);
}

} // namespace

class MeasLengthFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { dictionary_ = std::make_unique<TDictCable>(); }
    void init()
    {
        LinkTimeout = 1000;
        SetKukUnit(0);
        SettingsStore settings;
        for (const char *name : {"LastCableName", "UserCDec", "UserWR"})
            settings.writeString(QString::fromLatin1(name), QString());
        settings.flush();
    }
    void cleanup() { resetLinkSelection(); }

    void offersTheTableAndTheUserType_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("userWR");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("userItem");
        QTest::newRow("empty: the user type") << QString() << QString() << 3 << "Пользовательский тип (50 Ом)";
        QTest::newRow("a name") << QStringLiteral("RG59") << QString() << 1 << "Пользовательский тип (50 Ом)";
        QTest::newRow("no match: the first") << QStringLiteral("GONE") << QStringLiteral(" 75") << 0
                                             << "Пользовательский тип (75 Ом)";
    }
    void offersTheTableAndTheUserType()
    {
        QFETCH(QString, last);
        QFETCH(QString, userWR);
        QFETCH(int, item);
        QFETCH(QString, userItem);
        SettingsStore settings;
        settings.writeString(QStringLiteral("LastCableName"), last);
        settings.writeString(QStringLiteral("UserWR"), userWR);
        settings.flush();
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        bool checked = false;
        QVERIFY(runCommand([&](TMeasLength &window) {
            QCOMPARE(comboItems(cableList(window)),
                     (QStringList{"LINE-A (50 Ом)", "RG59 (75 Ом)", "RG58 (50 Ом)", userItem}));
            QCOMPARE(cableList(window)->currentIndex(), item);
            QCOMPARE(factorField(window)->isEnabled(), item == 3);
            QTRY_VERIFY(window.LinkOpened());
            QVERIFY(window.Timer1()->isActive());
            QCOMPARE(part<QLabel>(window, "Label4")->text(), QStringLiteral("PVF"));
            checked = true;
        }));
        QVERIFY(checked);
    }

    // The remembered cable is not in the device's table: the window shows the first cable, but
    // that fallback is no choice of the user's and the remembered name stays, also when the
    // list is opened and closed without a pick. Only a pick from the list remembers a cable,
    // the one shown already too.
    void onlyAPickRemembersTheCable()
    {
        SettingsStore settings;
        settings.writeString(QStringLiteral("LastCableName"), QStringLiteral("GONE"));
        QVERIFY(settings.flush());
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        QVERIFY(runCommand([&](TMeasLength &window) {
            QCOMPARE(cableList(window)->currentIndex(), 0);
            QCOMPARE(storedSetting("LastCableName"), QStringLiteral("GONE"));
            QTest::mouseClick(cableList(window), Qt::LeftButton);
            QTRY_VERIFY(cableList(window)->view()->isVisible());
            QTest::keyClick(cableList(window)->view(), Qt::Key_Escape);
            QTRY_VERIFY(!cableList(window)->view()->isVisible());
            QCOMPARE(storedSetting("LastCableName"), QStringLiteral("GONE"));
            QVERIFY(userinput::pickFromList(cableList(window), 0));
            QCOMPARE(storedSetting("LastCableName"), QStringLiteral("LINE-A"));
            QVERIFY(userinput::pickFromList(cableList(window), 3));
            QCOMPARE(storedSetting("LastCableName"), QString());
        }));
        QCOMPARE(storedSetting("LastCableName"), QString());
    }

    void tableUnreadableOpensNoWindow()
    {
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        LinkTimeout = 300;
        emulator.kill();
        bool shown = false;
        QVERIFY(!runCommand([&](TMeasLength &) { shown = true; }));
        QVERIFY(!shown);
    }

    // The window's ticks measure the emulator's cable (100 m at k 1.5) and name the sections;
    // then the device dies: the read-out shows the error and the window lets go of the link.
    void measuresAndFails()
    {
        SettingsStore().writeString(QStringLiteral("LastCableName"), QStringLiteral("LINE-A"));
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        QVERIFY(runCommand([&](TMeasLength &window) {
            window.Timer1()->stop();   // the test ticks by itself
            window.TickToEnd();
            window.TickToEnd();
            QCOMPARE(part<QLabel>(window, "Label1")->text(), QStringLiteral("Анализ участка 50.00-100.00 м"));
            window.TickToEnd();
            QCOMPARE(readout(window), QStringLiteral("100.00 м"));
            QCOMPARE(part<QLabel>(window, "Label6")->text(), QStringLiteral("Затухание:   0.17 дБ/м"));
            QCOMPARE(part<QLabel>(window, "Label1")->text(), QString());
            window.TickToEnd();
            window.TickToEnd();
            QVERIFY(window.grab().toImage().save(testfiles::artifactsFolder() + QStringLiteral("/meas_length.png")));
            // Wide enough for its caption in the title bar.
            QVERIFY(window.width() >= captionRoomWidth(window.windowTitle()));
            QCOMPARE(window.minimumWidth(), window.maximumWidth());

            const int sent = int(commandBlocksOf(emulator.requests(), QStringLiteral("03")).size());
            LinkTimeout = 300;
            emulator.kill();
            window.TickToEnd();
            QCOMPARE(readout(window), QStringLiteral("Ошибка!"));
            QVERIFY(!window.LinkOpened());
            QCOMPARE(sent, 20);   // blocks 0-2 at four gains, then blocks 0-1 of the next scan
        }));
    }

    // One reply lost: the tick fails and lets go of the link. A pick from the cable list then
    // holds the link again and the ticks measure on; the read-out counts as current only once
    // a scan with the new cable completed.
    void measuringResumesAfterALostReply()
    {
        SettingsStore().writeString(QStringLiteral("LastCableName"), QStringLiteral("LINE-A"));
        // The check and 200 pages, then the first scan's 24 exchanges; the next scan's first
        // parameter command gets no reply, nor does it when the next three ticks send it again.
        LinkedEmulator emulator(Cables + QStringLiteral("fault 226 silence\nfault 227 silence\nfault 228 silence\n"
                                                        "fault 229 silence\n"));
        QVERIFY(emulator.started());
        LinkTimeout = 300;
        QVERIFY(runCommand([&](TMeasLength &window) {
            QTRY_COMPARE(readout(window), QStringLiteral("100.00 м"));
            QVERIFY(window.LengthCurrent());
            QTRY_COMPARE(readout(window), QStringLiteral("Ошибка!"));
            QVERIFY(!window.LengthCurrent());

            QVERIFY(userinput::pickFromList(cableList(window), 1));
            QVERIFY(!window.LengthCurrent());
            QTRY_VERIFY(window.LinkOpened());
            const qsizetype from = emulator.requests().size();
            QTRY_VERIFY(commandBlocksOf(emulator.requests().mid(from), QStringLiteral("03")).size() > 4);
            QTRY_COMPARE(readout(window), QStringLiteral("98.68 м"));
            QVERIFY(window.LengthCurrent());

            // An open list stops the measuring: what the read-out shows is no longer current.
            QTest::mouseClick(cableList(window), Qt::LeftButton);
            QTRY_VERIFY(cableList(window)->view()->isVisible());
            QVERIFY(!window.Timer1()->isActive());
            QVERIFY(!window.LengthCurrent());
            QTest::keyClick(cableList(window)->view(), Qt::Key_Escape);
        }));
    }

    void typedFactor_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("userCDec");
        QTest::newRow("VOP 0.333 held to 3.0") << 1 << "0.333" << "0.333" << "3.00000";
        QTest::newRow("PVF 3.001 refused") << 0 << "3.001" << "1.000" << "";
        QTest::newRow("PVF 2.5") << 0 << "2.5" << "2.500" << "2.50000";
    }
    void typedFactor()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, userCDec);
        SetKukUnit(mode);
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        QVERIFY(runCommand([&](TMeasLength &window) {
            window.Timer1()->stop();
            QLineEdit *field = factorField(window);
            field->setFocus();
            field->setText(typed);
            // Esc commits the field and leaves the window open.
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY(window.isVisible());
            QCOMPARE(field->text(), shown);
            QCOMPARE(storedSetting("UserCDec"), userCDec);
            QCOMPARE(part<QLabel>(window, "Label4")->text(), QString::fromLatin1(mode ? "VOP" : "PVF"));
        }));
    }

    void impedanceRebuildsTheList()
    {
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        QVERIFY(runCommand([&](TMeasLength &window) {
            window.TickToEnd();
            QCOMPARE(window.Scan().ScanBlock(), 1);
            impedanceList(window)->setCurrentIndex(1);
            window.ComboBox2CloseUp();
            QCOMPARE(cableList(window)->itemText(3), QStringLiteral("Пользовательский тип (75 Ом)"));
            QCOMPARE(cableList(window)->currentIndex(), 3);
            DeviceThread::instance().settle();   // the restart has reached the device's thread
            QCOMPARE(window.Scan().ScanBlock(), 0);
            QCOMPARE(storedSetting("UserWR"), QStringLiteral(" 75"));
            QCOMPARE(storedSetting("LastCableName"), QString());
        }));
    }

    // Esc away from the factor field closes the window, which lets go of the link.
    void escapeCloses()
    {
        LinkedEmulator emulator(Cables);
        QVERIFY(emulator.started());
        QPointer<TMeasLength> shown;
        QVERIFY(runCommand([&](TMeasLength &window) {
            shown = &window;
            cableList(window)->setFocus();
            QTest::keyClick(cableList(window), Qt::Key_Escape);
            QVERIFY(!window.isVisible());
            QVERIFY(!window.LinkOpened());
        }));
        QTRY_VERIFY(!shown);
    }

private:
    std::unique_ptr<TDictCable> dictionary_;
};

QTEST_MAIN(MeasLengthFormTest)
#include "tst_meas_length_form.moc"
