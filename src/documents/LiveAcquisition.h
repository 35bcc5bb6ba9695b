#pragma once
// The live loop of control mode: one owner for the 200 ms timer (1000 ms in "DEBUG" mode), the
// frame being read, the calibration count and the hold on the device link. Each tick exchanges
// parameters and the live trace with the device while the exchange gate is open, writes the
// live document's data and has it repaint; a failed exchange stops the loop and says so. The
// control-mode part owns the one instance; the document only draws what it wrote.
//
// The exchanges run on a worker thread of the loop's own, which keeps the device link while the
// loop runs (LinkBorrow.h): the window's thread stays free while the device answers. The timer,
// the document and the main window's side stay on the window's thread; what the worker reads
// and what the link reports meanwhile (frames, failures, units, status texts, progress, link
// state) reach that thread in order through queued calls. The worker never touches a widget.
#include "device/LinkRQ624Commands.h"
#include "device/ExchangeGate.h"
#include "documents/RGLive.h"
#include "platform/QueuedCalls.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class LiveDocumentHost;
class TRGDoc;

class LiveAcquisition : public QObject
{
    Q_OBJECT
public:
    // document: the empty document that becomes the live one; host: the main window's side of
    // control mode (buttons, progress bar, link state, panels), none in some tests.
    LiveAcquisition(TRGDoc &document, LiveDocumentHost *host, QObject *owner = nullptr);
    ~LiveAcquisition() override;

    // Makes the document the control-mode document and starts the loop.
    bool setup();
    // Starts (true) or stops the loop; a start hands the link to the worker, which holds it
    // open; a stop waits for the worker's tick in progress, lets go of the link and takes it back.
    void startStop(bool start);
    // One tick of the timer, run to its end: its exchange on the worker, then what it reported.
    void tick();
    // After a panel change: the block limit becomes 2^RangeExp and the blocks start over.
    void setBlockLimit(int limit);
    // A device command of the panels (the parameter command, whose reply sets the length unit
    // at once): while the worker keeps the link it runs there between two ticks, in order with
    // them, and what it reports is shown before this returns; otherwise it runs here.
    void runLinkCommand(const std::function<void()> &command);
    // The start button's pressed state after the last start or stop.
    bool running() const { return running_; }
    TRGDoc *document() const { return document_; }
    const QTimer &timer() const { return timer_; }

private:
    class Worker;
    // What the window's thread asks of one tick, taken from the document as it stands.
    struct TickOrder {
        bool exchange = false;
        bool calibrate = false;
        std::uint8_t gainDb = 0;
        int pulseNs = 0;
        std::uint8_t averages = 1;
        std::uint8_t impedance = 0;
        std::int16_t offset = 0;
        int unit = 0;
        int count = 0;
        int frameLength = 0;
    };

    // The timer's tick: starts a tick on the worker unless the last one is still running (as
    // a timer on a busy thread would not have fired).
    void beginTick();
    // Waits for a tick in progress and shows what it reported.
    void finishTick();
    TickOrder orderOfTick();
    // On the worker: the tick's exchange and its calibration.
    void runTick(const TickOrder &order);
    bool exchange(const TickOrder &order);
    // On the worker: the progress bar's position, shown on the window's thread.
    void reportProgress(int position);
    void tickEnded(bool calibrated, int limit);
    void allowExchange();
    // Runs work on the worker and waits for it, with the waiting notice after half a second.
    void runOnWorker(const std::function<void()> &work);
    // While the gate is closed (or the loop stopped) the progress bar hides and the link state
    // shows idle; when the exchange goes on, the bar shows and the state is live again.
    void showExchangeGoing(bool going);
    bool gateOpen() const;
    void showUnit(int unit);
    void processFrame(const QByteArray &samples);
    void exchangeFailed();
    void letGoOfLink();

    QPointer<TRGDoc> document_;
    LiveDocumentHost *host_ = nullptr;
    // The gate as the worker reads it between its ticks: open and the loop running.
    std::atomic<bool> exchangeAllowed_{false};
    QTimer timer_;
    int calibrationTicks_ = 0;
    bool running_ = false;
    bool busy_ = false;           // a tick runs on the worker
    QueuedCalls reports_;         // the worker's reports, on the window's thread
    QThread thread_;
    std::unique_ptr<QObject> worker_;   // lives on thread_: the worker's jobs are queued to it
    // The worker's own, touched only on its thread.
    RGLiveFrame frame_;
    LinkHold link_;
};
