#pragma once
// The device's thread: the one thread that exchanges with the reflectometer. Every device
// command of the program (the live loop's ticks, the notebook, the cable dictionary, the length
// measurement, device information, the settings dialog's check, the firmware check's module
// reads) runs here as a job, one after another, so no two exchanges ever interleave and the
// link's settings (port, reply time-out) change only between two jobs. The window's thread
// never reads the port and never blocks on the link.
//
// What a job reports (status texts, progress, link state, results) reaches the window's thread
// in the order it was made, through one queue; a job's continuation runs there after its last
// report, with the job's link outcome (LinkStatus) in force, so a failure ends in the same
// message as when the command ran on the window's thread.
//
// Waiting for a result. Where the user must wait (a notebook load, the dictionary's reading,
// device information), `await` keeps the window's event loop running: the windows paint, timers
// fire, the hand-over from a second start is read, the device's reports arrive. The program
// behaves as behind a modal waiting window (the window side installs a `DeviceWaitScreen`):
// clicks and keys on the windows that were there when the wait began do nothing, then or later;
// a close or a quit asked meanwhile is carried out once the wait ends. The waiting window shows
// after half a second. While such a wait runs, `waiting()` is true: the timers that would start
// device work of their own (the live loop's tick, the length window's tick, the opening of
// handed-over files) skip, and an `await` started meanwhile runs its job after the one in
// progress, never inside it. A wait hands back its own job's outcome.
#include <QObject>
#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <thread>

class QueuedCalls;

// The window side of a wait: shuts out input, keeps closes and quits for the wait's end and shows
// the waiting notice. Window's thread only.
class DeviceWaitScreen
{
public:
    virtual ~DeviceWaitScreen() = default;
    // A wait begins; the token ends it. Waits nest, and may end in another order.
    virtual int beginWait() = 0;
    virtual void endWait(int token) = 0;
    // The notice of a wait that has gone on for a while (true), and its end (false).
    virtual void showNotice(bool shown) = 0;
};

class DeviceThread : public QObject
{
    Q_OBJECT
public:
    // The program's device thread, started on first use (on the window's thread, once the
    // application object exists); it ends as the application object ends, after the job in
    // progress, with the port closed.
    static DeviceThread &instance();
    // Window's thread: true while an `await` is in progress, or another wait that behaves as one
    // (ModalWait.h).
    static bool waiting();
    // Window's thread: what waits show and shut out from now on (none: the event loop just runs).
    // The screen outlives its installation or uninstalls itself.
    static void setWaitScreen(DeviceWaitScreen *screen);
    // How long a wait goes before its notice shows.
    static constexpr int NoticeAfterMs = 500;

    ~DeviceThread() override;

    // Any thread: queues the job; `then` runs on the window's thread after all the job reported.
    void post(std::function<void()> job, std::function<void()> then = {});
    // Window's thread: runs the job here and waits for it as described above. Called on the
    // device thread (a job that runs another), it runs the job at once. Returns the job's link
    // outcome, which is also the LinkStatus in force afterwards.
    int await(const std::function<void()> &job);
    // Any thread: runs `report` on the window's thread, in order with everything the device's
    // jobs report.
    void report(std::function<void()> report);

    // Window's thread: waits until every job asked for so far has ended and reported, as
    // `await` waits (for tests and for the live loop's tick run to its end).
    void settle();

    // Device thread, inside a job: runs the jobs queued since, in order (the live loop after
    // each exchange of its tick, so a panel change or a command goes out at once), up to the
    // first `settle`, which waits for the job in progress.
    void runQueued();
    bool onDeviceThread() const { return QThread::currentThread() == thread_; }
    QThread &thread() { return *thread_; }

private:
    DeviceThread();
    struct Queue;
    struct Job;
    void enqueue(std::function<void()> job, std::function<void()> then, bool waitsForCurrent);
    int awaitJob(const std::function<void()> &job, bool waitsForCurrent);
    // Runs queued jobs; nested (inside a job) it stops at one that waits for the current job.
    void runJobs(bool nested);
    // The device thread's life: its event loop, until the destructor ends it.
    void run(std::promise<void> &started);

    std::unique_ptr<Queue> queue_;
    std::unique_ptr<QueuedCalls> reports_;   // on the window's thread
    // A thread of our own, joined as the object ends, with Qt's event loop in it: once the
    // destructor returns, nothing of the thread runs any more, not even Qt's clean-up of it.
    std::thread worker_;
    QThread *thread_ = nullptr;   // set by the device thread before the constructor returns
    std::unique_ptr<QObject> agent_;         // on the device thread: wakes it for queued jobs
};
