// The device commands against the emulator on a pseudo-terminal: the bytes each command sends,
// the notebook reading with its retries, gaps and guards, the sample blocks, the module records,
// the device check and the calibration with their time-outs, texts and link states.
#include "support/OnDevice.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/LinkPrompt.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "device/LinkWidgets.h"
#include "support/ScriptedPrompter.h"

#include <Rq624Device.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace {

// The samples the emulator holds for an entry of the scenario, as it sends them.
QByteArray emulatorSamples(const QString &scenarioText, int entry)
{
    std::string error;
    const auto scenario = rq624emu::parseScenario(scenarioText.toStdString(), error);
    if (!scenario || !scenario->entries.count(entry))
        return {};
    const auto &samples = scenario->entries.at(entry).samples;
    return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size()));
}

// A notebook slot that the reading must leave alone.
TRGListEntry untouchedSlot()
{
    TRGListEntry entry;
    entry.header.Name = {'K', 'E', 'E', 'P'};
    entry.header.Count = 4242;
    return entry;
}

// A hold-up of the emulator this long makes a run that counts on the line's pauses void: half
// the pause after which the link takes the line for quiet.
constexpr int QuietHoldUpMs = 25;

// A label that notes the text it shows each time it is painted.
class PaintRecordingLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QStringList painted;
    QStringList paintedWhileWaiting;   // while the window's thread waited for the device

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted << text();
        if (DeviceThread::waiting())
            paintedWhileWaiting << text();
        QLabel::paintEvent(event);
    }
};

} // namespace

class LinkCommandsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        LinkTimeout = 1000;
        onDevice([] { LinkKeepLengthUnits(0); });
    }
    void cleanup()
    {
        resetLinkSelection();
        LinkSetWarningHandler({});
    }

    // ---- bytes on the wire ----------------------------------------------------------------

    void commandBytes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("block");
        QTest::newRow("30 dB, 25 ns, 100 averages, 75 ohm, offset -5") << "params 30 25 100 75 -5" << "03 0A 01 06 01 FB FF";
        QTest::newRow("50 ns is not in the pulse table") << "params 0 50 1 50 0" << "03 00 00 00 00 00 00";
        QTest::newRow("500 ns, 128 averages, 50 ohm") << "params 45 500 128 50 2048" << "03 0F 03 07 00 00 08";
        QTest::newRow("no averages at all is exponent 0") << "params 3 7 0 50 0" << "03 01 00 00 00 00 00";
        QTest::newRow("RG58 at k = 1.5, 50 ohm") << "cable 7 1.5 50 RG58" << "06 07 DC 05 00 52 47 35 38 00";
        QTest::newRow("RG58 at R = 60") << "cable 7 1.5 60 RG58" << "06 07 DC 05 FF 52 47 35 38 00";
        QTest::newRow("75 ohm") << "cable 200 2.0 75 X" << "06 C8 D0 07 01 58 00";
        QTest::newRow("a factor read as 1.001 goes back as 1001") << "cable 1 1.001 50 A" << "06 01 E9 03 00 41 00";
        QTest::newRow("a name of 20 characters is cut to 16")
            << "cable 2 1.52 50 ABCDEFGHIJKLMNOPQRST" << "06 02 F0 05 00 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 00";
    }
    void commandBytes()
    {
        QFETCH(QString, command);
        QFETCH(QString, block);
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        const QStringList words = command.split(u' ');
        if (words[0] == u"params") {
            int unit = -1;
            QVERIFY(onDevice([&] {
                return LinkSetParams(std::uint8_t(words[1].toInt()), words[2].toInt(), std::uint8_t(words[3].toInt()),
                                     std::uint8_t(words[4].toInt()), std::int16_t(words[5].toInt()), unit);
            }));
            QCOMPARE(unit, 0);
        } else {
            TCableInfo info;
            info.k = words[2].toDouble();
            info.R = words[3].toDouble();
            info.name = words[4];
            QVERIFY(onDevice([&] { return LinkWriteCable(std::uint8_t(words[1].toInt()), &info); }));
        }
        QCOMPARE(commandBlocksOf(emulator.requests()), QStringList{block});
    }

    void cableRoundTrip()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        TCableInfo written;
        written.k = 1.001;
        written.R = 75.0;
        written.name = QStringLiteral("RK-75");
        QVERIFY(onDevice([&] { return LinkWriteCable(5, &written); }));
        TCableInfo read;
        QVERIFY(onDevice([&] { return LinkReadCable(5, read); }));
        QCOMPARE(read.k, 1.001);
        QCOMPARE(read.R, 75.0);
        QCOMPARE(read.name, QStringLiteral("RK-75"));

        // An empty page answers one byte: no entry, and no error text (the exchange was sound).
        RecordedLinkHooks hooks;
        TCableInfo empty;
        QVERIFY(!onDevice([&] { return LinkReadCable(150, empty); }));
        QCOMPARE(empty.R, -1.0);
        QCOMPARE(hooks.window.current, QString());
        // A missing record is refused without an exchange.
        QVERIFY(!onDevice([&] { return LinkWriteCable(1, nullptr); }));
        QCOMPARE(commandBlocksOf(emulator.requests()).size(), 3);
    }

    void parametersReportTheUnit()
    {
        LinkedEmulator emulator(QStringLiteral("unit feet\nfault 2 refuse\n"));
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        int unit = 0;
        QVERIFY(onDevice([&] { return LinkSetParams(12, 25, 1, 50, 0, unit); }));
        QCOMPARE(unit, 1);
        QCOMPARE(LinkPublished().lengthUnits, 1);
        QCOMPARE(hooks.linkState, 5);
        QCOMPARE(LinkUnitText(), QStringLiteral("фт"));
        // A refusal keeps the unit and reports failure.
        onDevice([] { LinkKeepLengthUnits(0); });
        QVERIFY(!onDevice([&] { return LinkSetParams(12, 25, 1, 50, 0, unit); }));
        QCOMPARE(unit, 1);
        QCOMPARE(LinkPublished().lengthUnits, 0);
        QCOMPARE(hooks.linkState, 4);
    }

    void unitTexts_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("metres") << 0 << "м";
        QTest::newRow("feet") << 1 << "фт";
        QTest::newRow("an unknown unit shows metres") << 2 << "м";
    }
    void unitTexts()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        QCOMPARE(LinkUnitTextOf(unit), text);
        onDevice([unit] { LinkKeepLengthUnits(unit); });
        QCOMPARE(LinkUnitText(), text);
    }

    void memoryReadTakesAShortReply()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        // The live frame ends at 32768: a read across its end gets the 68 bytes that are there.
        std::vector<std::uint8_t> destination(500, 0xEE);
        QVERIFY(onDevice([&] { return LinkReadMemory(32700, 500, destination.data()); }));
        QVERIFY(destination[67] != 0xEE);
        QCOMPARE(destination[68], std::uint8_t(0xEE));
        // Nothing beyond it: no byte arrives, the read fails.
        QVERIFY(!onDevice([&] { return LinkReadMemory(32768, 500, destination.data()); }));
        QCOMPARE(commandBlocksOf(emulator.requests()), (QStringList{"04 BC 7F F4 01", "04 00 80 F4 01"}));
    }

    // ---- device check and calibration ------------------------------------------------------

    void deviceCheck()
    {
        LinkedEmulator emulator(QStringLiteral("fault 2 refuse\n"));
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        LinkTimeout = 1234;
        QVERIFY(onDevice(LinkCheckDevice));
        QCOMPARE(hooks.linkState, 5);
        QCOMPARE(hooks.window.shown.first(), QStringLiteral("Проверка прибора на %1 ...").arg(emulator.slavePath()));
        QCOMPARE(hooks.window.current, QString());
        QCOMPARE(LinkTimeout, std::uint32_t(1234));

        // A device that answers 1 is no device: status 32 whatever the reply was.
        QVERIFY(!onDevice(LinkCheckDevice));
        QCOMPARE(LinkStatus, 32);
        QCOMPARE(hooks.linkState, 4);
        QCOMPARE(hooks.window.current, QStringLiteral("Прибор не обнаружен."));
        QCOMPARE(LinkTimeout, std::uint32_t(1234));
    }

    // A text a command shows is painted while the command runs (the device answers late here),
    // from the window's event loop, and the last one stays. Texts that follow each other within
    // one paint are painted as one: a burst of reports never waits for the display at each.
    void statusTextsShowWhileTheCommandRuns()
    {
        LinkedEmulator emulator(QStringLiteral("fault 1 late 600\n"));
        QVERIFY(emulator.started());
        QWidget window;
        auto *status = new PaintRecordingLabel(&window);
        auto *counters = new PaintRecordingLabel(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(status);
        layout->addWidget(counters);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LabelStatusWindow statusWindow(status);
        LabelStatLabel statLabel(counters);
        int linkState = -1;
        LinkSetHooks(&statusWindow, nullptr, [&linkState](int state) { linkState = state; });
        LinkSetStatLabel(&statLabel);
        status->setText(QStringLiteral("before"));
        QTRY_COMPARE(status->painted.value(status->painted.size() - 1), QStringLiteral("before"));
        status->painted.clear();
        status->paintedWhileWaiting.clear();
        const bool found = onDevice(LinkCheckDevice);
        const std::array<int, 4> counted = LinkErrorCounters;
        QVERIFY(found);
        QVERIFY2(status->paintedWhileWaiting.contains(QStringLiteral("Проверка прибора на %1 ...").arg(emulator.slavePath())),
                 qPrintable(status->paintedWhileWaiting.join(u'|')));
        QTRY_COMPARE(status->painted.value(status->painted.size() - 1, QStringLiteral("none")), QString());
        QTRY_COMPARE(counters->painted.value(counters->painted.size() - 1),
                     QString::asprintf("TO=%i, IO=%i, CRC=%i, F=%i", counted[0], counted[1], counted[2], counted[3]));
        LinkSetHooks(nullptr, nullptr, nullptr);
        LinkSetStatLabel(nullptr);
    }

    void calibration_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("warned");
        QTest::newRow("accepted") << "" << true << false;
        QTest::newRow("refused by the device") << "fault 1 refuse" << false << true;
        QTest::newRow("bad checksum: no reply byte") << "fault 1 checksum" << false << true;
    }
    void calibration()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(bool, warned);
        LinkedEmulator emulator(fault);
        QVERIFY(emulator.started());
        ScopedScriptedPrompter prompter;
        LinkInstallPrompterWarnings(nullptr);
        RecordedLinkHooks hooks;
        hooks.window.current = QStringLiteral("before");
        LinkTimeout = 777;
        QCOMPARE(onDevice(LinkCalibrate), ok);
        QCOMPARE(LinkTimeout, std::uint32_t(777));
        QCOMPARE(hooks.window.shown.first(), QStringLiteral("Калибровка измерителя"));
        QCOMPARE(hooks.linkState, -1);   // the calibration leaves the link state alone
        if (warned) {
            QCOMPARE(prompter->messages.size(), 1);
            QCOMPARE(prompter->messages[0].text, QStringLiteral("Ошибка калибровки!\n\rВыполните проверку прибора."));
            QCOMPARE(prompter->messages[0].caption, QStringLiteral("Техническая ошибка"));
            QCOMPARE(prompter->messages[0].icon, prompt::Icon::Warning);
            QCOMPARE(hooks.window.current, QStringLiteral("Ошибка калибровки!"));
        } else {
            QCOMPARE(prompter->messages.size(), 0);
            QCOMPARE(hooks.window.current, QStringLiteral("before"));
        }
    }

    // ---- module records --------------------------------------------------------------------

    void moduleRecordsEndAtRecordThree()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        QCOMPARE(commandBlocksOf(emulator.requests()), (QStringList{"FE 01", "FE 02", "FE 03"}));
        TProg base, replaceable, third;
        LinkGetModule(base, 0);
        LinkGetModule(replaceable, 1);
        LinkGetModule(third, 2);
        QCOMPARE(base.Present, std::uint8_t(1));
        QCOMPARE(base.Kind, std::uint16_t(1));
        QCOMPARE(base.ModificationWord, std::uint16_t(80));
        QCOMPARE(base.Version, std::uint32_t(0x01020304));
        QCOMPARE(base.GeometryFactor1, std::uint16_t(512));
        QCOMPARE(replaceable.Kind, std::uint16_t(2));
        QCOMPARE(replaceable.ModificationWord, std::uint16_t(84));
        QCOMPARE(third.Present, std::uint8_t(0));
        QCOMPARE(LinkBaseSerialNumber(), QStringLiteral("RK0001"));
        QCOMPARE(LinkReplaceableSerialNumber(), QStringLiteral("RA0002"));
        QVERIFY(!LinkTwoByteIndex());
    }

    void swappedDeviceForgetsItsPredecessor()
    {
        {
            LinkedEmulator newer(QStringLiteral("two-byte-index\n"));
            QVERIFY(newer.started());
            QVERIFY(onDevice(LinkReadDeviceInfo));
            QVERIFY(LinkTwoByteIndex());
            resetLinkSelection();
        }
        LinkedEmulator older(QStringLiteral("no-replaceable-module\n"));
        QVERIFY(older.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        TProg second;
        LinkGetModule(second, 1);
        QCOMPARE(second.Present, std::uint8_t(0));
        QCOMPARE(LinkReplaceableSerialNumber(), QString());
        QVERIFY(!LinkTwoByteIndex());
    }

    // A reading that fails part-way keeps what the last complete reading found: one lost reply
    // must not turn a device with two-byte entry numbers into one with one-byte numbers.
    void moduleReadingFailingPartWayKeepsTheRecords_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("record 2 not answered") << "fault 5 silence";
        QTest::newRow("record 2 garbled") << "fault 5 checksum";
        QTest::newRow("record 1 cut short") << "fault 4 cut-body 20";
    }
    void moduleReadingFailingPartWayKeepsTheRecords()
    {
        QFETCH(QString, fault);
        // Exchanges 1-3: a complete reading; 4-6 the second one, spoiled.
        LinkedEmulator emulator(QStringLiteral("two-byte-index\n") + fault + u'\n');
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        QVERIFY(LinkTwoByteIndex());
        QVERIFY(!onDevice(LinkReadDeviceInfo));
        QVERIFY(LinkTwoByteIndex());
        QCOMPARE(LinkBaseSerialNumber(), QStringLiteral("RK0001"));
        QCOMPARE(LinkReplaceableSerialNumber(), QStringLiteral("RA0002"));
        TProg replaceable;
        LinkGetModule(replaceable, 1);
        QCOMPARE(replaceable.Kind, std::uint16_t(2));
        QCOMPARE(replaceable.Version, std::uint32_t(0x01060000));
    }

    void notebookKeepsTwoByteNumbersAfterALostModuleReply()
    {
        // Exchanges 1-3: the module records; the notebook reading's own module reading loses
        // its second reply (exchange 5); its entries then still go out with two-byte numbers.
        LinkedEmulator emulator(QStringLiteral("two-byte-index\nno-entries\nentry 300 10 FAR\nfault 5 silence\n"));
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        std::vector<TRGListEntry> entries(1024);
        QVERIFY(onDevice([&] { return LinkReadRGList(entries); }));
        QCOMPARE(QString::fromLatin1(entries[299].header.nameBytes()), QStringLiteral("FAR"));
        const QStringList requests = commandBlocksOf(emulator.requests(), QStringLiteral("07"));
        QCOMPARE(requests.first(), QStringLiteral("07 01 00"));
        QVERIFY(requests.contains(QStringLiteral("07 2C 01")));   // entry 300
    }

    // ---- the notebook ----------------------------------------------------------------------

    void notebookRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ten failed replies pass") << 10 << true;
        QTest::newRow("eleven fail") << 11 << false;
    }
    void notebookRetries()
    {
        QFETCH(int, failures);
        QFETCH(bool, ok);
        // Exchanges 1-3 read the module records; the notebook's requests start at 4.
        QString scenario = QStringLiteral("no-entries\nentry 1 10 ONE\n");
        for (int k = 0; k < failures; ++k)
            scenario += QStringLiteral("fault %1 checksum\n").arg(4 + k);
        LinkedEmulator emulator(scenario);
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        std::vector<TRGListEntry> entries(16);
        QCOMPARE(onDevice([&] { return LinkReadRGList(entries); }), ok);
        QCOMPARE(hooks.linkState, ok ? 5 : 4);
        QCOMPARE(LinkTimeout, std::uint32_t(1000));   // back to what it was
        QVERIFY(!hooks.bar.visible);
        const QStringList requests = commandBlocksOf(emulator.requests(), QStringLiteral("07"));
        if (ok) {
            QCOMPARE(QString::fromLatin1(entries[0].header.nameBytes()), QStringLiteral("ONE"));
            QCOMPARE(hooks.window.current, QString());
            QCOMPARE(requests.size(), failures + 2);   // entry 1 again and again, then entry 2 ends it
        } else {
            QCOMPARE(requests.size(), 11);
            QCOMPARE(hooks.window.current, QStringLiteral("N=1 Ош.: Неверная контрольная сумма."));
        }
    }

    void notebookSkipsToTheNextEntry()
    {
        LinkedEmulator emulator;   // entries 1, 2, 3 and 9
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        std::vector<TRGListEntry> entries(12, untouchedSlot());
        QVERIFY(onDevice([&] { return LinkReadRGList(entries); }));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("07")),
                 (QStringList{"07 01", "07 02", "07 03", "07 04", "07 09", "07 0A"}));
        QCOMPARE(QString::fromLatin1(entries[0].header.nameBytes()), QStringLiteral("LINE-1"));
        QCOMPARE(entries[0].header.Count, std::uint16_t(1234));
        QCOMPARE(entries[0].cable.name, QStringLiteral("RG58"));
        QCOMPARE(entries[0].cable.R, 50.0);
        QCOMPARE(entries[0].cable.k, 1.52);
        QCOMPARE(QString::fromLatin1(entries[2].header.nameBytes()), QStringLiteral("EMPTY-TRACE"));
        QVERIFY(entries[3].header.nameBytes().isEmpty());
        for (int slot = 4; slot <= 7; ++slot)
            QCOMPARE(entries[std::size_t(slot)].header.Count, std::uint16_t(4242));
        QCOMPARE(QString::fromLatin1(entries[8].header.nameBytes()), QStringLiteral("LINE-9"));
        QVERIFY(entries[9].header.nameBytes().isEmpty());
        QCOMPARE(entries[10].header.Count, std::uint16_t(4242));
        // The bar starts at 0 and then shows each slot asked for.
        QCOMPARE(hooks.bar.maximum, 12);
        QCOMPARE(hooks.bar.positions, (QList<int>{0, 0, 1, 2, 3, 8, 9}));
        QVERIFY(hooks.window.shown.contains(QStringLiteral("ЗК РФГ№=9")));
    }

    void notebookWithOneByteNumbersStopsAt256()
    {
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\nentry 1 10 A\nentry 255 10 B\nentry 256 10 C\n"
                                            "entry 300 10 D\n"));
        QVERIFY(emulator.started());
        std::vector<TRGListEntry> entries(1024);
        QVERIFY(onDevice([&] { return LinkReadRGList(entries); }));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("07")),
                 (QStringList{"07 01", "07 02", "07 FF", "07 00"}));
        QCOMPARE(QString::fromLatin1(entries[255].header.nameBytes()), QStringLiteral("C"));
        QVERIFY(entries[299].header.nameBytes().isEmpty());
    }

    void notebookNumberWidthFollowsTheModuleVersion_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("first");
        QTest::newRow("0x01060000: two bytes") << "two-byte-index" << "07 01 00";
        QTest::newRow("0x01050001: two bytes") << "module-version 01050001" << "07 01 00";
        QTest::newRow("0x01050000: one byte") << "module-version 01050000" << "07 01";
        QTest::newRow("no replaceable module: one byte") << "no-replaceable-module" << "07 01";
    }
    void notebookNumberWidthFollowsTheModuleVersion()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, first);
        LinkedEmulator emulator(scenario + QStringLiteral("\nno-entries\nentry 1 10\n"));
        QVERIFY(emulator.started());
        std::vector<TRGListEntry> entries(4);
        QVERIFY(onDevice([&] { return LinkReadRGList(entries); }));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("07")).value(0), first);
    }

    void notebookBackwardPointerStops_data()
    {
        QTest::addColumn<int>("next");
        QTest::newRow("back to entry 2") << 2;
        QTest::newRow("the same entry again") << 4;
    }
    void notebookBackwardPointerStops()
    {
        QFETCH(int, next);
        // Exchange 7 asks for entry 4 (after three module records).
        LinkedEmulator emulator(QStringLiteral("fault 7 backward-next %1\n").arg(next));
        QVERIFY(emulator.started());
        RecordedLinkHooks hooks;
        std::vector<TRGListEntry> entries(16, untouchedSlot());
        QVERIFY(!onDevice([&] { return LinkReadRGList(entries); }));
        QCOMPARE(LinkStatus, 16);
        QCOMPARE(hooks.linkState, 4);
        QCOMPARE(hooks.window.current, QStringLiteral("N=4 Ош.: Недопустимый формат пакета."));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("07")).size(), 4);
        QCOMPARE(QString::fromLatin1(entries[2].header.nameBytes()), QStringLiteral("EMPTY-TRACE"));
        QCOMPARE(entries[4].header.Count, std::uint16_t(4242));
    }

    // ---- samples ---------------------------------------------------------------------------

    void sampleBlocks_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("1234: 500 + 500 + 234") << 1 << QStringList{"08 01 00 00 F4 01", "08 01 F4 01 F4 01", "08 01 E8 03 EA 00"};
        QTest::newRow("1000: two blocks") << 2 << QStringList{"08 02 00 00 F4 01", "08 02 F4 01 F4 01"};
        QTest::newRow("0: no sample request") << 3 << QStringList{};
        QTest::newRow("600: one block and 100") << 9 << QStringList{"08 09 00 00 F4 01", "08 09 F4 01 64 00"};
    }
    void sampleBlocks()
    {
        QFETCH(int, entry);
        QFETCH(QStringList, blocks);
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\n"));
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));   // one-byte entry numbers
        RecordedLinkHooks hooks;
        QByteArray samples("stale");
        QVERIFY(onDevice([&] { return LinkReadRGSamples(std::uint16_t(entry), samples, 32767); }));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("08")), blocks);
        QCOMPARE(samples, emulatorSamples(QString(), entry));
        QCOMPARE(hooks.linkState, 5);
        QCOMPARE(hooks.bar.maximum, samples.size() / 500);
        QVERIFY(!hooks.bar.visible);
        QCOMPARE(hooks.window.current, QString());
    }

    void sampleBlockTries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("ok");
        QTest::newRow("four failed tries pass") << 4 << true;
        QTest::newRow("five stop the reading") << 5 << false;
    }
    void sampleBlockTries()
    {
        QFETCH(int, failures);
        QFETCH(bool, ok);
        // Exchanges 1-2: the module records; 3: the header; 4: block 0; from 5 on: block 1.
        QString scenario = QStringLiteral("no-replaceable-module\n");
        for (int k = 0; k < failures; ++k)
            scenario += QStringLiteral("fault %1 %2\n").arg(5 + k).arg(k % 2 ? QStringLiteral("cut-body 100") : QStringLiteral("checksum"));
        LinkedEmulator emulator(scenario);
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        RecordedLinkHooks hooks;
        QByteArray samples;
        QCOMPARE(onDevice([&] { return LinkReadRGSamples(1, samples, 32767); }), ok);
        QCOMPARE(hooks.linkState, ok ? 5 : 4);
        const QStringList requests = commandBlocksOf(emulator.requests(), QStringLiteral("08"));
        if (ok) {
            QCOMPARE(requests.size(), 3 + failures);
            QCOMPARE(samples, emulatorSamples(QString(), 1));
        } else {
            // No block after the one that failed five times.
            QCOMPARE(requests.size(), 1 + 5);
            QVERIFY(!requests.contains(QStringLiteral("08 01 E8 03 EA 00")));
            QCOMPARE(samples.size(), 1234);
            QCOMPARE(samples.mid(500, 500), QByteArray(500, '\0'));
        }
    }

    // A reply refused while the device is still sending it: the rest of it must not be read as
    // the next reply. The emulator sends at the wire speed, so a 500-byte block is still on its
    // way when its head has been refused.
    void refusedReplyLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong address") << "address 1" << 32;
        QTest::newRow("length above the maximum") << "overstate 1000" << 16;
        QTest::newRow("bytes ahead of the header") << "garbage 7" << 32;
    }
    void refusedReplyLeavesNothingBehind()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        // The rest of a refused reply comes piece by piece while the link drains the line until
        // it is quiet. When a busy machine held the emulator itself up for near that pause, the
        // line may have gone quiet mid-reply, and the run shows nothing either way: it runs again.
        constexpr int Attempts = 5;
        for (int attempt = 1;; ++attempt) {
            const std::optional<int> holdUp = refusedReplyRun(fault, status);
            if (QTest::currentTestFailed() || !holdUp)
                return;
            QVERIFY2(attempt < Attempts, qPrintable(QStringLiteral("the emulator was held up for %1 ms in every run")
                                                        .arg(*holdUp)));
            qInfo("run %d: the emulator was held up for %d ms; run again", attempt, *holdUp);
        }
    }

    void sampleCountBeyondTheDocumentFails()
    {
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\nentry 1 40000 BIG\n"));
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        RecordedLinkHooks hooks;
        QByteArray samples;
        QVERIFY(!onDevice([&] { return LinkReadRGSamples(1, samples, 32767); }));
        QCOMPARE(LinkStatus, 16);
        QCOMPARE(hooks.linkState, 4);
        QVERIFY(samples.isEmpty());
        QVERIFY(commandBlocksOf(emulator.requests(), QStringLiteral("08")).isEmpty());
    }

    void entryWithoutReflectogram()
    {
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\n"));
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        RecordedLinkHooks hooks;
        TCableInfo cable;
        TRGDeviceHeader header;
        QVERIFY(!onDevice([&] { return LinkReadRGHeader(5, cable, header); }));
        QCOMPARE(LinkStatus, 0);
        QCOMPARE(hooks.window.current, QString());   // a gap is no error
        QCOMPARE(hooks.linkState, 4);
        QVERIFY(onDevice([&] { return LinkReadRGHeader(9, cable, header); }));
        QCOMPARE(header.Count, std::uint16_t(600));
        QCOMPARE(header.EdgeIndex, std::uint16_t(20));
        QCOMPARE(header.Year, std::uint8_t(26));
        QCOMPARE(hooks.linkState, 5);
    }

private:
    // One run of the refused-reply scenario, checked in full unless the emulator was held up
    // (then the hold-up, which makes the run void).
    std::optional<int> refusedReplyRun(const QString &fault, int status)
    {
        // Exchange 1: a sample block, refused; 2: the device check; 3-5: the module records;
        // 6: the entry's header; 7: block 0, refused; 8: block 0 again; 9, 10: the rest.
        LinkedEmulator emulator(QStringLiteral("pace\nfault 1 %1\nfault 7 %1\n").arg(fault));
        if (!emulator.started()) {
            QTest::qFail("the emulator did not start", __FILE__, __LINE__);
            return std::nullopt;
        }
        const LinkExchange refused = runCommand({0x08, 1, 0, 0, 0xF4, 0x01}, 500);
        const bool checked = onDevice(LinkCheckDevice);
        const bool moduleRead = onDevice(LinkReadDeviceInfo);
        QByteArray samples;
        const bool samplesRead = onDevice([&] { return LinkReadRGSamples(1, samples, 32767); });
        if (const int holdUp = emulator.longestHoldUpMs(); holdUp >= QuietHoldUpMs) {
            resetLinkSelection();
            return holdUp;
        }
        [&] {
            QCOMPARE(refused.status, status);
            QVERIFY(checked);
            QVERIFY(moduleRead);
            QVERIFY(samplesRead);
            QCOMPARE(samples, emulatorSamples(QString(), 1));
            QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("08")),
                     (QStringList{"08 01 00 00 F4 01", "08 01 00 00 F4 01", "08 01 00 00 F4 01", "08 01 F4 01 F4 01",
                                  "08 01 E8 03 EA 00"}));
        }();
        return std::nullopt;
    }
};

QTEST_MAIN(LinkCommandsTest)
#include "tst_link_commands.moc"
