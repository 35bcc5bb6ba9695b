// The document window against the emulator on a pseudo-terminal: a stored reflectogram loaded
// from the notebook, and the live control-mode document driven tick by tick (the tick is
// called, never waited for): its exchanges, the rolling blocks, the edge at sample 10, the
// gate, failures and the periodic recalibration.
#include "support/OnDevice.h"
#include "support/CommandLog.h"
#include "support/EmulatorFixture.h"

#include "device/DeviceThread.h"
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
        LinkSetHooks(nullptr, nullptr, [this](int reported) { state = reported; });
    }
    ~MainWindowStandIn() { LinkSetHooks(nullptr, nullptr, nullptr); }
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
    main.startLive(*doc);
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
        onDevice([] { LinkKeepLengthUnits(0); });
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
        QVERIFY(onDevice(LinkReadDeviceInfo));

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
        QVERIFY(onDevice(LinkReadDeviceInfo));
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
        QVERIFY(onDevice(LinkReadDeviceInfo));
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
        QVERIFY(onDevice(LinkReadDeviceInfo));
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
    // However the document was made, markers saved and reopened come back within a sample of
    // where they were (two samples above N = 32769). A file's own exponent stays when it holds
    // them that well; otherwise the save restates them at the finest.
    void markersSurviveSaveAndReopen_data()
    {
        QTest::addColumn<QString>("way");      // "file", "device" or "control"
        QTest::addColumn<int>("samples");      // a file's N, or the device entry's sample count
        QTest::addColumn<int>("edge");         // the device entry's pulse edge
        QTest::addColumn<int>("rangeExp");
        QTest::addColumn<int>("kukCode");      // the live document's factor code
        QTest::addColumn<int>("scaleExp");     // a file's E
        QTest::addColumn<int>("count");        // the document's N
        QTest::addColumn<int>("savedExp");     // E in the saved file; -1: the file's own or the finest
        // Files as earlier programs wrote them: E = trunc(log2(Length x Kuk / 300) + 17).
        QTest::newRow("file, N 135") << "file" << 135 << 0 << 0 << 0 << 13 << 135 << -1;
        QTest::newRow("file, N 1182") << "file" << 1182 << 0 << 3 << 0 << 16 << 1182 << -1;
        QTest::newRow("file, N 8010") << "file" << 8010 << 0 << 6 << 0 << 19 << 8010 << -1;
        QTest::newRow("file, N 32010") << "file" << 32010 << 0 << 8 << 0 << 21 << 32010 << -1;
        QTest::newRow("file, N 65535") << "file" << 65535 << 0 << 9 << 0 << 22 << 65535 << -1;
        // 25 m as the control-mode panels stored it: a step of 16 samples cannot hold them.
        QTest::newRow("file, coarse steps: restated") << "file" << 1001 << 0 << 1 << 0 << 14 << 1001 << 23;
        QTest::newRow("file, a sample per step: kept") << "file" << 1025 << 0 << 3 << 0 << 18 << 1025 << 18;
        // N: the samples from a tenth of those after the edge (50 at most when the edge comes
        // earlier) before the edge on.
        QTest::newRow("device, N 2") << "device" << 2 << 0 << 0 << 0 << 0 << 2 << 23;
        QTest::newRow("device, N 135") << "device" << 135 << 0 << 0 << 0 << 0 << 135 << 23;
        QTest::newRow("device, N 1182") << "device" << 1182 << 0 << 3 << 0 << 0 << 1182 << 23;
        QTest::newRow("device, 200 m, edge inside") << "device" << 2000 << 300 << 4 << 0 << 0 << 1870 << 23;
        QTest::newRow("device, N 8010") << "device" << 8010 << 0 << 6 << 0 << 0 << 8010 << 23;
        QTest::newRow("device, N 32010") << "device" << 32010 << 0 << 8 << 0 << 0 << 32010 << 23;
        // The live count: trunc(2^n x 12.5 x (1000 + KukCode) / 150) + 10.
        QTest::newRow("control, N 135") << "control" << 0 << 0 << 0 << 500 << 0 << 135 << 23;
        QTest::newRow("control, N 1182") << "control" << 0 << 0 << 3 << 758 << 0 << 1182 << 23;
        QTest::newRow("control, N 8010") << "control" << 0 << 0 << 6 << 500 << 0 << 8010 << 23;
        QTest::newRow("control, N 32010") << "control" << 0 << 0 << 7 << 2000 << 0 << 32010 << 23;
    }

    void markersSurviveSaveAndReopen()
    {
        QFETCH(QString, way);
        QFETCH(int, samples);
        QFETCH(int, edge);
        QFETCH(int, rangeExp);
        QFETCH(int, kukCode);
        QFETCH(int, scaleExp);
        QFETCH(int, count);
        QFETCH(int, savedExp);
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.tdr"));
        MainWindowStandIn main;
        std::unique_ptr<TRGDoc> made;
        std::unique_ptr<LinkedEmulator> emulator;
        if (way == QStringLiteral("control")) {
            emulator = std::make_unique<LinkedEmulator>();
            QVERIFY(emulator->started());
            made = liveDocument(main, rangeExp, kukCode);
            main.live->startStop(false);   // no exchange while the markers are placed
            QCOMPARE(int(made->data().Header.ScaleExp), FineScaleExp);
        } else {
            made = std::make_unique<TRGDoc>();
            main.wire(*made);
            if (way == QStringLiteral("device")) {
                emulator = std::make_unique<LinkedEmulator>(QStringLiteral("no-replaceable-module\nentry 1 %1 LINE edge=%2 range=%3\n")
                                                                .arg(samples).arg(edge).arg(rangeExp));
                QVERIFY(emulator->started());
                QVERIFY(LoadNotebookEntry(*made, 1, nullptr));
                QCOMPARE(int(made->data().Header.ScaleExp), FineScaleExp);
            } else {
                QByteArray header = tdrbytes::header();
                tdrbytes::put8(header, 34, scaleExp);
                tdrbytes::put8(header, 80, rangeExp);
                testfiles::writeBytes(saved, tdrbytes::file(header, samples, tdrbytes::trace(samples)));
                QVERIFY(made->Open(saved));
            }
        }
        TRGDoc &doc = *made;
        doc.setAttribute(Qt::WA_DeleteOnClose, false);
        doc.resize(900, 500);
        QCOMPARE(doc.data().N, count);
        doc.show();
        QCoreApplication::processEvents();

        // Marker 1 typed at 30 % of the trace, marker 2 placed with the mouse at 80 % of the picture.
        TRGParams params;
        doc.GetParams(params);
        main.markers[0] = QString::number(0.3 * params.Length - doc.data().PrePulse, 'f', 4);
        doc.ApplyPanelValue(0);
        QWidget *image = doc.findChild<QWidget *>(QStringLiteral("DocImage"));
        const int x = image->width() * 8 / 10;
        doc.BeginSetMarker(1);
        QTest::mouseMove(image, QPoint(x, 60));
        QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(x, 60));
        const std::array<double, 2> placed = doc.data().MarkerPos;
        QVERIFY(placed[0] > 0.25 * (count - 1) && placed[1] > 0.7 * (count - 1));
        QVERIFY(doc.data().Modified || doc.data().Live);

        if (way == QStringLiteral("file")) {
            QVERIFY(doc.SaveToFile());
        } else {
            ScopedScriptedPrompter prompts;
            prompt::FileResult result;
            result.accepted = true;
            result.files = {saved};
            result.filterIndex = 1;
            prompts->fileResults.push_back(result);
            QVERIFY(doc.SaveAs());
        }
        TRGDoc reopened;
        QVERIFY(reopened.Open(saved));
        reopened.GetParams(params);
        QCOMPARE(reopened.data().N, count);
        if (savedExp >= 0)
            QCOMPARE(int(reopened.data().Header.ScaleExp), savedExp);
        else
            QVERIFY(reopened.data().Header.ScaleExp == scaleExp || reopened.data().Header.ScaleExp == FineScaleExp);
        const double tolerance = count <= 32769 ? 1.0 : 2.0;
        for (std::size_t k = 0; k < 2; ++k) {
            const double moved = reopened.data().MarkerPos[k] - placed[k];
            QVERIFY2(std::abs(moved) <= tolerance,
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
        QVERIFY(main.live->running());
        QVERIFY(main.gate.isOpen());
        QCOMPARE(main.state, 3);
        QCOMPARE(settledOpenCount(), 2);
        QVERIFY(emulator.requests().isEmpty());
    }

    // The caption follows the port that the settings chose, until a Save As names the document.
    void liveCaptionFollowsThePort()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        main.live->startStop(false);
        QVERIFY(doc->windowTitle().startsWith(QStringLiteral("DO-624 -> %1 - Direct Control").arg(emulator.slavePath())));
        onDevice([&] { LinkSelectPort(QStringLiteral("/dev/ttyUSB3"), 0); });
        doc->RefreshCaption();
        QCOMPARE(doc->data().FileName, QStringLiteral("DO-624 -> /dev/ttyUSB3"));
        QCOMPARE(doc->windowTitle(), QStringLiteral("DO-624 -> /dev/ttyUSB3 - Direct Control"));

        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("live.tdr"));
        ScopedScriptedPrompter prompts;
        prompt::FileResult result;
        result.accepted = true;
        result.files = {saved};
        result.filterIndex = 1;
        prompts->fileResults.push_back(result);
        QVERIFY(doc->SaveAs());
        onDevice([&] { LinkSelectPort(QStringLiteral("USB"), 0); });
        doc->RefreshCaption();
        QCOMPARE(doc->data().FileName, saved);
    }

    void exchangesOfOneTick()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        doc->data().Header.GainCode = 5;
        main.live->tick();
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
            main.live->tick();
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
        main.live->tick();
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
        main.live->tick();
        QCOMPARE(main.status, QStringLiteral("Ошибка обмена данных."));
        QCOMPARE(main.state, 4);
        QCOMPARE(refresh.count(), 1);
        QVERIFY(!main.live->running());
        QVERIFY(!main.startPressed && main.startEnabled());
        QVERIFY(main.stopPressed);
        QVERIFY(!main.bar.visible);
        QCOMPARE(settledOpenCount(), 1);   // the document let go of the link
        const qsizetype before = commandBlocksOf(emulator.requests()).size();
        main.live->tick();
        QCOMPARE(commandBlocksOf(emulator.requests()).size(), before);
        // The user starts again.
        main.live->startStop(true);
        main.live->tick();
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
        main.live->tick();
        main.live->tick();
        QVERIFY(emulator.requests().isEmpty());
        pause.reset();
        QVERIFY(main.gate.isOpen());
        main.live->tick();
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
            main.live->tick();
            QCOMPARE(emulator.requests().size(), 5);
        }
        QCOMPARE(main.state, 3);
        QVERIFY(main.bar.visible);
        main.live->tick();
        QCOMPARE(emulator.requests().size(), 10);

        // While stopped, an open gate brings no exchange and no live state.
        main.live->startStop(false);
        { const ExchangePause menu(main.gate); }
        QCOMPARE(main.state, 0);
        QVERIFY(!main.bar.visible);
        main.live->tick();
        QCOMPARE(emulator.requests().size(), 10);
    }

    void linkIsHeldOnce()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 0, 500);
        QCOMPARE(settledOpenCount(), 2);
        main.live->startStop(true);
        main.live->startStop(true);
        QCOMPARE(settledOpenCount(), 2);
        main.live->startStop(false);
        QCOMPARE(settledOpenCount(), 1);
        main.live->startStop(false);
        QCOMPARE(settledOpenCount(), 1);
        main.live->startStop(true);
        QCOMPARE(settledOpenCount(), 2);
        doc.reset();   // a running document that is destroyed lets go of the link
        QCOMPARE(settledOpenCount(), 1);

        // Closing the window stops the acquisition and lets go of the link.
        auto closing = liveDocument(main, 0, 500);
        QCOMPARE(settledOpenCount(), 2);
        TCloseAction action = TCloseAction::caNone;
        closing->FormClose(action);
        QCOMPARE(action, TCloseAction::caFree);
        QVERIFY(!main.live->running());
        QCOMPARE(settledOpenCount(), 1);
    }

    void liveFrameIsFiltered()
    {
        LinkedEmulator emulator;
        QVERIFY(emulator.started());
        MainWindowStandIn main;
        auto doc = liveDocument(main, 4, 500);
        doc->SetFilter(0, BoxFirFilter(QStringLiteral("box 9"), 9));
        main.live->tick();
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
            main.live->tick();
        QVERIFY(commandBlocksOf(emulator.requests(), QStringLiteral("02")).isEmpty());
        if (debug)
            QCOMPARE(main.status, QStringLiteral("Total=%1, Current=%1.").arg(limit));
        main.live->tick();
        QCOMPARE(commandBlocksOf(emulator.requests(), QStringLiteral("02")), QStringList{"02"});
        QCOMPARE(main.panelApplied, 1);
        QCOMPARE(doc->data().PrePulse, 0.0);
        if (debug)
            QCOMPARE(main.status, QStringLiteral("Total=%1, Current=0.").arg(limit));
    }

    // Notebook loads while the live loop recalibrates at every tick: the calibration and the
    // notebook each set their own reply time-out for their exchange, and the one in force
    // before is back between commands, in every round.
    void notebookLoadsBetweenRecalibrationsKeepTheTimeOut()
    {
        LinkedEmulator emulator(QStringLiteral("entry 5 600 HARBOUR-LINE-17 range=0 gain=6 pulse=2\n"));
        QVERIFY(emulator.started());
        QVERIFY(onDevice(LinkReadDeviceInfo));
        MainWindowStandIn main;
        main.period = 0;   // a calibration at every tick
        auto doc = liveDocument(main, 0, 500);
        QVERIFY(main.live->timer().isActive());
        const std::uint32_t timeout = LinkTimeout;
        for (int round = 0; round < 20; ++round) {
            TRGDoc loaded;
            QVERIFY(LoadNotebookEntry(loaded, 5, nullptr));
            DeviceThread::instance().settle();
            QCOMPARE(LinkTimeout.load(), timeout);
            QTest::qWait(250);   // a tick of the live loop, with its calibration
        }
        QVERIFY(commandBlocksOf(emulator.requests(), QStringLiteral("02")).size() > 5);
    }
};

QTEST_MAIN(RGDeviceTest)
#include "tst_rg_device.moc"
