// The document window against the emulator on a pseudo-terminal: a stored reflectogram loaded
// from the notebook, and the live control-mode document driven tick by tick (the tick is
// called, never waited for): its exchanges, the rolling blocks, the edge at sample 10, the
// gate, failures and the periodic recalibration.
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "documents/RGForm.h"
#include "documents/RGNotebookEntry.h"
#include "support/DocumentHosts.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "TdrBytes.h"

#include <Rq624Device.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

rq624emu::Scenario scenarioOf(const QString &text)
{
    std::string error;
    return rq624emu::parseScenario(text.toStdString(), error).value_or(rq624emu::Scenario::defaults());
}

// The live frame the emulator sends after a parameter command with this gain and pulse.
QByteArray emulatorLiveFrame(std::uint8_t gainCode, std::uint8_t pulseIndex)
{
    rq624emu::Device device(rq624emu::Scenario::defaults());
    device.answer(0x03, {gainCode, pulseIndex, 0, 0, 0, 0});
    const auto frame = device.liveFrame();
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

QByteArray plus80(QByteArray bytes)
{
    for (char &c : bytes)
        c = char(std::uint8_t(c) + 0x80);
    return bytes;
}

// What the main window hands a live document; the device link writes the same link state.
struct MainWindowStandIn : TestMainHost {
    MainWindowStandIn()
    {
        state = -1;
        LinkSetHooks(nullptr, nullptr, &state, nullptr);
    }
    ~MainWindowStandIn() { LinkSetHooks(nullptr, nullptr, nullptr, nullptr); }
    MainWindowStandIn(const MainWindowStandIn &) = delete;
    MainWindowStandIn &operator=(const MainWindowStandIn &) = delete;
};

// A live document at a range and factor, set up against the emulator.
std::unique_ptr<TRGDoc> liveDocument(MainWindowStandIn &main, int rangeExp, int kukCode)
{
    auto doc = std::make_unique<TRGDoc>();
    main.wire(*doc);
    doc->data().Header.RangeExp = std::uint8_t(rangeExp);
    doc->data().Header.KukCode = std::uint16_t(kukCode);
    doc->data().Header.Impedance = 50;
    doc->SetupLive();
    doc->data().Header.GainCode = 4;   // as the panels set it after the setup
    return doc;
}

// The request log split into ticks at each probe's parameter command with 0 dB.
QList<QStringList> ticksOf(const QStringList &blocks)
{
    QList<QStringList> ticks;
    for (const QString &block : blocks) {
        if (block.startsWith(QStringLiteral("03 00 ")) || ticks.isEmpty())
            ticks << QStringList{};
        ticks.last() << block;
    }
    return ticks;
}

} // namespace

class RGDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        LinkTimeout = 1000;
        LengthUnits = 0;
    }
    void cleanup()
    {
        resetLinkSelection();
    }

    // ---- device load -----------------------------------------------------------------------

    void loadStoredReflectogram()
    {
        const QString scenario = QStringLiteral("no-replaceable-module\nentry 5 2000 HARBOUR-LINE-17 edge=300 range=4 gain=6 pulse=2\n");
        LinkedEmulator emulator(scenario);
        QVERIFY(emulator.started());
        QVERIFY(LinkReadDeviceInfo());

        TRGDoc doc;
        doc.resize(900, 500);
        QVERIFY(LoadNotebookEntry(doc, 5, nullptr));
        doc.picture().save(testfiles::artifactsFolder() + QStringLiteral("/device-load.png"));
        const RGDocData &d = doc.data();
        QCOMPARE(d.FileName, QStringLiteral("Рефлектограмма - 5.tdr"));
        QCOMPARE(doc.windowTitle(), QStringLiteral("Рефлектограмма - 5.tdr - HARBOUR-LINE-17 *"));
        QCOMPARE(d.Header.name(), QStringLiteral("HARBOUR-LINE-17"));
        QCOMPARE(d.Header.NameLen, std::uint8_t(15));
        QCOMPARE(d.Header.RangeExp, std::uint8_t(4));
        QCOMPARE(d.Header.GainCode, std::uint8_t(6));
        QCOMPARE(d.Header.Pulse, std::uint16_t(2));
        QCOMPARE(d.Header.cableName(), QStringLiteral("RG58"));
        QCOMPARE(d.Header.KukCode, std::uint16_t(520));
        QCOMPARE(d.Header.Impedance, std::uint8_t(50));
        QCOMPARE(d.N, 1870);
        QCOMPARE(d.Header.Count, std::uint16_t(1870));
        QCOMPARE(d.Header.EdgeIndex, std::uint16_t(300));
        QCOMPARE(d.ViewFirst, 1);
        QCOMPARE(d.ViewLast, 1870);
        QVERIFY(d.Loaded && d.Modified && d.FromDevice && !d.Live);
        // The kept samples 130..1999, in the unsigned form, then the end mark.
        const rq624emu::Scenario model = scenarioOf(scenario);
        const auto &raw = model.entries.at(5).samples;
        const QByteArray sent(reinterpret_cast<const char *>(raw.data()), qsizetype(raw.size()));
        QCOMPARE(d.Samples, plus80(sent.mid(130)) + QByteArray(1, 0x7F));
        QCOMPARE(d.ViewSamples, plus80(sent.mid(130)));
        // The edge is at sample 170 of the document.
        QVERIFY(std::uint8_t(d.Samples[171]) - std::uint8_t(d.Samples[170]) > 5);
        QVERIFY(std::abs(std::uint8_t(d.Samples[169]) - std::uint8_t(d.Samples[168])) <= 5);
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("07")), (QStringList{"07 05", "07 05"}));
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("08")).size(), 4);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<int>("sampleRequests");
        QTest::newRow("no reflectogram in the entry") << "" << 5 << false << 0;
        QTest::newRow("one sample") << "entry 1 1 ONE edge=0" << 1 << false << 0;
        QTest::newRow("edge at N") << "entry 1 100 EDGE edge=100" << 1 << false << 0;
        QTest::newRow("more samples than a document holds") << "entry 1 40000 BIG edge=20" << 1 << false << 0;
        // Exchanges: 2 module records, 2 headers, then block 0 five times.
        QTest::newRow("a block that fails five times")
            << "entry 1 1234 PART\nfault 5 checksum\nfault 6 checksum\nfault 7 checksum\nfault 8 checksum\nfault 9 checksum"
            << 1 << true << 5;
    }
    void loadFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(int, entry);
        QFETCH(bool, filled);
        QFETCH(int, sampleRequests);
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\n") + scenario);
        QVERIFY(emulator.started());
        QVERIFY(LinkReadDeviceInfo());
        RecordedLinkHooks hooks;
        ScopedScriptedPrompter prompter;
        TRGDoc doc;
        QVERIFY(!LoadNotebookEntry(doc, entry, nullptr));
        QCOMPARE(doc.data().Loaded, filled);
        // The failure is told: a message and the status text name the entry.
        QCOMPARE(prompter->messages.size(), 1);
        QVERIFY(prompter->messages[0].text.startsWith(QStringLiteral("Рефлектограмма - %1: ").arg(entry)));
        QCOMPARE(hooks.window.current, prompter->messages[0].text);
        QCOMPARE(hooks.linkState, 4);
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("08")).size(), sampleRequests);
        if (filled) {
            // Filled where nothing arrived with zero bytes, which show as 0x80.
            QCOMPARE(doc.data().N, 1234);
            QCOMPARE(doc.data().Samples.mid(0, 1234), QByteArray(1234, char(0x80)));
        }
    }

    // A bad reply to either header read of a load is asked for again, as a sample block is;
    // five bad replies fail the load, and it says so.
    void headerReadsAreRetried_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("headerRequests");
        QTest::addColumn<bool>("loads");
        // Exchanges: 2 module records, then the first header read, then the second.
        QTest::newRow("first read, one bad reply") << "fault 3 checksum" << 3 << true;
        QTest::newRow("second read, one cut reply") << "fault 4 cut-body 20" << 3 << true;
        QTest::newRow("first read, four bad replies")
            << "fault 3 checksum\nfault 4 checksum\nfault 5 checksum\nfault 6 checksum" << 6 << true;
        QTest::newRow("first read, five bad replies")
            << "fault 3 checksum\nfault 4 checksum\nfault 5 checksum\nfault 6 checksum\nfault 7 checksum" << 5 << false;
    }
    void headerReadsAreRetried()
    {
        QFETCH(QString, faults);
        QFETCH(int, headerRequests);
        QFETCH(bool, loads);
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\nentry 2 1234 PIER\n") + faults + QLatin1Char('\n'));
        QVERIFY(emulator.started());
        QVERIFY(LinkReadDeviceInfo());
        RecordedLinkHooks hooks;
        ScopedScriptedPrompter prompter;
        TRGDoc doc;
        QCOMPARE(LoadNotebookEntry(doc, 2, nullptr), loads);
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("07")).size(), headerRequests);
        QCOMPARE(doc.data().Loaded, loads);
        QCOMPARE(prompter->messages.size(), loads ? 0 : 1);
        if (!loads) {
            QCOMPARE(prompter->messages[0].text,
                     QStringLiteral("Рефлектограмма - 2: Неверная контрольная сумма."));
            QCOMPARE(hooks.window.current, prompter->messages[0].text);
        }
    }

    // The entry's requests wait as long as the notebook's reading does (the device searches its
    // notebook for each); the time-out in force before is back afterwards, loaded or not.
    void entryRequestsTakeTheNotebookTimeOut_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("loads");
        QTest::newRow("late header") << "fault 3 late 2500" << true;
        QTest::newRow("late sample block") << "fault 5 late 2500" << true;
        QTest::newRow("failed load")
            << "fault 3 checksum\nfault 4 checksum\nfault 5 checksum\nfault 6 checksum\nfault 7 checksum" << false;
    }
    void entryRequestsTakeTheNotebookTimeOut()
    {
        QFETCH(QString, faults);
        QFETCH(bool, loads);
        LinkedEmulator emulator(QStringLiteral("no-replaceable-module\nentry 2 1234 PIER\n") + faults + QLatin1Char('\n'));
        QVERIFY(emulator.started());
        QVERIFY(LinkReadDeviceInfo());
        LinkTimeout = 1000;
        ScopedScriptedPrompter prompter;
        TRGDoc doc;
        QCOMPARE(LoadNotebookEntry(doc, 2, nullptr), loads);
        QCOMPARE(LinkTimeout, std::uint32_t(1000));
        if (loads)
            QCOMPARE(doc.data().Samples.left(1234).count(char(0x80)) < 1234, true);
    }

    // ---- markers saved and reopened --------------------------------------------------------

    // A marker typed as a distance and one placed with the mouse, saved and reopened, lie where
    // they were within half a stored step, (N - 1) / 2^(E - 8) samples, and the reading's
    // rounding down to a whole sample.
    void markersSurviveSaveAndReopen_data()
    {
        QTest::addColumn<bool>("fromDevice");
        QTest::addColumn<int>("samples");    // a file's N, or the device entry's sample count
        QTest::addColumn<int>("edge");       // the device entry's pulse edge
        QTest::addColumn<int>("rangeExp");
        QTest::addColumn<int>("scaleExp");   // a file's E, or the one the device load computes
        QTest::addColumn<int>("count");      // the document's N
        QTest::newRow("file, N - 1 = 2^(n+7)") << false << 1025 << 0 << 3 << 16 << 1025;
        QTest::newRow("file, 100 m of 1001 samples") << false << 1001 << 0 << 3 << 16 << 1001;
        QTest::newRow("file, 200 m of 2010 samples") << false << 2010 << 0 << 4 << 17 << 2010;
        QTest::newRow("file, shortest trace") << false << 120 << 0 << 0 << 13 << 120;
        QTest::newRow("file, steps finer than a sample") << false << 30001 << 0 << 8 << 24 << 30001;
        QTest::newRow("file, coarse steps") << false << 2001 << 0 << 2 << 12 << 2001;
        // The emulator's cable has the factor 1.52: E = trunc(log2(12.5 m x 2^n x 1.52 / 300) + 17)
        // = n + 13. N: the samples from a tenth of those after the edge (50 at most when the edge
        // comes earlier) before the edge on.
        QTest::newRow("device, 200 m") << true << 2000 << 300 << 4 << 17 << 1870;
        QTest::newRow("device, 12.5 m, edge near the start") << true << 1200 << 20 << 0 << 13 << 1200;
        QTest::newRow("device, 1600 m") << true << 6000 << 100 << 7 << 20 << 5950;
    }

    void markersSurviveSaveAndReopen()
    {
        QFETCH(bool, fromDevice);
        QFETCH(int, samples);
        QFETCH(int, edge);
        QFETCH(int, rangeExp);
        QFETCH(int, scaleExp);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.tdr"));
        MainWindowStandIn main;
        TRGDoc doc;
        doc.setAttribute(Qt::WA_DeleteOnClose, false);
        doc.resize(900, 500);
        main.wire(doc);
        std::unique_ptr<LinkedEmulator> emulator;
        if (fromDevice) {
            emulator = std::make_unique<LinkedEmulator>(
                QStringLiteral("no-replaceable-module\nentry 1 %1 LINE edge=%2 range=%3\n").arg(samples).arg(edge).arg(rangeExp));
            QVERIFY(emulator->started());
            QVERIFY(LoadNotebookEntry(doc, 1, nullptr));
        } else {
            QByteArray header = tdrbytes::header();
            tdrbytes::put8(header, 34, scaleExp);
            tdrbytes::put8(header, 80, rangeExp);
            testfiles::writeBytes(saved, tdrbytes::file(header, samples, tdrbytes::trace(samples)));
            QVERIFY(doc.Open(saved));
        }
        QCOMPARE(doc.data().N, count);
        QCOMPARE(int(doc.data().Header.ScaleExp), scaleExp);
        doc.show();
        QCoreApplication::processEvents();

        // Marker 1 typed at 30 % of the trace, marker 2 placed with the mouse at 80 % of the picture.
        TRGParams params;
        doc.GetParams(params);
        main.markers[0] = QString::number(0.3 * params.Length - doc.data().PrePulse, 'f', 2);
        doc.ApplyPanelValue(0);
        QWidget *image = doc.findChild<QWidget *>(QStringLiteral("DocImage"));
        const int x = image->width() * 8 / 10;
        doc.BeginSetMarker(1);
        QTest::mouseMove(image, QPoint(x, 60));
        QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(x, 60));
        const std::array<double, 2> placed = doc.data().MarkerPos;
        QVERIFY(placed[0] > 0.25 * (count - 1) && placed[1] > 0.7 * (count - 1));
        QVERIFY(doc.data().Modified);

        if (fromDevice) {
            ScopedScriptedPrompter prompts;
            prompt::FileResult result;
            result.accepted = true;
            result.files = {saved};
            result.filterIndex = 1;
            prompts->fileResults.push_back(result);
            QVERIFY(doc.SaveAs());
        } else {
            QVERIFY(doc.SaveToFile());
        }
        TRGDoc reopened;
        QVERIFY(reopened.Open(saved));
        reopened.GetParams(params);
        const double step = double(count - 1) / std::ldexp(1.0, scaleExp - 8);
        for (std::size_t k = 0; k < 2; ++k) {
            const double moved = reopened.data().MarkerPos[k] - placed[k];
            QVERIFY2(std::abs(moved) < step / 2 + 1.0,
                     qPrintable(QStringLiteral("marker %1 at %2 moved by %3 samples").arg(k + 1).arg(placed[k]).arg(moved)));
        }
    }

    // ---- the live document -----------------------------------------------------------------

    void setupLive()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        const RGDocData &d = doc->data();
        QVERIFY(d.Live && d.Loaded && !d.Modified);
        QCOMPARE(d.N, 135);
        QCOMPARE(d.ViewLast, 134);
        QCOMPARE(d.Header.name(), QStringLiteral("Direct Control"));
        QCOMPARE(d.FileName, QStringLiteral("DO-624 -> %1").arg(emulator.slavePath()));
        QCOMPARE(d.Header.Pulse, std::uint16_t(1));
        QCOMPARE(d.Header.Averages, std::uint8_t(1));
        QCOMPARE(d.Header.OldOffset, std::uint8_t(0xFF));
        QCOMPARE(d.Header.Flags, std::uint8_t(0x80));
        QCOMPARE(d.Samples.size(), 135 + 150);
        // Started: buttons, gate, timer, the link held open.
        QVERIFY(main.startPressed && !main.startEnabled());
        QVERIFY(!main.stopPressed);
        QVERIFY(doc->LiveRunning());
        QVERIFY(main.gate.isOpen());
        QCOMPARE(main.state, 3);
        QCOMPARE(LinkOpenCount, 2);
        QVERIFY(emulator.requests().isEmpty());
    }

    void exchangesOfOneTick()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        doc->data().Header.GainCode = 5;
        doc->Timer1Timer();
        QCOMPARE(commandBlocksOf(emulator.requests()),
                 (QStringList{"03 00 01 00 00 00 00", "04 00 00 F4 01", "04 F4 01 F4 01",
                              "03 05 01 00 00 00 00", "04 00 00 F4 01"}));
        QCOMPARE(main.state, 5);   // the parameter command's report

        // The edge of the emulator's frame (at 40) lands on sample 10.
        const RGDocData &d = doc->data();
        const QByteArray frame = plus80(emulatorLiveFrame(5, 1));
        QCOMPARE(d.Samples.left(d.N), frame.mid(30, d.N));
        QVERIFY(std::uint8_t(d.Samples[11]) - std::uint8_t(d.Samples[10]) > 5);
        QCOMPARE(d.Samples[9], d.Samples[10]);
        QCOMPARE(d.ViewSamples.left(d.N), d.Samples.left(d.N));
        QCOMPARE(main.markers[0].trimmed().isEmpty(), false);
    }

    void rollingBlocks_data()
    {
        QTest::addColumn<int>("rangeExp");
        QTest::addColumn<QList<QStringList>>("reads");
        QTest::newRow("N = 135") << 0 << QList<QStringList>{{"04 00 00 F4 01"}, {"04 00 00 F4 01"}};
        QTest::newRow("N = 2010")
            << 4
            << QList<QStringList>{{"04 00 00 F4 01", "04 F4 01 F4 01", "04 E8 03 F4 01", "04 DC 05 F4 01", "04 D0 07 A0 00"},
                                  {"04 D0 07 F4 01", "04 00 00 F4 01", "04 F4 01 F4 01", "04 E8 03 F4 01"},
                                  {"04 DC 05 F4 01", "04 D0 07 F4 01", "04 00 00 F4 01", "04 F4 01 F4 01"}};
    }
    void rollingBlocks()
    {
        QFETCH(int, rangeExp);
        QFETCH(QList<QStringList>, reads);
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, rangeExp, 500);
        for (qsizetype t = 0; t < reads.size(); ++t)
            doc->Timer1Timer();
        const QList<QStringList> ticks = ticksOf(commandBlocksOf(emulator.requests()));
        QCOMPARE(ticks.size(), reads.size());
        for (qsizetype t = 0; t < reads.size(); ++t) {
            // Each tick: probe parameters, two probe reads, parameters, then the frame's blocks.
            QCOMPARE(ticks[t].size(), 4 + reads[t].size());
            QCOMPARE(ticks[t].mid(4), reads[t]);
        }
        doc->resize(900, 500);
        doc->FormActivate();
        doc->picture().save(testfiles::artifactsFolder() + QStringLiteral("/live-range-%1.png").arg(rangeExp));
        // Rolled frames show the device's trace, not blanks where the probe was read.
        const RGDocData &d = doc->data();
        const QByteArray frame = plus80(emulatorLiveFrame(4, 1));
        QCOMPARE(d.Samples.left(d.N), frame.mid(30, d.N));
    }

    void largestRangeReadsWholeFrame()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 7, 2000);
        QCOMPARE(doc->data().N, 32010);
        doc->Timer1Timer();
        const QStringList reads = commandBlocksOf(emulator.requests(), QStringLiteral("04")).mid(2);
        QCOMPARE(reads.size(), 65);
        QCOMPARE(reads.last(), QStringLiteral("04 00 7D A0 00"));   // 160 bytes from 32000
        const QByteArray frame = plus80(emulatorLiveFrame(4, 1));
        QCOMPARE(doc->data().Samples.left(32010), frame.mid(30, 32010));
    }

    void failedBlockStopsTheExchange()
    {
        // Exchange 5 is the first block of the first tick.
        LinkedEmulator emulator(QStringLiteral("fault 5 checksum\n"));
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        QSignalSpy refresh(doc.get(), &TRGDoc::ownerRefreshRequested);
        doc->Timer1Timer();
        QCOMPARE(main.status, QStringLiteral("Ошибка обмена данных."));
        QCOMPARE(main.state, 4);
        QCOMPARE(refresh.count(), 1);
        QVERIFY(!doc->LiveRunning());
        QVERIFY(!main.startPressed && main.startEnabled());
        QVERIFY(main.stopPressed);
        QVERIFY(!main.bar.visible);
        QCOMPARE(LinkOpenCount, 1);   // the document let go of the link
        const qsizetype before = commandBlocksOf(emulator.requests()).size();
        doc->Timer1Timer();
        QCOMPARE(commandBlocksOf(emulator.requests()).size(), before);
        // The user starts again.
        doc->StartStopLive(1);
        doc->Timer1Timer();
        QCOMPARE(commandBlocksOf(emulator.requests()).mid(before).size(), 5);
        QCOMPARE(main.state, 5);
    }

    void gateKeepsExchangesAway()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        std::optional<ExchangePause> pause(std::in_place, main.gate);
        QCOMPARE(main.state, 0);
        QVERIFY(!main.bar.visible);
        doc->Timer1Timer();
        doc->Timer1Timer();
        QVERIFY(emulator.requests().isEmpty());
        pause.reset();
        QVERIFY(main.gate.isOpen());
        doc->Timer1Timer();
        QCOMPARE(emulator.requests().size(), 5);
        QCOMPARE(main.state, 5);   // the parameter command's report

        // Any document beside the control-mode document pauses the one gate: the exchange waits
        // until the last pause is given back.
        TRGDoc other;
        other.setHost(&main);
        other.setExchangeGate(main.gate);
        other.BeginSetMarker(0);
        {
            const ExchangePause menu(main.gate);
            other.CancelSetMarker();
            doc->Timer1Timer();
            QCOMPARE(emulator.requests().size(), 5);
        }
        QCOMPARE(main.state, 3);
        QVERIFY(main.bar.visible);
        doc->Timer1Timer();
        QCOMPARE(emulator.requests().size(), 10);

        // While stopped, an open gate brings no exchange and no live state.
        doc->StartStopLive(0);
        { const ExchangePause menu(main.gate); }
        QCOMPARE(main.state, 0);
        QVERIFY(!main.bar.visible);
        doc->Timer1Timer();
        QCOMPARE(emulator.requests().size(), 10);
    }

    void linkIsHeldOnce()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        QCOMPARE(LinkOpenCount, 2);
        doc->StartStopLive(1);
        doc->StartStopLive(1);
        QCOMPARE(LinkOpenCount, 2);
        doc->StartStopLive(0);
        QCOMPARE(LinkOpenCount, 1);
        doc->StartStopLive(0);
        QCOMPARE(LinkOpenCount, 1);
        doc->StartStopLive(1);
        QCOMPARE(LinkOpenCount, 2);
        doc.reset();   // a running document that is destroyed lets go of the link
        QCOMPARE(LinkOpenCount, 1);

        // Closing the window stops the acquisition and lets go of the link.
        auto closing = liveDocument(main, 0, 500);
        QCOMPARE(LinkOpenCount, 2);
        TCloseAction action = TCloseAction::caNone;
        closing->FormClose(action);
        QCOMPARE(action, TCloseAction::caFree);
        QVERIFY(!closing->LiveRunning());
        QCOMPARE(LinkOpenCount, 1);
    }

    void liveFrameIsFiltered()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 4, 500);
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("box 9"), 9));
        doc->Timer1Timer();
        const RGDocData &d = doc->data();
        const QByteArray filtered = ApplyFirFilter(BoxFirFilter(QStringLiteral("box 9"), 9), d.Samples.left(d.N), 127.0);
        QCOMPARE(d.ViewSamples.left(d.N), filtered);
        QVERIFY(d.ViewSamples.left(d.N) != d.Samples.left(d.N));
    }

    void recalibration_data()
    {
        QTest::addColumn<int>("debug");
        QTest::addColumn<int>("limit");
        QTest::newRow("every 3000 ticks of 200 ms") << 0 << 3000;
        QTest::newRow("every 600 ticks of 1000 ms in debug mode") << 1 << 600;
    }
    void recalibration()
    {
        QFETCH(int, debug);
        QFETCH(int, limit);
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        main.debug = debug != 0;
        auto doc = liveDocument(main, 0, 500);
        const ExchangePause pause(main.gate);   // the calibration counts on every tick, exchange or not
        doc->data().PrePulse = 3.5;
        for (int tick = 0; tick < limit; ++tick)
            doc->Timer1Timer();
        QVERIFY(commandBlocksOf(emulator.requests(), QStringLiteral("02")).isEmpty());
        if (debug)
            QCOMPARE(main.status, QStringLiteral("Total=%1, Current=%1.").arg(limit));
        doc->Timer1Timer();
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("02")), QStringList{"02"});
        QCOMPARE(main.panelApplied, 1);
        QCOMPARE(doc->data().PrePulse, 0.0);
        if (debug)
            QCOMPARE(main.status, QStringLiteral("Total=%1, Current=0.").arg(limit));
    }
};

QTEST_MAIN(RGDeviceTest)
#include "tst_rg_device.moc"
