#pragma once
// The X server and its window manager as the tests read and drive them: the X tools (xprop,
// xdotool) run as the user's own would, so the window manager sees their input too.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace xserver {

// Why the X tools cannot be run on the test's X server (there is none, or a tool is not
// installed); empty when they can.
QString toolsMissing();
// Why a test that needs the X server with a window manager and these tools cannot run; empty
// when it can.
QString missing();

// Runs an X tool; its output, or nothing when it fails.
std::optional<QString> runTool(const QString &tool, const QStringList &arguments);
QString xprop(const QStringList &arguments);
// xdotool with the arguments; true when it succeeded.
bool xdotool(const QStringList &arguments);

// Where the X server has the window on the screen: the window's own area, which holds all that
// it paints, without a frame a window manager puts around it. Nothing when it cannot tell.
std::optional<QRect> placeOnScreen(quint64 window);

// The window ids an xprop line lists after its '#' ("NAME(WINDOW): window id # 0x1, 0x2").
QList<quint64> windowIds(const QString &xpropLine);
QString hexId(quint64 window);

// Returns once the window manager has handled every X event sent before: it handles them in
// the order the server delivers them, so when it has answered a request sent now (one desktop
// more), it has also handled a click made before.
bool windowManagerCaughtUp();

} // namespace xserver
