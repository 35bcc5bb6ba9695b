/*
 * Checks whether the tests can drive an X server, and reads and drives window state by running the
 * X command-line tools. runTool starts a tool as a child process and gives back its standard
 * output only after a clean, zero exit within ten seconds. xprop and xdotool wrap it, turning
 * failure into an empty string or false. missing() first asks toolsMissing() about the platform
 * and the tools, then looks for a window manager's check window on the root. placeOnScreen parses
 * xwininfo's text, and windowManagerCaughtUp adds one desktop and waits until the count shows it.
 */
#include "support/XServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace xserver {

QString toolsMissing()
{
    // Only the xcb platform with DISPLAY set can reach an X server, so any other setup gets this
    // answer before any tool is looked for.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X server");
    for (const char *tool : {"xprop", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    return {};
}

QString missing()
{
    if (const QString lacking = toolsMissing(); !lacking.isEmpty())
        return lacking;
    // An EWMH window manager sets this property on the root window; xprop failing and the property
    // being absent both give an empty id list.
    if (windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})).isEmpty())
        return QStringLiteral("no window manager runs on the X server");
    return {};
}

std::optional<QString> runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that hangs past ten seconds, crashes or exits non-zero counts as failed, so callers
    // never parse partial output.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString xprop(const QStringList &arguments)
{
    return runTool(QStringLiteral("xprop"), arguments).value_or(QString());
}

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

std::optional<QRect> placeOnScreen(quint64 window)
{
    const std::optional<QString> info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(window)});
    if (!info)
        return std::nullopt;
    const auto number = [&info](const char *label) -> std::optional<int> {
        // Multiline mode lets ^ and $ match each line of xwininfo's output, and the label must
        // fill its whole line: "  Width: 640" gives 640.
        const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QLatin1String(label)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(*info);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    };
    const std::optional<int> left = number("Absolute upper-left X");
    const std::optional<int> top = number("Absolute upper-left Y");
    const std::optional<int> width = number("Width");
    const std::optional<int> height = number("Height");
    // If any of the four values is missing, no rectangle is returned.
    if (!left || !top || !width || !height)
        return std::nullopt;
    return QRect(*left, *top, *width, *height);
}

QList<quint64> windowIds(const QString &xpropLine)
{
    QList<quint64> ids;
    // Only text from the '#' on is scanned, so output without one, such as an empty string, gives
    // no ids; "...window id # 0x1a00003" gives 0x1a00003.
    const qsizetype hash = xpropLine.indexOf(u'#');
    if (hash < 0)
        return ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch &match : hex.globalMatch(xpropLine.mid(hash)))
        ids << match.captured().toULongLong(nullptr, 16);
    return ids;
}

QString hexId(quint64 window)
{
    // 255 gives "0xff", the form passed to xwininfo -id.
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

bool windowManagerCaughtUp()
{
    const auto desktops = [] {
        const QString text = xprop({QStringLiteral("-root"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")});
        const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("= (\\d+)")).match(text);
        // -1 when xprop failed or printed no count.
        return number.hasMatch() ? number.captured(1).toInt() : -1;
    };
    const int before = desktops();
    // A count below one means no desktop count is published, so there would be nothing to wait
    // for.
    if (before < 1 || !xdotool({QStringLiteral("set_num_desktops"), QString::number(before + 1)}))
        return false;
    // With 4 desktops before, this returns true once xprop reads 5, polling for up to ten seconds.
    return QTest::qWaitFor([&] { return desktops() == before + 1; }, 10000);
}

} // namespace xserver
