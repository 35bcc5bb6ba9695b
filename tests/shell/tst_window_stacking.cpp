// The real program under a window manager on an X server: how the manager stacks its windows
// when the user clicks them. Everything is read from the X server as the manager leaves it
// (xprop) and every click is a real X pointer event (xdotool), so the manager sees it too.
#include "documents/TdrBytes.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
constexpr int StartMilliseconds = 60000;   // a sanitizer build starts slowly

// Runs an X tool; its output, or nothing when it fails.
std::optional<QString> runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString xprop(const QStringList &arguments) { return runTool(QStringLiteral("xprop"), arguments).value_or(QString()); }

// The window ids an xprop line lists after its '#' ("NAME(WINDOW): window id # 0x1, 0x2").
QList<quint64> windowIds(const QString &xpropLine)
{
    QList<quint64> ids;
    const qsizetype hash = xpropLine.indexOf(u'#');
    if (hash < 0)
        return ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch &match : hex.globalMatch(xpropLine.mid(hash)))
        ids << match.captured().toULongLong(nullptr, 16);
    return ids;
}

QString hexId(quint64 window) { return QStringLiteral("0x%1").arg(window, 0, 16); }

// The managed windows from the bottom of the stack to its top.
QList<quint64> stacking() { return windowIds(xprop({"-root", "_NET_CLIENT_LIST_STACKING"})); }

std::optional<quint64> activeWindow()
{
    const QList<quint64> ids = windowIds(xprop({"-root", "_NET_ACTIVE_WINDOW"}));
    return ids.isEmpty() ? std::nullopt : std::optional(ids.first());
}

// A managed window of the process: the window it is transient for (0 for none).
struct ClientWindow {
    quint64 id = 0;
    quint64 transientFor = 0;
};

QList<ClientWindow> windowsOfProcess(qint64 pid)
{
    QList<ClientWindow> windows;
    for (quint64 id : stacking()) {
        const QString text = xprop({"-id", hexId(id), "_NET_WM_PID", "WM_TRANSIENT_FOR"});
        const QRegularExpressionMatch ownPid =
            QRegularExpression(QStringLiteral("_NET_WM_PID\\(CARDINAL\\) = (\\d+)")).match(text);
        if (!ownPid.hasMatch() || ownPid.captured(1).toLongLong() != pid)
            continue;
        ClientWindow window{id, 0};
        for (const QString &line : text.split(u'\n'))
            if (line.startsWith(QLatin1String("WM_TRANSIENT_FOR")) && !windowIds(line).isEmpty())
                window.transientFor = windowIds(line).first();
        windows << window;
    }
    return windows;
}

// Clicks with the left button at a point of the window, given from its bottom right corner.
bool clickFromBottomRight(quint64 window, int fromRight, int fromBottom)
{
    const QString geometry =
        runTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::number(window)}).value_or(QString());
    QHash<QString, int> values;
    for (const QString &line : geometry.split(u'\n', Qt::SkipEmptyParts))
        if (const qsizetype eq = line.indexOf(u'='); eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).toInt());
    if (!values.contains(QStringLiteral("WIDTH")))
        return false;
    const int x = values[QStringLiteral("X")] + values[QStringLiteral("WIDTH")] - fromRight;
    const int y = values[QStringLiteral("Y")] + values[QStringLiteral("HEIGHT")] - fromBottom;
    return runTool(QStringLiteral("xdotool"),
                   {"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"})
        .has_value();
}

// Returns once the window manager has handled every X event sent before: it handles them in
// the order the server delivers them, so when it has answered a request sent now (one desktop
// more), it has also handled a click made before.
bool windowManagerCaughtUp()
{
    const auto desktops = [] {
        const QString text = xprop({"-root", "_NET_NUMBER_OF_DESKTOPS"});
        const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("= (\\d+)")).match(text);
        return number.hasMatch() ? number.captured(1).toInt() : -1;
    };
    const int before = desktops();
    if (before < 1 || !runTool(QStringLiteral("xdotool"), {"set_num_desktops", QString::number(before + 1)}))
        return false;
    return QTest::qWaitFor([&] { return desktops() == before + 1; }, 10000);
}

// Where a window stands in the stack, counted from the bottom; -1 when not managed.
qsizetype level(quint64 window) { return stacking().indexOf(window); }
} // namespace

class WindowStackingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listPanelStaysAboveItsWindow();

private:
    QTemporaryDir files_;
    QProcess program_;
};

void WindowStackingTest::init()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X server");
    for (const char *tool : {"xprop", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    if (windowIds(xprop({"-root", "_NET_SUPPORTING_WM_CHECK"})).isEmpty())
        QSKIP("no window manager runs on the X server");
    QVERIFY(files_.isValid());
}

void WindowStackingTest::cleanup()
{
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(10000);
    }
}

// Started by the file manager with a file, the program shows the list panel with its row; a
// click into the main window's empty frame area activates the main window, and the panel, a
// tool window of the main window, stays above it.
void WindowStackingTest::listPanelStaysAboveItsWindow()
{
    const QString path = files_.filePath(QStringLiteral("started.tdr"));
    testfiles::writeBytes(path, tdrbytes::file(tdrbytes::header("started"), 1001, tdrbytes::trace(1001)));
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(qEnvironmentVariable("HALVO_BIN") + QStringLiteral("/halvoscope"), {QStringLiteral("-a"), path});
    QVERIFY(program_.waitForStarted());

    // Both windows managed: the main window, and the panel transient for it.
    quint64 frame = 0;
    quint64 panel = 0;
    const auto findWindows = [&] {
        frame = panel = 0;
        const QList<ClientWindow> windows = windowsOfProcess(program_.processId());
        for (const ClientWindow &window : windows)
            if (window.transientFor == 0)
                frame = window.id;
        for (const ClientWindow &window : windows)
            if (frame != 0 && window.transientFor == frame)
                panel = window.id;
        return frame != 0 && panel != 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findWindows(), StartMilliseconds);
    QTRY_VERIFY_WITH_TIMEOUT(level(panel) > level(frame), 10000);

    // A click into the empty frame area below the panel, the main window being active already.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), std::optional(frame), 10000);
    QVERIFY(clickFromBottomRight(frame, 60, 80));
    QVERIFY(windowManagerCaughtUp());
    QVERIFY2(level(panel) > level(frame), "the list panel went behind the active main window");

    // The same click after one into the panel's list, which made the panel the active window.
    QVERIFY(clickFromBottomRight(panel, 40, 40));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), std::optional(panel), 10000);
    QVERIFY(clickFromBottomRight(frame, 60, 80));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), std::optional(frame), 10000);
    QVERIFY(windowManagerCaughtUp());
    QVERIFY2(level(panel) > level(frame), "the list panel went behind the main window it activated");
}

QTEST_GUILESS_MAIN(WindowStackingTest)
#include "tst_window_stacking.moc"
