#pragma once
// The device link serves one thread at a time. The device's thread (DeviceThread.h) is handed
// the link when it starts and keeps it until the program ends; every device command of the
// program runs there. Any other thread that calls a command directly (tests, tools) borrows the
// link: it waits until the keeper has finished the command in progress (the keeper lends between
// its commands, and at once while it is idle), uses the link, and gives it back. A request and its
// reply therefore never have another thread's request between them. QSerialPort belongs to a
// thread, so the open port moves with the link each time.
#include <cstdint>
#include <functional>

class QThread;

// On the thread the link serves: hands it to `keeper` until that thread calls LinkHandBack().
// A link already handed to another thread stays where it is (false).
bool LinkHandOver(QThread *keeper);
// On the keeper's thread: waits for a loan to come back, then returns the link to the thread
// that handed it over.
void LinkHandBack();
// The thread the link has been handed to; none while it serves the window's thread.
QThread *LinkKeeper();

// The link for the calling thread, for the object's lifetime. Each command of the link takes
// one for its whole exchange; nested ones add nothing. On a thread other than the keeper's it
// borrows the link, waiting at most as long as the reply time-out in force (plus the drain of a
// refused reply), with the waiting notice shown after half a second. On the keeper's thread it
// first lends the link to those waiting and waits for it to come back. With no keeper it does
// nothing.
class LinkBorrow
{
public:
    LinkBorrow();
    ~LinkBorrow();
    LinkBorrow(const LinkBorrow &) = delete;
    LinkBorrow &operator=(const LinkBorrow &) = delete;

    // False when the keeper did not lend the link in time: the command fails as if the device
    // had not answered, and touches nothing.
    bool granted() const { return granted_; }

private:
    bool outermost_ = false;
    bool borrowed_ = false;
    bool granted_ = true;
};

// Shows (true) or hides the waiting notice, on the borrowing thread. The window side installs it.
using LinkWaitNotice = std::function<void(bool waiting)>;
void LinkSetWaitNotice(LinkWaitNotice notice);
// Shows or hides the notice when one is installed: for other waits on the link's keeper.
void linkShowWaiting(bool waiting);
// How long a wait for the link goes before the notice shows.
inline constexpr int LinkWaitNoticeAfterMs = 500;
