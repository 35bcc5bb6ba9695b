#include "device/DeviceThread.h"

#include "device/LinkRQ624.h"
#include "device/ModalWait.h"
#include "localisation/Localize.h"
#include "platform/QueuedCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace {
QPointer<DeviceThread> theDeviceThread;
std::atomic<bool> theDeviceThreadEnded{false};
} // namespace

struct DeviceThread::Job {
    std::function<void()> run;
    Place place = Place::Anywhere;
};

struct DeviceThread::Queue {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool closed = false;   // the thread ends: nothing more is taken
};

namespace {
// Ends the device thread as the application object begins to end, while events still reach
// the threads: once that object is half gone, Qt delivers nothing, and the job that closes the
// port on the device thread would never run.
void endDeviceThread()
{
    delete theDeviceThread.data();
}
} // namespace

DeviceThread &DeviceThread::instance()
{
    if (theDeviceThreadEnded) {
        static DeviceThread ended(true);
        return ended;
    }
    // Owned by the application object; it names itself the program's before its thread starts.
    if (!theDeviceThread) {
        new DeviceThread;
        qAddPostRoutine(endDeviceThread);
    }
    return *theDeviceThread;
}

bool DeviceThread::waiting()
{
    return ModalWait::inProgress();
}

void DeviceThread::setWaitScreen(DeviceWaitScreen *screen)
{
    ModalWait::setScreen(screen);
}

DeviceThread::DeviceThread(bool ended)
    : QObject(ended ? nullptr : QCoreApplication::instance()),
      queue_(std::make_unique<Queue>()),
      reports_(std::make_unique<QueuedCalls>()),
      ended_(ended)
{
    if (ended) {
        queue_->closed = true;
        return;
    }
    theDeviceThread = this;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    worker_ = std::thread([this, &started] { run(started); });
    running.wait();
}

void DeviceThread::run(std::promise<void> &started)
{
    ::pthread_setname_np(::pthread_self(), "Device");
    thread_ = QThread::currentThread();   // Qt adopts the thread here
    thread_->setObjectName(QStringLiteral("Device"));
    QEventLoop loop;
    agent_ = std::make_unique<QObject>();
    // What the link's commands report here joins the queue of the window's thread.
    LinkRouteReports(reports_.get());
    started.set_value();
    loop.exec();
    agent_.reset();
}

DeviceThread::~DeviceThread()
{
    if (ended_)
        return;
    // The job in progress stops waiting for the device; those not yet started never will.
    LinkAbandon();
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        queue_->jobs.clear();
    }
    // The port closes on the thread that opened it; then the thread's loop ends.
    QMetaObject::invokeMethod(agent_.get(), [] {
        LinkRouteReports(nullptr);
        LinkCloseAll();
    }, Qt::BlockingQueuedConnection);
    thread_->quit();
    worker_.join();
    theDeviceThreadEnded = true;
}

void DeviceThread::post(std::function<void()> job, std::function<void()> then, Place place)
{
    enqueue(std::move(job), std::move(then), place);
}

void DeviceThread::enqueue(std::function<void()> job, std::function<void()> then, Place place)
{
    if (ended_)
        return;
    // The job's texts come from the language in force where it was asked for.
    LanguageSnapshot language = onDeviceThread() ? ThreadLanguageSnapshot() : CurrentLanguageSnapshot();
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->closed)
            return;
        queue_->jobs.push_back({[this, job = std::move(job), then = std::move(then), language = std::move(language)]() mutable {
            {
                const LanguageForThread texts(language);
                job();
            }
            if (!then)
                return;
            // The continuation sees the job's outcome, as if the command had run on its thread.
            reports_->post([status = LinkStatus, then = std::move(then)] {
                LinkStatus = status;
                then();
            });
        }, place});
    }
    // The wake-up captures nothing: Qt hands it to the device thread in a way a thread sanitizer
    // does not see, and the program's device thread was named before that thread began.
    QMetaObject::invokeMethod(agent_.get(), [] {
        if (theDeviceThread)
            theDeviceThread->runJobs(false);
    }, Qt::QueuedConnection);
}

void DeviceThread::report(std::function<void()> report)
{
    if (!ended_)
        reports_->post(std::move(report));
}

void DeviceThread::settle()
{
    await([] {}, Place::BetweenJobs);
}

int DeviceThread::await(const std::function<void()> &job, Place place)
{
    if (ended_) {
        LinkStatus = LinkPortError;   // no device any more
        return LinkStatus;
    }
    if (onDeviceThread()) {
        job();
        return LinkStatus;
    }
    bool done = false;
    int outcome = 0;
    bool noticeShown = false;
    QTimer notice;
    notice.setSingleShot(true);
    QObject::connect(&notice, &QTimer::timeout, [&noticeShown] {
        noticeShown = true;
        ModalWait::showNotice(true);
    });
    const ModalWait wait;
    // The notice goes when the job's continuation runs, even where that happens inside a dialog
    // that a report opened meanwhile and this function returns only once the dialog closes.
    // The wait itself lasts until it returns: whatever runs before then still finds the program
    // waiting and starts no device work of its own. The queue keeps its own copy of the job, so
    // the device thread never reads this thread's stack for it.
    enqueue(job, [&] {
        outcome = LinkStatus;
        done = true;
        notice.stop();
        if (noticeShown)
            ModalWait::showNotice(false);
        noticeShown = false;
    }, place);
    notice.start(NoticeAfterMs);
    wait.until([&done] { return done; });
    // Continuations of later jobs may have run since, each with its own outcome.
    LinkStatus = outcome;
    return outcome;
}

void DeviceThread::runQueued()
{
    runJobs(true);
}

void DeviceThread::runJobs(bool nested)
{
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard lock(queue_->mutex);
            if (queue_->jobs.empty() || (nested && queue_->jobs.front().place == Place::BetweenJobs))
                return;
            job = std::move(queue_->jobs.front().run);
            queue_->jobs.pop_front();
        }
        job();
    }
}
