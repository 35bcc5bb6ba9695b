// The window's thread through the user's journeys with the device: the main window shown as the
// program shows it, its link on the emulator's pseudo-terminal paced at the wire speed of 115200
// baud, each journey driven as a user drives it (menu commands, list picks, arrow clicks). A
// 20 ms timer of the window's thread notes how late its ticks come from the journey's first
// step to its end; the worst lateness is reported as a ratio of the live loop's 200 ms tick, and
// the goal is 0.25 at most (the window is never more than 50 ms late).
//   ControlModeStart        control mode started from its menu command, up to its first frame
//   LongestRangeAndGain     the longest range (1600 m) picked, five gain clicks during its frames,
//                           up to the first whole frame after the last click
//   ControlModeEndMidFrame  control mode ended from its menu command while a frame of 1600 m is
//                           being read, and the two ticks' time after
//   LengthWindow            the cable-length command, its window open for 8 s
//   LengthWindowOpening     the cable-length window opened from its menu command (the device's
//                           cable table read, the window shown) up to its first measurement,
//                           then closed with Esc; with and without control mode
//   NotebookListAndLoad     the notebook window lists the device's entries and one of 32010
//                           samples is loaded
//   DictionaryWindowOpening the cable dictionary window opened from its menu command: it reads
//                           the device's 200 pages and shows them; then closed with Esc
//   NotebookLoadSilent      an entry's load during which the device falls silent: the link's
//                           reply time-out and the failure's message
// Each journey begins with the main window on screen, painted and done with its start. The
// journeys run on the offscreen platform unless QT_QPA_PLATFORM says otherwise; on an X server
// (QT_QPA_PLATFORM=xcb under xvfb-run, with a window manager) they also count what waiting for
// the display costs, which the offscreen platform never does: a window that paints at once at
// every report of a burst is late there only.
#include "WindowLateness.h"

#include "shell/ControlModeWindow.h"
#include "support/CommandLog.h"
#include "support/ScriptedPrompter.h"
#include "support/ScrollArrows.h"
#include "support/UserInput.h"

#include "device/DeviceThread.h"
#include "device/DictCableForm.h"
#include "device/LinkRQ624.h"
#include "device/LinkRQ624Commands.h"
#include "device/MeasLengthForm.h"
#include "device/RGListForm.h"
#include "documents/RGLive.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr int LongestRange = 7;   // 1600 m
constexpr int GainClicks = 5;
constexpr int LengthWindowMs = 8000;
constexpr int FrameWaitMs = 30000;

const QString Paced = QStringLiteral("pace\nno-replaceable-module\ncable-echo 10 1010\n");
const QString Notebook = QStringLiteral("pace\nno-replaceable-module\nentry 1 600 ALPHA\nentry 2 32010 LONG-LINE\n");
// The device answers the list and the entry's headers, then falls silent for every try of the
// first sample block. Its requests count from the window's start: the two module records read
// then, the notebook's device check (three requests) and its list (three, the last saying it
// ends), the entry's two headers.
constexpr int SilentFrom = 16;
constexpr int SilentRequests = LinkSampleTries;

QString silentNotebook()
{
    QString scenario = Notebook;
    for (int exchange = SilentFrom; exchange < SilentFrom + SilentRequests; ++exchange)
        scenario += QStringLiteral("fault %1 silence\n").arg(exchange);
    return scenario;
}

// The live loop's memory reads among the requests from `from` on, as (address, length).
QList<std::pair<int, int>> memoryReadsSince(const PtyEmulator &emulator, qsizetype from)
{
    QList<std::pair<int, int>> reads;
    for (const QString &block : commandBlocksOf(emulator.requests().mid(from), QStringLiteral("04"))) {
        const QStringList bytes = block.split(u' ');
        if (bytes.size() == 5)
            reads.append({bytes[1].toInt(nullptr, 16) | bytes[2].toInt(nullptr, 16) << 8,
                          bytes[3].toInt(nullptr, 16) | bytes[4].toInt(nullptr, 16) << 8});
    }
    return reads;
}

// Waits until the live loop has read the last block of a frame at the live document's range
// among the requests from `from` on, and the window has shown that frame.
[[nodiscard]] bool frameShownSince(const PtyEmulator &emulator, qsizetype from, const TRGDoc &live)
{
    const int frameLength = liveFrameLength(live.data().N);
    const bool read = QTest::qWaitFor([&] {
        for (const auto &[address, length] : memoryReadsSince(emulator, from))
            if (address + length >= frameLength)
                return true;
        return false;
    }, FrameWaitMs);
    // The tick that read it reports the frame before it ends.
    DeviceThread::instance().settle();
    return read;
}

// The index of the first request with this command block, once it has gone out.
qsizetype requestSent(const PtyEmulator &emulator, const QString &block)
{
    qsizetype at = -1;
    if (!QTest::qWaitFor([&] { return (at = commandBlocksOf(emulator.requests()).indexOf(block)) >= 0; }, FrameWaitMs))
        return -1;
    return at;
}

// True while the live loop is inside a frame: its last request reads memory, a few of the
// frame's blocks have gone since the gain's parameter command before them, and a few are left.
bool midFrame(const PtyEmulator &emulator, const TRGDoc &live)
{
    constexpr int Margin = 3;
    const int frameBlocks = (liveFrameLength(live.data().N) + LiveBlockSize - 1) / LiveBlockSize;
    const QStringList blocks = commandBlocksOf(emulator.requests());
    const qsizetype params = blocks.lastIndexOf(QRegularExpression(QStringLiteral("^03 .*")));
    const qsizetype read = blocks.size() - 1 - params;
    return params >= 0 && read >= Margin && read <= frameBlocks - Margin;
}

// The main window as the user first meets it: on screen, painted, done with what its start does
// once it is on screen. Its first painting belongs to no journey.
[[nodiscard]] bool settled(const ShownMainWindow &shown)
{
    const bool ready = shown.form.windowHandle() && QTest::qWaitForWindowExposed(shown.form.windowHandle()) &&
                       QTest::qWaitFor([&shown] { return shown.form.StartupTold(); }, FrameWaitMs);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return ready;
}

// The user at the modal window of type T that a command opens: once it is on screen and
// `ready` holds for it, presses Esc in it.
template <class T>
class EscapeWhenReady
{
public:
    explicit EscapeWhenReady(std::function<bool(const T &)> ready) : ready_(std::move(ready))
    {
        timer_.setInterval(lateness::ProbeMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!window || !window->windowHandle() || !window->windowHandle()->isExposed() || !ready_(*window))
                return;
            timer_.stop();
            pressed_ = true;
            QTest::keyClick(window, Qt::Key_Escape);
        });
        timer_.start();
    }
    bool pressed() const { return pressed_; }

private:
    std::function<bool(const T &)> ready_;
    QTimer timer_;
    bool pressed_ = false;
};

// A journey: it starts the probe at its first step and stops it at its end, and returns what
// went wrong, or nothing when it went as the user expects.
using Journey = const char *(*)(lateness::Probe &probe);

// Runs the journey once per iteration, each from the usual control-mode settings, and leaves
// the link as it found it.
void runJourney(benchmark::State &state, Journey journey)
{
    lateness::Probe probe;
    for (auto _ : state) {
        resetControlModeSettings();
        const char *failure = journey(probe);
        resetLinkSelection();
        if (failure) {
            state.SkipWithError(failure);
            break;
        }
    }
    lateness::setCounters(state, probe);
}

const char *controlModeStart(lateness::Probe &probe)
{
    EmulatedMainWindow window(Paced);
    if (!window.emulator.started() || !settled(window.shown))
        return "the emulator did not start";
    const qsizetype from = window.emulator.requests().size();
    probe.start();
    TRGDoc *live = startFromTheMenu(window.shown);
    const bool framed = live && frameShownSince(window.emulator, from, *live);
    probe.stop();
    return framed ? nullptr : "no live frame arrived";
}

const char *longestRangeAndGain(lateness::Probe &probe)
{
    PacedControlMode paced(Paced);
    if (!paced.live || !frameShownSince(paced.emulator, 0, *paced.live))
        return "control mode did not start";
    probe.start();
    bool done = userinput::pickFromList(paced.shown.list("ComboBox2"), LongestRange);
    auto *gain = paced.shown.widget<QScrollBar>("UpDown1");
    // The clicks come while the frames of the new range are read, one every two ticks; each
    // starts the frame over.
    for (int click = 0; done && click < GainClicks; ++click) {
        QTest::qWait(400);
        clickScrollArrow(gain, QStyle::SC_ScrollBarSubLine);
    }
    // Up to the first frame read wholly at the last gain.
    const QString lastGain = QStringLiteral("03 %1 00 00 00 00 00").arg(GainClicks, 2, 10, QLatin1Char('0'));
    const qsizetype sent = done ? requestSent(paced.emulator, lastGain) : -1;
    done = sent >= 0 && frameShownSince(paced.emulator, sent, *paced.live);
    probe.stop();
    return done ? nullptr : "the range or the gain clicks did not bring a frame";
}

const char *controlModeEndMidFrame(lateness::Probe &probe)
{
    PacedControlMode paced(Paced);
    if (!paced.live)
        return "control mode did not start";
    // A whole frame at the longest range, then into the next one.
    const bool reading = frameShownSince(paced.emulator, 0, *paced.live) &&
                         userinput::pickFromList(paced.shown.list("ComboBox2"), LongestRange) &&
                         frameShownSince(paced.emulator, paced.emulator.requests().size(), *paced.live) &&
                         QTest::qWaitFor([&paced] { return midFrame(paced.emulator, *paced.live); }, FrameWaitMs);
    if (!reading)
        return "no frame of the longest range was being read";
    probe.start();
    const bool ended = chooseDeviceCommand(paced.shown, "N18") &&
                       QTest::qWaitFor([&paced] { return !paced.shown.part_().Live(); }, 5000);
    QTest::qWait(400);   // what the tick in progress reports after the end
    probe.stop();
    return ended ? nullptr : "control mode did not end";
}

const char *lengthWindow(lateness::Probe &probe)
{
    EmulatedMainWindow window(Paced);
    if (!window.emulator.started() || !settled(window.shown))
        return "the emulator did not start";
    const qsizetype before = window.emulator.requests().size();
    CableLengthCommandHooks hooks;
    hooks.fillParamPanel = [&window](int unit) { window.shown.part_().FillParamPanel(unit); };
    hooks.runWindow = [](TMeasLength &shown) {
        shown.show();
        QTest::qWait(LengthWindowMs);
    };
    probe.start();
    const bool ran = RunCableLengthCommand(&window.shown.form, hooks);
    probe.stop();
    // The dictionary's 200 pages, then the window's ticks.
    const bool measured = ran && window.emulator.requests().size() >= before + 200 + LengthWindowMs / 200;
    return measured ? nullptr : "the length window did not measure";
}

// The notebook window opened from its menu command, with the device's list in it.
QTreeWidget *listedNotebook(const ShownMainWindow &shown)
{
    if (!chooseDeviceCommand(shown, "N20") || !QTest::qWaitFor([&shown] { return shown.form.notebookWindow(); }, 5000))
        return nullptr;
    auto *list = part<QTreeWidget>(*shown.form.notebookWindow(), "RGListView");
    return QTest::qWaitFor([list] { return list->topLevelItemCount() == 2; }, FrameWaitMs) ? list : nullptr;
}

// The second entry chosen in the notebook's list and opened with its button.
void openSecondEntry(const ShownMainWindow &shown, QTreeWidget &list)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
    QTest::mouseClick(part<QPushButton>(*shown.form.notebookWindow(), "Button3"), Qt::LeftButton);
}

// The length window opened from its menu command on the shown main window: the user waits
// until it shows its first measurement's request on its way, then closes it with Esc.
const char *lengthWindowOpening(lateness::Probe &probe, const ShownMainWindow &shown, const PtyEmulator &emulator)
{
    if (!settled(shown))
        return "the main window did not show";
    const qsizetype before = emulator.requests().size();
    const auto measuring = [&emulator, before](const TMeasLength &window) {
        // The dictionary's pages read, then the window's first tick at the device.
        const QStringList blocks = commandBlocksOf(emulator.requests().mid(before));
        const qsizetype pages = blocks.filter(QRegularExpression(QStringLiteral("^05 "))).size();
        return window.LinkOpened() && pages == 200 && !blocks.isEmpty() && blocks.last().startsWith(QStringLiteral("04 "));
    };
    const EscapeWhenReady<TMeasLength> user(measuring);
    probe.start();
    const bool chosen = chooseDeviceCommand(shown, "N25");   // returns once the window closed
    probe.stop();
    return chosen && user.pressed() ? nullptr : "the length window did not open and measure";
}

const char *lengthWindowOpeningAlone(lateness::Probe &probe)
{
    EmulatedMainWindow window(Paced);
    if (!window.emulator.started())
        return "the emulator did not start";
    return lengthWindowOpening(probe, window.shown, window.emulator);
}

const char *lengthWindowOpeningInControlMode(lateness::Probe &probe)
{
    PacedControlMode paced(Paced);
    if (!paced.live || !frameShownSince(paced.emulator, 0, *paced.live))
        return "control mode did not start";
    return lengthWindowOpening(probe, paced.shown, paced.emulator);
}

const char *notebookListAndLoad(lateness::Probe &probe)
{
    EmulatedMainWindow window(Notebook);
    if (!window.emulator.started() || !settled(window.shown))
        return "the emulator did not start";
    probe.start();
    QTreeWidget *list = listedNotebook(window.shown);
    if (list)
        openSecondEntry(window.shown, *list);
    probe.stop();
    const TRGDoc *loaded = window.shown.form.GetActiveRGDoc();
    return loaded && loaded->data().Header.name() == QStringLiteral("LONG-LINE") ? nullptr : "the entry was not loaded";
}

const char *dictionaryWindowOpening(lateness::Probe &probe)
{
    EmulatedMainWindow window(Paced);
    if (!window.emulator.started() || !settled(window.shown))
        return "the emulator did not start";
    // The user closes the window with Esc once it shows the device's table.
    const EscapeWhenReady<TDictCable> user([](const TDictCable &dictionary) {
        const auto *rows = dictionary.findChild<QTreeWidget *>(QStringLiteral("CableListView"));
        return !DeviceThread::waiting() && rows && rows->topLevelItemCount() > 0 &&
               !rows->topLevelItem(0)->text(1).trimmed().isEmpty();
    });
    probe.start();
    const bool chosen = chooseDeviceCommand(window.shown, "N19");   // returns once the window closed
    probe.stop();
    const bool read = chosen && user.pressed() && commandBlocksOf(window.emulator.requests(), QStringLiteral("05")).size() == 200;
    return read ? nullptr : "the dictionary did not read the device";
}

const char *notebookLoadSilent(lateness::Probe &probe)
{
    const ScopedScriptedPrompter prompter;
    EmulatedMainWindow window(silentNotebook());
    QTreeWidget *list = window.emulator.started() ? listedNotebook(window.shown) : nullptr;
    if (!list)
        return "the notebook was not listed";
    probe.start();
    openSecondEntry(window.shown, *list);
    probe.stop();
    const QStringList silent = window.emulator.requests().filter(QStringLiteral("[fault silence]"));
    const bool silenced = silent.size() == SilentRequests && commandBlockOf(silent.first()).startsWith(QStringLiteral("08"));
    const bool failed = prompter->messages.size() == 1 && !window.shown.form.GetActiveRGDoc();
    return silenced && failed ? nullptr : "the load did not end in the device's silence";
}

class LatenessReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        lateness::describe(GetOutputStream(), runs);
    }
};

// A home of its own: the journeys' settings never touch the user's.
void useOwnHome(const QTemporaryDir &home)
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("HALVO_TOOLS"))
        qputenv("HALVO_TOOLS", HALVO_TOOLS_DIR);
    const QTemporaryDir home;
    useOwnHome(home);
    QApplication app(argc, argv);
    // No update check at the windows' start: the journeys ask no server.
    {
        SettingsStore settings;
        settings.writeInteger(QStringLiteral("UpdateSoftware"), 0);
        settings.writeInteger(QStringLiteral("UpdateFirmware"), 0);
    }
    // Message boxes are answered at once, as in the tests: none waits for a hand.
    const ScopedScriptedPrompter prompter;
    const auto dictionary = std::make_unique<TDictCable>();

    const std::pair<const char *, Journey> journeys[] = {
        {"ControlModeStart", controlModeStart},
        {"LongestRangeAndGain", longestRangeAndGain},
        {"ControlModeEndMidFrame", controlModeEndMidFrame},
        {"LengthWindow", lengthWindow},
        {"LengthWindowOpening", lengthWindowOpeningAlone},
        {"LengthWindowOpeningInControlMode", lengthWindowOpeningInControlMode},
        {"NotebookListAndLoad", notebookListAndLoad},
        {"DictionaryWindowOpening", dictionaryWindowOpening},
        {"NotebookLoadSilent", notebookLoadSilent},
    };
    for (const auto &[name, journey] : journeys)
        benchmark::RegisterBenchmark(name, runJourney, journey)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    LatenessReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
