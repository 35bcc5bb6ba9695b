// Control mode of the real main window against the emulator on a pseudo-terminal: started and
// ended from its menu command, the cable list and the remembered choice, the exact parameter
// commands that panel changes send, the range texts in metres and feet, the check mark and
// the enabling, a stored reflectogram in front (its values read only, the command bringing the
// live document forward), an unreadable cable table, the pause while a list is open, live
// frames arriving, and pictures of both states.
#include "ControlModeWindow.h"
#include "ShellDocuments.h"
#include "ShellTestSupport.h"
#include "support/UserInput.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/DictCableForm.h"
#include "device/ExchangeGate.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "device/MeasLengthForm.h"
#include "documents/LiveAcquisition.h"
#include "documents/RGForm.h"
#include "documents/RGLive.h"
#include "localisation/Progcontrol.h"
#include "platform/DropDownComboBox.h"
#include "platform/SettingsStore.h"
#include "shell/DocumentFramePart.h"
#include "shell/ConfigForm.h"
#include "shell/ControlModePart.h"
#include "shell/ControlModeRules.h"
#include "shell/FilterPart.h"
#include "shell/FirFilterSet.h"
#include "shell/MainWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/ScrollArrows.h"
#include "support/WidgetTexts.h"

#include <QAction>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>
#include <QAbstractItemView>

#include <optional>

namespace {

// The top arrow of an up-down, clicked `times` times, each click once the device has taken the
// one before (clicks that come faster merge into the latest).
void clickUp(QScrollBar *upDown, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        clickScrollArrow(upDown, QStyle::SC_ScrollBarSubLine);
        DeviceThread::instance().settle();
    }
}

// The parameter commands with a command repeated straight after itself counted once: an offset
// click applies the panels twice, and the second change merges into the first when that one
// has not gone out yet.
QStringList withoutRepeats(const QStringList &sent)
{
    QStringList kept;
    for (const QString &block : sent)
        if (kept.isEmpty() || kept.last() != block)
            kept << block;
    return kept;
}

} // namespace

class ControlModeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { dictionary_ = std::make_unique<TDictCable>(); }
    void init() { resetControlModeSettings(); }
    void cleanup() { resetLinkSelection(); }

    void startsWithTheRememberedCable_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("item");
        QTest::newRow("empty: the user type") << QString() << 3;
        QTest::newRow("a name") << QStringLiteral("RG59") << 1;
        QTest::newRow("no match: the first") << QStringLiteral("GONE") << 0;
    }
    void startsWithTheRememberedCable()
    {
        QFETCH(QString, last);
        QFETCH(int, item);
        remember(last, QStringLiteral("1.70000"), QStringLiteral("75"));
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        // The command sits in the device menu.
        QVERIFY(shown.widget<QMenu>("Device1")->actions().contains(shown.command()));
        shown.command()->trigger();

        QCOMPARE(shown.liveDocuments().size(), 1);
        QVERIFY(shown.command()->isChecked());
        QComboBox *cables = shown.list("ComboBox1");
        QCOMPARE(comboItems(cables), (QStringList{"RG58 (50 Ом)", "RG59 (75 Ом)", "RK75-4-11 (75 Ом)", "Пользовательский тип"}));
        QCOMPARE(cables->currentIndex(), item);
        QVERIFY(cables->isEnabled());
        QVERIFY(shown.list("ComboBox2")->isEnabled());
        QVERIFY(shown.widget<QScrollBar>("UpDown1")->isEnabled());
        const bool user = item == 3;
        QCOMPARE(shown.widget<QLineEdit>("Edit5")->isEnabled(), user);
        QCOMPARE(shown.list("ComboBox4")->isEnabled(), user);
        QCOMPARE(shown.widget<QLineEdit>("Edit5")->text(), QString::fromLatin1(user ? "1.700" : item == 1 ? "1.520" : "1.520"));
        QCOMPARE(shown.list("ComboBox4")->currentIndex(), user || item == 1 ? 1 : 0);
        QCOMPARE(comboItems(shown.list("ComboBox3")), (QStringList{"7 нс", "25 нс", "100 нс", "500 нс"}));
        QCOMPARE(shown.list("ComboBox2")->currentIndex(), 3);
        // The user type is remembered as the empty name.
        QCOMPARE(storedSetting("LastCableName"), user ? QString() : item == 1 ? QStringLiteral("RG59") : QStringLiteral("RG58"));
        // The check, the cable pages, the calibration, then parameters and frames.
        const QStringList blocks = commandBlocksOf(emulator.requests());
        const qsizetype check = blocks.lastIndexOf(QStringLiteral("01"));
        QVERIFY(check >= 0);
        QCOMPARE(blocks[check + 1], QStringLiteral("05 01"));
        QCOMPARE(blocks[check + 201], QStringLiteral("02"));
        QVERIFY(blocks[check + 202].startsWith(QStringLiteral("03")));

        // Ending closes the live document and lets go of the link.
        const int held = settledOpenCount();
        shown.command()->trigger();
        QVERIFY(!shown.command()->isChecked());
        QTRY_VERIFY(shown.liveDocuments().isEmpty());
        QVERIFY(shown.form.controlModeDocument() == nullptr);
        QCOMPARE(settledOpenCount(), held - 1);
        QVERIFY(!shown.list("ComboBox1")->isEnabled());
    }

    // Each panel change sends the whole parameter set at once: gain code, pulse index,
    // averaging exponent, impedance (0 for 50 ohm, 1 for 75) and the offset code.
    void panelChangesSendTheParameters()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        shown.command()->trigger();
        TRGDoc *live = shown.liveDocuments().value(0);
        QVERIFY(live);
        shown.part_().Live()->startStop(false);   // only the panels talk to the device from here
        QCOMPARE(shown.list("ComboBox1")->currentIndex(), 3);

        qsizetype from = settledRequestCount(emulator);
        clickUp(shown.widget<QScrollBar>("UpDown1"), 4);
        QCOMPARE(paramsSince(emulator, from),
                 (QStringList{"03 01 00 00 00 00 00", "03 02 00 00 00 00 00", "03 03 00 00 00 00 00",
                              "03 04 00 00 00 00 00"}));
        QCOMPARE(shown.widget<QLineEdit>("Edit4")->text(), QStringLiteral("12 дБ"));

        from = settledRequestCount(emulator);
        clickUp(shown.widget<QScrollBar>("UpDown2"), 3);
        QCOMPARE(paramsSince(emulator, from),
                 (QStringList{"03 04 00 01 00 00 00", "03 04 00 02 00 00 00", "03 04 00 03 00 00 00"}));
        QCOMPARE(shown.widget<QLineEdit>("Edit6")->text(), QStringLiteral(" 8"));

        from = settledRequestCount(emulator);
        shown.list("ComboBox3")->setCurrentIndex(2);
        shown.part_().applyPulse();
        QCOMPARE(paramsSince(emulator, from), QStringList{"03 04 02 03 00 00 00"});

        from = settledRequestCount(emulator);
        shown.list("ComboBox4")->setCurrentIndex(1);
        shown.part_().applyImpedance();
        QCOMPARE(paramsSince(emulator, from), QStringList{"03 04 02 03 01 00 00"});
        QCOMPARE(storedSetting("UserWR"), QStringLiteral("75"));

        // An offset click at 12 dB moves the code by 128 and sends it (once or twice, as the
        // click applies the panels once more).
        from = settledRequestCount(emulator);
        clickUp(shown.widget<QScrollBar>("UpDown3"));
        QVERIFY(paramsSince(emulator, from).size() <= 2);
        QCOMPARE(withoutRepeats(paramsSince(emulator, from)), QStringList{"03 04 02 03 01 80 00"});
        QCOMPARE(shown.widget<QScrollBar>("UpDown3")->value(), 1);
        QCOMPARE(shown.widget<QLineEdit>("Edit7")->text(), QStringLiteral(" 6.25%"));

        // A typed factor for the user type: kept and sent as the header's factor.
        QLineEdit *factor = shown.widget<QLineEdit>("Edit5");
        factor->setText(QStringLiteral("2.25"));
        QTest::keyClick(factor, Qt::Key_Return);
        QCOMPARE(storedSetting("UserCDec"), QStringLiteral("2.25000"));
        QCOMPARE(live->data().Header.KukCode, 1250);
        factor->setText(QStringLiteral("3.5"));
        QTest::keyClick(factor, Qt::Key_Return);
        QCOMPARE(factor->text(), QStringLiteral("2.250"));
        QCOMPARE(storedSetting("UserCDec"), QStringLiteral("2.25000"));

        // A device record: its impedance goes out, the user type's fields are locked. The factor
        // field is left first (leaving it applies it, as the pick's focus change would).
        factor->clearFocus();
        from = settledRequestCount(emulator);
        shown.list("ComboBox1")->setCurrentIndex(2);
        shown.part_().applyCable();
        QCOMPARE(paramsSince(emulator, from), QStringList{"03 04 02 03 01 80 00"});
        QCOMPARE(live->data().Header.cableName(), QStringLiteral("RK75-4-11"));
        QCOMPARE(live->data().Header.KukCode, 210);
        shown.form.refreshFromDocuments();
        QVERIFY(!shown.widget<QLineEdit>("Edit5")->isEnabled());
        QCOMPARE(storedSetting("LastCableName"), QStringLiteral("RK75-4-11"));
    }

    // Each arrow clicked where the style draws it: the top one raises the value by one step,
    // the bottom one lowers it, and at the lowest value the bottom one does nothing. The offset
    // up-down moves the code by its step (512 at 0 dB) and sends it (the click applies the
    // panels twice; the second may merge into the first).
    void arrowsStepTheRightWay_data()
    {
        QTest::addColumn<QString>("upDown");
        QTest::addColumn<QList<int>>("arrows");   // +1 the top arrow, -1 the bottom one
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("params");
        const int up = 1;
        const int down = -1;
        QTest::newRow("gain: up") << "UpDown1" << QList<int>{up} << "Edit4" << "3 дБ"
                                  << QStringList{"03 01 00 00 00 00 00"};
        QTest::newRow("gain: down at the lowest") << "UpDown1" << QList<int>{down} << "Edit4" << "0 дБ" << QStringList{};
        QTest::newRow("gain: up, up, down")
            << "UpDown1" << QList<int>{up, up, down} << "Edit4" << "3 дБ"
            << QStringList{"03 01 00 00 00 00 00", "03 02 00 00 00 00 00", "03 01 00 00 00 00 00"};
        QTest::newRow("averaging: up") << "UpDown2" << QList<int>{up} << "Edit6" << " 2"
                                       << QStringList{"03 00 00 01 00 00 00"};
        QTest::newRow("averaging: down at the lowest") << "UpDown2" << QList<int>{down} << "Edit6" << " 1" << QStringList{};
        QTest::newRow("averaging: up, down")
            << "UpDown2" << QList<int>{up, down} << "Edit6" << " 1"
            << QStringList{"03 00 00 01 00 00 00", "03 00 00 00 00 00 00"};
        QTest::newRow("offset: up") << "UpDown3" << QList<int>{up} << "Edit7" << "25.00%"
                                    << QStringList{"03 00 00 00 00 00 02"};
        QTest::newRow("offset: down") << "UpDown3" << QList<int>{down} << "Edit7" << "-25.00%"
                                      << QStringList{"03 00 00 00 00 00 FE"};
    }
    void arrowsStepTheRightWay()
    {
        QFETCH(QString, upDown);
        QFETCH(QList<int>, arrows);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        QFETCH(QStringList, params);
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow window(emulator);
        TRGDoc *live = window.startQuietly();
        QVERIFY(live);   // only the arrows talk to the device from here

        auto *bar = window.widget<QScrollBar>(qPrintable(upDown));
        const int position = bar->value();
        const qsizetype from = settledRequestCount(emulator);
        for (int arrow : arrows) {
            clickScrollArrow(bar, arrow > 0 ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine);
            if (QTest::currentTestFailed())
                return;
            DeviceThread::instance().settle();   // the device takes each click before the next
        }
        QCOMPARE(window.widget<QLineEdit>(qPrintable(field))->text(), shown);
        QVERIFY(paramsSince(emulator, from).size() <= 2 * arrows.size());
        QCOMPARE(withoutRepeats(paramsSince(emulator, from)), params);
        if (upDown == QLatin1String("UpDown3"))
            QCOMPARE(bar->value(), position);   // the offset's bar never moves
    }

    // The wheel and the arrow keys step the way the arrows do: away from the user or Up raises.
    void wheelAndKeysFollowTheArrows()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow window(emulator);
        TRGDoc *live = window.startQuietly();
        QVERIFY(live);
        auto *gain = window.widget<QScrollBar>("UpDown1");
        QLineEdit *shown = window.widget<QLineEdit>("Edit4");

        turnWheel(gain, 1);
        QCOMPARE(shown->text(), QStringLiteral("3 дБ"));
        gain->setFocus();
        QTest::keyClick(gain, Qt::Key_Up);
        QCOMPARE(shown->text(), QStringLiteral("6 дБ"));
        QTest::keyClick(gain, Qt::Key_Down);
        QCOMPARE(shown->text(), QStringLiteral("3 дБ"));
        turnWheel(gain, -1);
        QCOMPARE(shown->text(), QStringLiteral("0 дБ"));
        QCOMPARE(live->data().Header.GainCode, 0);
    }

    // A range and the filter chosen for the live document, a stored reflectogram brought to the
    // front and the live document back, each by a click on its row in the list of open
    // reflectograms: nothing the user chose is lost, and the next gain click sends the frames
    // of the picked range.
    void liveChoicesOutlastAnotherDocumentInFront()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        TRGDoc *live = startFromTheMenu(shown);
        QVERIFY(live);
        QCOMPARE(shown.list("ComboBox2")->currentIndex(), 3);   // 100 m
        QVERIFY(userinput::pickFromList(shown.list("ComboBox2"), 5));   // 400 m
        auto *filter = shown.widget<QCheckBox>("CheckBox1");
        QTest::mouseClick(filter, Qt::LeftButton, {}, filter->rect().center());
        QVERIFY(filter->isChecked());
        const int liveFilter = live->FilterIndex;
        QVERIFY(liveFilter != -1);

        shown.form.DocumentFrame()->OpenReflectogramFile(writeTdrFile(shown.documents, QStringLiteral("stored.tdr")));
        auto *rows = shown.widget<QTreeWidget>("ListView1");
        const auto clickRowOf = [rows](bool liveRow) {
            for (int row = 0; row < rows->topLevelItemCount(); ++row) {
                QString texts;
                for (int column = 0; column < rows->columnCount(); ++column)
                    texts += rows->topLevelItem(row)->text(column) + u' ';
                if (texts.contains(QStringLiteral("DO-624")) == liveRow) {
                    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                                      rows->visualItemRect(rows->topLevelItem(row)).center());
                    return true;
                }
            }
            return false;
        };
        QVERIFY(clickRowOf(false));
        QTRY_VERIFY(!shown.part_().LiveInFront());
        QVERIFY(!filter->isChecked());   // the stored reflectogram has no filter
        QVERIFY(clickRowOf(true));
        QTRY_VERIFY(shown.part_().LiveInFront());
        QCOMPARE(shown.list("ComboBox2")->currentIndex(), 5);
        QVERIFY(filter->isChecked());
        QCOMPARE(live->FilterIndex, liveFilter);

        // The next click on the gain's arrow sends the whole panel: still 400 m, whose frames
        // reach beyond the 1000 bytes of the probe and of a 100 m frame.
        const qsizetype from = settledRequestCount(emulator);
        clickScrollArrow(shown.widget<QScrollBar>("UpDown1"), QStyle::SC_ScrollBarSubLine);
        QCOMPARE(live->data().Header.RangeExp, 5);
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, from) > 12, 20000);
        // The blocks are read whole: the last one of a frame may reach past its end.
        const int frameLength = (liveFrameLength(live->data().N) + LiveBlockSize - 1) / LiveBlockSize * LiveBlockSize;
        QVERIFY(frameLength > 2000);
        int reached = 0;
        for (const QString &block : commandBlocksOf(emulator.requests().mid(from), QStringLiteral("04"))) {
            const QStringList bytes = block.split(u' ');
            const int address = bytes[1].toInt(nullptr, 16) | bytes[2].toInt(nullptr, 16) << 8;
            const int length = bytes[3].toInt(nullptr, 16) | bytes[4].toInt(nullptr, 16) << 8;
            QVERIFY2(address + length <= frameLength, qPrintable(block));
            reached = std::max(reached, address + length);
        }
        QVERIFY(reached > 1000);
        QCOMPARE(shown.list("ComboBox2")->currentIndex(), 5);
        QVERIFY(filter->isChecked());
        QCOMPARE(live->FilterIndex, liveFilter);
    }

    // Control mode on a serial device while the settings dialog checks a USB device picked from
    // its list: the check alone goes to the USB device, and the live loop's requests stay with
    // the serial one before, during and after it.
    void settingsCheckOfAUsbDeviceDuringControlMode()
    {
        QVERIFY_STANDIN_LIBUSB();
        QVERIFY(standin::configure("usb-device 1 serial=000001\nusb-device 2 serial=000002\n"));
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        QVERIFY(startFromTheMenu(shown));
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 4, 20000);
        standin::forgetLog();
        qsizetype framesBefore = 0;
        TConfig dialog;
        const userinput::ModalScript<TConfig> script([&](TConfig &shownDialog) {
            QComboBox *devices = shownDialog.cbPortName();
            const int item = devices->findText(QStringLiteral("VI-624 S/N 000002"));
            QVERIFY(item >= 0);
            framesBefore = framesSince(emulator, 0);
            QVERIFY(userinput::pickFromList(devices, item));
            QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > framesBefore + 4, 20000);
            shownDialog.reject();
        });
        dialog.Execute();
        QVERIFY(script.ran());
        QCOMPARE(devicesOfCommand(standin::log(), QStringLiteral("01")), QList<int>{2});
        for (const char *live : {"03", "04", "02"})
            QVERIFY2(devicesOfCommand(standin::log(), QString::fromLatin1(live)).isEmpty(), live);
        const qsizetype after = emulator.requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, after) > 4, 20000);
        QVERIFY(shown.part_().Live()->running());
    }

    // The status bar says what holds now: a missing port applied in the settings while control
    // mode runs stops the loop and says why; the device chosen again and the start button
    // pressed, frames come again and the failure text goes.
    void statusBarSaysWhatHoldsNow()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        QVERIFY(startFromTheMenu(shown));
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, 0) > 4, 20000);
        auto *status = shown.widget<QLabel>("stPanel4");
        const QString failed = QStringLiteral("Ошибка обмена данных.");
        const auto applyPort = [&](const QString &port) {
            shown.form.SetSettingsDialog([port](QWidget *) {
                SettingsStore settings;
                settings.writeString(QStringLiteral("SerialPortName"), port);
                settings.flush();
                return TMainForm::SettingsDialogResult{true, 0};
            });
            return chooseDeviceCommand(shown, "N17");
        };
        QVERIFY(applyPort(shown.documents.filePath(QStringLiteral("no-such-port"))));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.part_().Live()->running(), 10000);
        QTRY_COMPARE(status->text(), failed);

        QVERIFY(applyPort(emulator.slavePath()));
        QVERIFY(userinput::click(shown.widget<QToolButton>("ToolButton8")));
        const qsizetype from = settledRequestCount(emulator);
        QTRY_VERIFY_WITH_TIMEOUT(framesSince(emulator, from) > 4, 20000);
        QTRY_VERIFY(status->text() != failed);
        QVERIFY(shown.part_().Live()->running());
    }

    // With the filter box ticked, a new probe pulse brings in its own filter at once.
    void filterFollowsThePulse()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow window(emulator);
        TRGDoc *live = window.startQuietly();
        QVERIFY(live);
        auto *box = window.widget<QCheckBox>("CheckBox1");
        QVERIFY(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QVERIFY(box->isChecked());
        QCOMPARE(live->FilterIndex, 0);   // the 7 ns filter

        QComboBox *pulses = window.list("ComboBox3");
        pulses->showPopup();
        QTRY_VERIFY(pulses->view()->isVisible());
        QTest::keyClick(pulses->view(), Qt::Key_Down);
        QTest::keyClick(pulses->view(), Qt::Key_Down);
        QTest::keyClick(pulses->view(), Qt::Key_Return);
        QCOMPARE(pulses->currentIndex(), 2);
        QCOMPARE(live->FilterIndex, 2);   // the 100 ns filter, without waiting for a refresh
        QCOMPARE(live->Filter.FilterName, window.form.Filters()->FilterSet().at(2).FilterName);
    }

    void rangeTextsFollowTheDeviceUnit_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("unit");
        QTest::newRow("metres") << QStringLiteral("unit metres\n") << 0;
        QTest::newRow("feet") << QStringLiteral("unit feet\n") << 1;
    }
    void rangeTextsFollowTheDeviceUnit()
    {
        QFETCH(QString, scenario);
        QFETCH(int, unit);
        PtyEmulator emulator(scenario);
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        shown.command()->trigger();
        // The list follows the unit of the device's reply as it arrives.
        QTRY_COMPARE(comboItems(shown.list("ComboBox2")), controlmode::rangeListTexts(unit));
        QCOMPARE(comboItems(shown.list("ComboBox2")).first(), QString::fromUtf8(unit ? " 37.5 фт" : " 12.5 м"));
    }

    // A stored reflectogram in front: the panels show its values, read only; the command
    // brings the live document forward instead of starting a second one.
    void storedReflectogramInFront()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        shown.command()->trigger();
        QTRY_VERIFY(commandBlocksOf(emulator.requests(), QStringLiteral("04")).size() > 4);
        const QString file = writeTdrFile(shown.documents, QStringLiteral("stored.tdr"));
        shown.form.DocumentFrame()->OpenReflectogramFile(file);
        shown.form.refreshFromDocuments();
        TRGDoc *front = shown.form.GetActiveRGDoc();
        QVERIFY(front && !front->data().Live);
        QVERIFY(!shown.part_().LiveInFront());
        QVERIFY(!shown.command()->isChecked());
        QCOMPARE(shown.list("ComboBox1")->count(), 1);
        QCOMPARE(shown.list("ComboBox2")->count(), 1);
        QCOMPARE(shown.list("ComboBox3")->count(), 1);
        QVERIFY(!shown.list("ComboBox1")->isEnabled());
        QVERIFY(!shown.widget<QScrollBar>("UpDown1")->isEnabled());
        TRGParams params;
        front->GetParams(params);
        QCOMPARE(shown.list("ComboBox3")->itemText(0), controlmode::storedPulseText(params));
        QCOMPARE(shown.list("ComboBox2")->itemText(0), controlmode::storedRangeText(params));
        QCOMPARE(shown.widget<QLineEdit>("Edit5")->text(), QString::asprintf("%4.3f", params.ShownKuk));
        QVERIFY(shown.form.grab().toImage().save(testfiles::artifactsFolder() + QStringLiteral("/control_mode_stored.png")));

        // A panel handler with the stored document in front reaches no document.
        const qsizetype from = settledRequestCount(emulator);
        shown.part_().applyCable();
        shown.part_().stepOffset(1);
        QVERIFY(paramsSince(emulator, from).size() <= 2);   // the live tick's own, at most
        QCOMPARE(front->data().Header.Offset, 0);

        shown.command()->trigger();
        QCOMPARE(shown.liveDocuments().size(), 1);
        shown.form.refreshFromDocuments();
        QVERIFY(shown.part_().LiveInFront());
        QVERIFY(shown.command()->isChecked());
        QCOMPARE(shown.list("ComboBox3")->count(), 4);
    }

    void unreadableCableTableKeepsControlModeOff()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        LinkTimeout = 300;
        emulator.kill();
        ScopedScriptedPrompter prompter;
        shown.command()->trigger();
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages[0].caption, QStringLiteral("Ошибка при работе с портом"));
        QCOMPARE(prompter->messages[0].icon, prompt::Icon::Error);
        QVERIFY(shown.liveDocuments().isEmpty());
        QVERIFY(!shown.command()->isChecked());
        QVERIFY(shown.form.controlModeDocument() == nullptr);
    }

    // End to end: frames arrive from the device, a drop-down list pauses the exchange until a
    // menu's end resumes it, and a gain change reaches the device between frames.
    void liveFramesArriveAndPause()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        shown.command()->trigger();
        TRGDoc *live = shown.liveDocuments().value(0);
        QVERIFY(live);
        // The emulator's frame has its pulse edge at 40 and its echo at 1500: once a frame is
        // complete the trace is no longer the flat baseline.
        QTRY_VERIFY_WITH_TIMEOUT(live->data().Samples.count(char(LiveBaseline)) < live->data().Samples.size() / 2, 20000);
        ExchangeGate &gate = shown.form.exchangeGate();
        QVERIFY(gate.isOpen());

        auto *range = static_cast<DropDownComboBox *>(shown.list("ComboBox2"));
        range->showPopup();
        QVERIFY(!gate.isOpen());
        range->hidePopup();
        QTRY_VERIFY(gate.isOpen());   // a close-up without a choice resumes
        QMenu *menu = shown.widget<QMenu>("Device1");
        menu->popup(shown.form.mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!gate.isOpen());
        menu->hide();
        QVERIFY(gate.isOpen());

        const qsizetype from = settledRequestCount(emulator);
        clickUp(shown.widget<QScrollBar>("UpDown1"), 2);
        QVERIFY(paramsSince(emulator, from).contains(QStringLiteral("03 02 00 00 00 00 00")));
        QTRY_VERIFY(commandBlocksOf(emulator.requests().mid(from), QStringLiteral("04")).size() > 2);

        // The picture of control mode running; at a 1024-pixel window no panel label is cut.
        QTest::qWait(400);
        QVERIFY(shown.form.grab().toImage().save(testfiles::artifactsFolder() + QStringLiteral("/control_mode.png")));
        shown.form.showNormal();
        shown.form.resize(1024, 768);
        QTRY_COMPARE(shown.form.width(), 1024);
        shown.form.refreshFromDocuments();
        QApplication::processEvents();
        for (const char *panel : {"CablePanel", "ParamPanel"})
            for (QLabel *label : shown.widget<QToolBar>(panel)->findChildren<QLabel *>())
                if (label->isVisible())
                    QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->objectName()));
        QVERIFY(shown.form.grab().toImage().save(testfiles::artifactsFolder() + QStringLiteral("/control_mode_1024.png")));
        shown.command()->trigger();
        const qsizetype ended = emulator.requests().size();
        QTest::qWait(600);
        QCOMPARE(emulator.requests().size(), ended);
    }

    // A pick from any panel list while control mode runs: the list's pause is given back once
    // the choice is applied, so frames keep coming and the buttons still show it running; a
    // list closed without a choice resumes too.
    void pickFromAPanelListKeepsFramesComing_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("choose");
        QTest::newRow("cable") << QStringLiteral("ComboBox1") << true;
        QTest::newRow("range") << QStringLiteral("ComboBox2") << true;
        QTest::newRow("pulse") << QStringLiteral("ComboBox3") << true;
        QTest::newRow("impedance") << QStringLiteral("ComboBox4") << true;
        QTest::newRow("range, closed without a choice") << QStringLiteral("ComboBox2") << false;
    }
    void pickFromAPanelListKeepsFramesComing()
    {
        QFETCH(QString, list);
        QFETCH(bool, choose);
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        shown.command()->trigger();
        QVERIFY(!shown.liveDocuments().isEmpty());
        QTRY_VERIFY(!commandBlocksOf(emulator.requests(), QStringLiteral("04")).isEmpty());

        QComboBox *box = shown.list(qPrintable(list));
        QVERIFY(box->isEnabled());
        const int before = box->currentIndex();
        box->showPopup();
        QAbstractItemView *popup = box->view();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(!shown.form.exchangeGate().isOpen());
        if (choose) {
            QTest::keyClick(popup, before + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(popup, Qt::Key_Return);
        } else {
            QTest::keyClick(popup, Qt::Key_Escape);
        }
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(box->currentIndex() != before, choose);
        QTRY_VERIFY(shown.form.exchangeGate().isOpen());
        const qsizetype picked = emulator.requests().size();
        QTRY_VERIFY(!commandBlocksOf(emulator.requests().mid(picked), QStringLiteral("04")).isEmpty());
        QVERIFY(shown.widget<QToolButton>("ToolButton8")->isChecked());
        QVERIFY(!shown.widget<QToolButton>("ToolButton9")->isChecked());
    }

    // Pop-up menus pause the exchange like the main menus while they are open: the panel switch
    // menu, the list's column chooser and the live document's own menu.
    void popUpMenusPauseTheExchange_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("panel switches") << QStringLiteral("PopupMenu3");
        QTest::newRow("column chooser") << QStringLiteral("PopupMenu2");
        QTest::newRow("document menu") << QStringLiteral("PopupMenu1");
    }
    void popUpMenusPauseTheExchange()
    {
        QFETCH(QString, menu);
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        shown.command()->trigger();
        TRGDoc *live = shown.liveDocuments().value(0);
        QVERIFY(live);
        QMenu *popup = menu == QStringLiteral("PopupMenu1") ? live->popupMenu1() : shown.widget<QMenu>(qPrintable(menu));
        popup->popup(shown.form.mapToGlobal(QPoint(200, 200)));
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(!shown.form.exchangeGate().isOpen());
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        QVERIFY(shown.form.exchangeGate().isOpen());
        const qsizetype closed = emulator.requests().size();
        QTRY_VERIFY(!commandBlocksOf(emulator.requests().mid(closed), QStringLiteral("04")).isEmpty());
    }

    // The cable-length command from the menu while control mode runs: the live exchange pauses
    // while the window is open, and the cable chosen there becomes the live cable afterwards.
    void cableLengthWindowPausesAndHandsOverItsCable()
    {
        PtyEmulator emulator;
        QVERIFY(emulator.started());
        ShownMainWindow shown(emulator);
        QVERIFY(shown.startChecked);   // no start-up module read shuts the window's input out
        shown.command()->trigger();
        QCOMPARE(shown.list("ComboBox1")->currentIndex(), 3);
        bool pausedWhileOpen = false;
        bool windowSeen = false;
        const userinput::ModalScript<TMeasLength> script([&](TMeasLength &shownWindow) {
            TMeasLength *window = &shownWindow;
            windowSeen = true;
            pausedWhileOpen = !shown.form.exchangeGate().isOpen();
            window->Timer1()->stop();
            QVERIFY(userinput::pickFromList(part<QComboBox>(*window, "ComboBox1"), 1));
            window->close();
        });
        const qsizetype from = settledRequestCount(emulator);
        shown.widget<QAction>("N25")->trigger();
        QVERIFY(windowSeen);
        QVERIFY(pausedWhileOpen);
        QVERIFY(shown.form.exchangeGate().isOpen());
        QCOMPARE(storedSetting("LastCableName"), QStringLiteral("RG59"));
        QCOMPARE(shown.list("ComboBox1")->currentIndex(), 1);
        QCOMPARE(shown.liveDocuments().value(0)->data().Header.cableName(), QStringLiteral("RG59"));
        QVERIFY(paramsSince(emulator, from).contains(QStringLiteral("03 00 00 00 01 00 00")));
    }

private:
    std::unique_ptr<TDictCable> dictionary_;
};

QTEST_MAIN(ControlModeTest)
#include "tst_control_mode.moc"
