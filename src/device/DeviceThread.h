#pragma once
// The device's thread: the one thread that exchanges with the reflectometer. Every device
// command of the program (the live loop's ticks, the notebook, the cable dictionary, the length
// measurement, device information, the settings dialog's check, the firmware check's module
// reads) runs here as a job, one after another, so no two exchanges ever interleave. A job that
// selects another port or device runs between two jobs, never inside one (the live loop's tick
// runs the jobs queued meanwhile between its exchanges: those go out at once, up to the first
// that must wait for the tick's end). A job that raises the reply time-out for its own commands
// puts it back before it ends. The window's thread never reads the port and never blocks on
// the link.
//
// What a job reports (status texts, progress, link state, results) reaches the window's thread
// in the order it was made, through one queue; a job's continuation runs there after its last
// report, with the job's link outcome (LinkStatus) in force, so a failure ends in the same
// message as when the command ran on the window's thread.
//
// Waiting for a result. Where the user must wait (a notebook load, the dictionary's reading,
// device information), `await` keeps the window's event loop running: the windows paint, timers
// fire, the hand-over from a second start is read, the device's reports arrive. What the user
// meets meanwhile is the installed `DeviceWaitScreen`'s to decide (WaitScreen.h). While such a
// wait runs, `waiting()` is true: the timers that would start device work of their own (the
// live loop's tick, the length window's tick, the opening of handed-over files) skip, and an
// `await` started meanwhile runs its job after the one in progress, never inside it. A wait
// hands back its own job's outcome.
//
// The end. The thread ends as the application object begins to end: the link gives up on the
// device (LinkAbandon), so the job in progress stops waiting for it within a fraction of a
// second; the jobs not yet started are dropped; the port closes. Nothing runs on it afterwards.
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
    // application object exists); it ends as the application object ends. Once it has ended,
    // this is a thread that runs nothing: jobs are dropped and waits fail at once.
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

    // Where a job may run: anywhere, which includes between two exchanges of the live loop's
    // tick; or only between two jobs (one that selects another port or device).
    enum class Place { Anywhere, BetweenJobs };

    // Any thread: queues the job; `then` runs on the window's thread after all the job reported.
    void post(std::function<void()> job, std::function<void()> then = {}, Place place = Place::Anywhere);
    // Window's thread: runs the job here and waits for it as described above. Called on the
    // device thread (a job that runs another), it runs the job at once. Returns the job's link
    // outcome, which is also the LinkStatus in force afterwards.
    int await(const std::function<void()> &job, Place place = Place::Anywhere);
    // Any thread: runs `report` on the window's thread, in order with everything the device's
    // jobs report.
    void report(std::function<void()> report);

    // Window's thread: waits until every job asked for so far has ended and reported, as
    // `await` waits (for tests and for the live loop's tick run to its end).
    void settle();

    // Device thread, inside a job: runs the jobs queued since, in order (the live loop after
    // each exchange of its tick, so a panel change or a command goes out at once), up to the
    // first that runs only between jobs (a port's selection, a `settle`).
    void runQueued();
    bool onDeviceThread() const { return QThread::currentThread() == thread_; }
    // The thread itself; none once the program's has ended.
    QThread *thread() const { return thread_; }

private:
    // ended: the thread that runs nothing, once the program's has ended.
    explicit DeviceThread(bool ended = false);
    struct Queue;
    struct Job;
    void enqueue(std::function<void()> job, std::function<void()> then, Place place);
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
    bool ended_ = false;          // the thread that runs nothing
    std::unique_ptr<QObject> agent_;         // on the device thread: wakes it for queued jobs
};
