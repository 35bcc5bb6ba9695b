#pragma once
// The hand-over channel "Halvoscope_pipe": a local socket in the instance folder. The
// hand-over start serves one message on it; the running instance looks for it once a second,
// reads the message and answers once it is whole. Only the current user can reach the socket,
// and each side checks that the process at the other end runs as the same user.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;

inline constexpr const char *HandOverChannelName = "Halvoscope_pipe";
// The running instance's answer to a whole message: its names are taken.
inline constexpr char HandOverAcknowledgement = '\x06';

struct HandOverTimings {
    // How long the hand-over start waits for its turn (other starts serving before it) and
    // for the instance to connect, in all.
    int connectMilliseconds = 60000;
    // How long it waits for the answer after writing: the instance answers from its event
    // loop, which a document opening or a busy machine can hold up for a while.
    int holdMilliseconds = 10000;
};

// The hand-over start's side: waits for the channel while other starts serve it, serves the
// message to the first process of this user that connects, waits for its answer and closes the
// channel. A socket file left behind by a start that died is removed and reused. True when the
// running instance acknowledged the message.
bool SendCommandLineToInstance(const QString &runtimeFolder, const QByteArray &message,
                               const HandOverTimings &timings = HandOverTimings());

// The running instance's side. Each poll connects when a hand-over start serves a message and
// no message is being read; the message (at most HandOverMessageLimit bytes, up to its NUL or
// until the sender closes) is read as the socket signals it, never by waiting on the thread, so
// a sender that stops half-way holds up nothing, and its message still arrives when it goes on.
class HandOverReceiver : public QObject
{
    Q_OBJECT
public:
    explicit HandOverReceiver(const QString &runtimeFolder, QObject *parent = nullptr);
    ~HandOverReceiver() override;

    void poll();

Q_SIGNALS:
    // A message from a sender of this user: whole and acknowledged, or all that came before
    // the sender closed.
    void received(const QByteArray &message);

private:
    void checkSender();
    void readMessage();
    void finish(bool deliver);

    QString path_;
    QLocalSocket *socket_ = nullptr;   // the message being read, a child of the receiver
    bool checked_ = false;             // its sender is known to be this user
    QByteArray message_;
    QDeadlineTimer idle_;              // a sender silent this long is given up
    // Soon after a message the next start may be serving already: polls until the next tick.
    QTimer quickPoll_;
    int quickPolls_ = 0;
};
