#include "device/LinkBorrow.h"

#include "device/LinkRQ624.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

// Beyond the reply time-out a command may still drain the rest of a refused reply.
constexpr qint64 DrainAllowanceMs = 3000;

struct Tenancy {
    QMutex mutex;
    QWaitCondition changed;
    QThread *keeper = nullptr;   // the thread the link was handed to
    QThread *home = nullptr;     // the thread it goes back to
    QThread *lentTo = nullptr;   // the borrower that has it now
    std::deque<QThread *> waiting;
    // Lives on the keeper's thread: a borrow wakes it there to lend while the keeper is idle.
    std::unique_ptr<QObject> keeperAgent;
};

Tenancy &tenancy()
{
    static Tenancy t;
    return t;
}

thread_local int borrowDepth = 0;
thread_local bool borrowDenied = false;
LinkWaitNotice waitNotice;

// On the keeper's thread, with the mutex held.
void lendToFirstWaiting(Tenancy &t)
{
    if (t.lentTo || t.waiting.empty())
        return;
    t.lentTo = t.waiting.front();
    t.waiting.pop_front();
    linkMovePortTo(t.lentTo);
    t.changed.wakeAll();
}

void waitForReturn(Tenancy &t)
{
    while (t.lentTo)
        t.changed.wait(&t.mutex);
}

// On the keeper's thread, from its event loop: it runs no command now.
void lendWhileIdle()
{
    Tenancy &t = tenancy();
    QMutexLocker lock(&t.mutex);
    if (t.keeper == QThread::currentThread() && borrowDepth == 0)
        lendToFirstWaiting(t);
}

void wakeKeeper(Tenancy &t)
{
    if (t.keeperAgent)
        QMetaObject::invokeMethod(t.keeperAgent.get(), &lendWhileIdle, Qt::QueuedConnection);
}

} // namespace

bool LinkHandOver(QThread *keeper)
{
    Tenancy &t = tenancy();
    QMutexLocker lock(&t.mutex);
    if (t.keeper)
        return t.keeper == keeper;
    t.home = QThread::currentThread();
    t.keeper = keeper;
    linkMovePortTo(keeper);
    t.keeperAgent = std::make_unique<QObject>();
    t.keeperAgent->moveToThread(keeper);
    return true;
}

void LinkHandBack()
{
    Tenancy &t = tenancy();
    QMutexLocker lock(&t.mutex);
    if (t.keeper != QThread::currentThread())
        return;
    waitForReturn(t);
    linkMovePortTo(t.home);
    t.keeperAgent.reset();
    t.keeper = nullptr;
    t.home = nullptr;
    // Those still waiting find the link serving them again.
    t.waiting.clear();
    t.changed.wakeAll();
}

QThread *LinkKeeper()
{
    Tenancy &t = tenancy();
    QMutexLocker lock(&t.mutex);
    return t.keeper;
}

LinkBorrow::LinkBorrow()
{
    if (borrowDepth++ > 0) {
        granted_ = !borrowDenied;
        return;
    }
    outermost_ = true;
    borrowDenied = false;
    Tenancy &t = tenancy();
    QThread *self = QThread::currentThread();
    QMutexLocker lock(&t.mutex);
    if (!t.keeper)
        return;
    if (t.keeper == self) {
        lendToFirstWaiting(t);
        waitForReturn(t);
        return;
    }
    borrowed_ = true;
    t.waiting.push_back(self);
    wakeKeeper(t);
    QElapsedTimer clock;
    clock.start();
    bool noticeShown = false;
    while (t.keeper && t.lentTo != self) {
        const qint64 limit = qint64(LinkTimeout.load()) + DrainAllowanceMs;
        if (!noticeShown && waitNotice && clock.elapsed() >= LinkWaitNoticeAfterMs) {
            noticeShown = true;
            lock.unlock();
            waitNotice(true);
            lock.relock();
            continue;
        }
        const qint64 until = noticeShown || !waitNotice ? limit : std::min<qint64>(limit, LinkWaitNoticeAfterMs);
        if (clock.elapsed() >= limit) {
            t.waiting.erase(std::remove(t.waiting.begin(), t.waiting.end(), self), t.waiting.end());
            granted_ = false;
            borrowDenied = true;
            break;
        }
        t.changed.wait(&t.mutex, QDeadlineTimer(std::max<qint64>(until - clock.elapsed(), 1)));
    }
    // Handed back meanwhile: the link serves this thread again without a loan.
    if (!t.keeper)
        borrowed_ = false;
    lock.unlock();
    if (noticeShown)
        waitNotice(false);
}

LinkBorrow::~LinkBorrow()
{
    --borrowDepth;
    if (!outermost_)
        return;
    borrowDenied = false;
    Tenancy &t = tenancy();
    QThread *self = QThread::currentThread();
    QMutexLocker lock(&t.mutex);
    if (borrowed_ && granted_ && t.lentTo == self) {
        linkMovePortTo(t.keeper);
        t.lentTo = nullptr;
        t.changed.wakeAll();
        if (!t.waiting.empty())
            wakeKeeper(t);
    } else if (t.keeper == self) {
        // The keeper lends as soon as its command is over.
        lendToFirstWaiting(t);
    }
}

void LinkSetWaitNotice(LinkWaitNotice notice)
{
    waitNotice = std::move(notice);
}

void linkShowWaiting(bool waiting)
{
    if (waitNotice)
        waitNotice(waiting);
}
