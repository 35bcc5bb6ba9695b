#pragma once
// Calls made on any thread that must run, in the order they were made, on the thread of the
// object that receives them: what the device's thread reports to the window's thread. The
// receiving thread runs them from its event loop, or at once with runPending().
#include <QMutex>
#include <QObject>

#include <deque>
#include <functional>

class QueuedCalls : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread: the call runs later on this object's thread.
    void post(std::function<void()> call);
    // This object's thread: runs every call posted so far, in order. A call may post more, or
    // run an event loop of its own (a dialog, a wait), which runs the calls after it meanwhile:
    // each call runs once, and none waits for an earlier one to return.
    void runPending();

private:
    void scheduleLocked();

    QMutex mutex_;
    std::deque<std::function<void()>> calls_;
    bool scheduled_ = false;
};
