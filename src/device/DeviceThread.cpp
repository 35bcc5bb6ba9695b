#include "device/DeviceThread.h"

#include "device/LinkRQ624.h"
#include "localisation/Localize.h"
#include "platform/QueuedCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <mutex>

namespace {
QPointer<DeviceThread> theDeviceThread;
int awaitDepth = 0;   // the window's thread's waits in progress
DeviceThread::WaitNotice waitNotice;
// How long a wait goes before the waiting window shows.
constexpr int WaitNoticeAfterMs = 500;

void showWaiting(bool waiting)
{
    if (waitNotice)
        waitNotice(waiting);
}
} // namespace

struct DeviceThread::Job {
    std::function<void()> run;
    bool waitsForCurrent = false;   // never runs inside another job
};

struct DeviceThread::Queue {
    std::mutex mutex;
    std::deque<Job> jobs;
};

DeviceThread &DeviceThread::instance()
{
    if (!theDeviceThread)
        theDeviceThread = new DeviceThread;   // owned by the application object
    return *theDeviceThread;
}

bool DeviceThread::waiting()
{
    return awaitDepth > 0;
}

void DeviceThread::setWaitNotice(WaitNotice notice)
{
    waitNotice = std::move(notice);
}

DeviceThread::DeviceThread()
    : QObject(QCoreApplication::instance()),
      queue_(std::make_unique<Queue>()),
      reports_(std::make_unique<QueuedCalls>()),
      agent_(std::make_unique<QObject>())
{
    thread_.setObjectName(QStringLiteral("Device"));
    agent_->moveToThread(&thread_);
    thread_.start();
    // What the link's commands report here joins the queue of the window's thread.
    QueuedCalls *reports = reports_.get();
    QMetaObject::invokeMethod(agent_.get(), [reports] { LinkRouteReports(reports); }, Qt::BlockingQueuedConnection);
}

DeviceThread::~DeviceThread()
{
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->jobs.clear();
    }
    // The port closes on the thread that opened it.
    QMetaObject::invokeMethod(agent_.get(), [] {
        LinkRouteReports(nullptr);
        LinkCloseAll();
    }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    agent_.reset();
}

void DeviceThread::post(std::function<void()> job, std::function<void()> then)
{
    enqueue(std::move(job), std::move(then), false);
}

void DeviceThread::enqueue(std::function<void()> job, std::function<void()> then, bool waitsForCurrent)
{
    // The job's texts come from the language in force where it was asked for.
    LanguageSnapshot language = onDeviceThread() ? ThreadLanguageSnapshot() : CurrentLanguageSnapshot();
    {
        const std::lock_guard lock(queue_->mutex);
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
        }, waitsForCurrent});
    }
    QMetaObject::invokeMethod(agent_.get(), [this] { runJobs(false); }, Qt::QueuedConnection);
}

void DeviceThread::report(std::function<void()> report)
{
    reports_->post(std::move(report));
}

void DeviceThread::await(const std::function<void()> &job)
{
    awaitJob(job, false);
}

void DeviceThread::settle()
{
    awaitJob([] {}, true);
}

void DeviceThread::awaitJob(const std::function<void()> &job, bool waitsForCurrent)
{
    if (onDeviceThread()) {
        job();
        return;
    }
    QEventLoop loop;
    bool done = false;
    bool noticeShown = false;
    ++awaitDepth;
    enqueue([&job] { job(); }, [&done, &loop] {
        done = true;
        loop.quit();
    }, waitsForCurrent);
    QTimer notice;
    notice.setSingleShot(true);
    QObject::connect(&notice, &QTimer::timeout, &loop, [&noticeShown] {
        noticeShown = true;
        showWaiting(true);
    });
    notice.start(WaitNoticeAfterMs);
    // An application asked to quit meanwhile still waits for the job: it ends within its time-outs.
    while (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    notice.stop();
    --awaitDepth;
    if (noticeShown)
        showWaiting(false);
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
            if (queue_->jobs.empty() || (nested && queue_->jobs.front().waitsForCurrent))
                return;
            job = std::move(queue_->jobs.front().run);
            queue_->jobs.pop_front();
        }
        job();
    }
}
