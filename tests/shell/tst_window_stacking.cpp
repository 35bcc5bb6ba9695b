// The real program under a window manager on an X server: how the manager stacks its windows
// when the user clicks them. Everything is read from the X server as the manager leaves it
// (xprop) and every click is a real X pointer event (xdotool), so the manager sees it too.
#include "documents/TdrBytes.h"
#include "support/TestFiles.h"
#include "support/XServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace xserver;

namespace {
constexpr int StartMilliseconds = 60000;   // a sanitizer build starts slowly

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
    if (const QString lacking = missing(); !lacking.isEmpty())
        QSKIP(qPrintable(lacking));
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
