#pragma once
// The live loop of control mode: one owner for the 200 ms timer (1000 ms in "DEBUG" mode), the
// frame being read, the calibration count and the hold on the device link. Each tick exchanges
// parameters and the live trace with the device while the exchange gate is open, writes the
// live document's data and has it repaint; a failed exchange stops the loop and says so. The
// control-mode part owns the one instance; the document only draws what it wrote.
//
// The exchanges run on the device's thread (DeviceThread.h): the window's thread stays free while
// the device answers. The timer, the document and the main window's side stay on the window's
// thread; what a tick reads and what the link reports meanwhile (frames, failures, units, status
// texts, progress, link state) reach that thread in order through the device thread's reports.
// The device's side never touches a widget, and it keeps its own state (the frame, the hold on
// the link), so a stop or the end of the loop returns at once: a tick in progress leaves its
// frame between two blocks, and what it reports afterwards reaches no closed document.
#include "device/DeviceSide.h"
#include "device/LinkRQ624Commands.h"
#include "device/ExchangeGate.h"
#include "documents/RGLive.h"

#include <QObject>
#include <QPointer>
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
    // Starts (true) or stops the loop; a start has the device's thread hold the link open; a
    // stop returns at once: the tick in progress leaves its frame and the link is let go after it.
    void startStop(bool start);
    // One tick of the timer, run to its end: its exchange on the device's thread, then what it
    // reported. For tests and benchmarks: the timer never waits.
    void tick();
    // The measurement parameters a panel sends to the device.
    struct PanelParams {
        std::uint8_t gainDb = 0;
        int pulseNs = 0;
        std::uint8_t averages = 1;
        std::uint8_t impedance = 0;
        std::int16_t offset = 0;
    };
    // After a panel change: the parameters go to the device between two exchanges of the tick
    // in progress, the block limit becomes `blockLimit` (2^RangeExp) and the blocks start over;
    // `unitArrived` gets the device's length unit from the reply, on the window's thread.
    // Changes asked for faster than the device takes them merge: one job at a time waits in the
    // device thread's queue, and it sends the latest change when it runs, so a silent device
    // costs one command's time-out however many clicks came meanwhile.
    void changePanel(const PanelParams &params, int blockLimit, std::function<void(int unit)> unitArrived);
    // After a panel change: the block limit becomes 2^RangeExp and the blocks start over.
    void setBlockLimit(int limit);
    // The start button's pressed state after the last start or stop.
    bool running() const { return running_; }
    TRGDoc *document() const { return document_; }
    const QTimer &timer() const { return timer_; }

private:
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
    // What the device's thread keeps of the loop between its blocks and its ticks.
    struct DeviceState;
    using Side = DeviceSide<LiveAcquisition, DeviceState>;

    // The timer's tick: starts a tick on the device's thread unless the last one is still
    // running (as a timer on a busy thread would not have fired), or while the window waits for
    // another device command.
    void beginTick();
    TickOrder orderOfTick();
    // On the device's thread: the tick's exchange and its calibration.
    static void runTick(const std::shared_ptr<Side> &side, const TickOrder &order);
    static bool exchange(const std::shared_ptr<Side> &side, const TickOrder &order);
    void tickEnded(bool calibrated, int limit);
    void allowExchange();
    // While the gate is closed (or the loop stopped) the progress bar hides and the link state
    // shows idle; when the exchange goes on, the bar shows and the state is live again.
    void showExchangeGoing(bool going);
    bool gateOpen() const;
    void showUnit(int unit);
    void showProgress(int position);
    void processFrame(const QByteArray &samples);
    void exchangeFailed();
    void letGoOfLink();
    // Posts the job that takes the latest panel change, unless one waits already.
    void postPanelChange();

    QPointer<TRGDoc> document_;
    LiveDocumentHost *host_ = nullptr;
    QTimer timer_;
    int calibrationTicks_ = 0;
    bool running_ = false;
    bool busy_ = false;           // a tick runs on the device's thread
    QString failureShown_;        // the status text of the last failed frame, until frames come again
    std::shared_ptr<Side> side_;
};
