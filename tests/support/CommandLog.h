#pragma once
// Reading the emulator's request log as the command blocks the host sent, and recording what
// the device commands report to the main window (status texts, progress bar, link state).
#include "device/LinkRQ624.h"

#include <QList>
#include <QString>
#include <QStringList>

// "7: 55 01 03 00 07 04 01  [fault checksum]" -> "07 04" (the command byte and its data).
inline QString commandBlockOf(const QString &logLine)
{
    QString packet = logLine.section(QStringLiteral(": "), 1);
    packet = packet.section(QStringLiteral("  ["), 0, 0).trimmed();
    const QStringList bytes = packet.split(u' ', Qt::SkipEmptyParts);
    if (bytes.size() < 6)
        return QString();
    return bytes.mid(4, bytes.size() - 5).join(u' ');
}

inline QStringList commandBlocksOf(const QStringList &log)
{
    QStringList blocks;
    for (const QString &line : log) {
        if (!line.startsWith(QStringLiteral("--")))
            blocks << commandBlockOf(line);
    }
    return blocks;
}

// The blocks whose command byte is `command` (two hex digits).
inline QStringList commandBlocksOf(const QStringList &log, const QString &command)
{
    QStringList blocks;
    for (const QString &block : commandBlocksOf(log)) {
        if (block.startsWith(command))
            blocks << block;
    }
    return blocks;
}

// The stand-in USB bus's log: the number of the device each request with this command went to
// (the device opened last before it), in order.
inline QList<int> devicesOfCommand(const QStringList &log, const QString &command)
{
    QList<int> devices;
    int openDevice = -1;
    for (const QString &line : log) {
        if (line.startsWith(QStringLiteral("open ")))
            openDevice = line.mid(5).toInt();
        else if (line.contains(QStringLiteral(": 55 ")) && commandBlockOf(line).startsWith(command))
            devices << openDevice;
    }
    return devices;
}

struct RecordingStatusWindow : LinkStatusWindow {
    QString current;
    QStringList shown;
    QString text() const override { return current; }
    void setText(const QString &text) override
    {
        current = text;
        shown << text;
    }
};

struct RecordingProgressBar : LinkProgressBar {
    int minimum = 0;
    int maximum = 0;
    QList<int> positions;
    bool visible = false;
    int shows = 0;
    void setRange(int low, int high) override
    {
        minimum = low;
        maximum = high;
    }
    void setPosition(int position) override { positions << position; }
    void setVisible(bool show) override
    {
        visible = show;
        shows += show ? 1 : 0;
    }
};

// Hands the link recording hooks for the lifetime of the object.
struct RecordedLinkHooks {
    RecordingStatusWindow window;
    RecordingProgressBar bar;
    int linkState = -1;
    RecordedLinkHooks() { LinkSetHooks(&window, &bar, [this](int state) { linkState = state; }); }
    ~RecordedLinkHooks() { LinkSetHooks(nullptr, nullptr, nullptr); }
    RecordedLinkHooks(const RecordedLinkHooks &) = delete;
    RecordedLinkHooks &operator=(const RecordedLinkHooks &) = delete;
};
