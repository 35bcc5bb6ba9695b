#pragma once
// The hand-over channel "Halvoscope_pipe": a local socket in the user's runtime folder. The
// hand-over start serves one message on it; the running instance looks for it once a second
// and reads the message. Only the current user can reach the socket, and each side checks that
// the process at the other end runs as the same user.
#include <QByteArray>
#include <QString>
#include <optional>

inline constexpr const char *HandOverChannelName = "Halvoscope_pipe";

struct HandOverTimings {
    int connectMilliseconds = 60000;   // how long the hand-over start waits for the instance
    int holdMilliseconds = 3000;       // how long it keeps the channel open after writing
};

// The hand-over start's side: serves the message to the first process of this user that
// connects, keeps the channel open for the hold time (or until the reader has gone) and closes
// it. A socket file left behind by a start that died is removed and reused; a channel that
// another hand-over start serves right now is left alone. True when the message was written.
bool SendCommandLineToInstance(const QString &runtimeFolder, const QByteArray &message,
                               const HandOverTimings &timings = HandOverTimings());

// The running instance's side: when a hand-over start serves a message, reads it (at most
// HandOverMessageLimit bytes, up to its NUL or until the sender closes, within the wait) and
// returns it; nothing when no message is served or the sender is not this user.
std::optional<QByteArray> ReadHandOverMessage(const QString &runtimeFolder, int waitMilliseconds = 2000);
