#pragma once
// The document's live side: the control-mode document's timer exchanges parameters and the live
// trace with the device. Each document owns one; it holds the frame being read, the calibration
// count and whether it holds the device link open.
#include "device/LinkRQ624Commands.h"
#include "device/ExchangeGate.h"
#include "documents/RGLive.h"

class LiveDocumentHost;
class QTimer;
class TRGDoc;

class RGFormLive
{
public:
    // timer: the document's Timer1, which ticks the acquisition.
    RGFormLive(TRGDoc &document, QTimer &timer);
    RGFormLive(const RGFormLive &) = delete;
    RGFormLive &operator=(const RGFormLive &) = delete;

    // The main window's side of control mode; handed over before SetupLive. May be none.
    void setHost(LiveDocumentHost *host) { host_ = host; }

    // Makes the empty document the control-mode document and starts it.
    bool setupLive();
    // Starts (true) or stops the acquisition.
    void startStop(bool start);
    // One acquisition tick.
    void tick();
    // After a panel change: the block limit becomes 2^RangeExp and the blocks start over.
    void setBlockLimit(int limit);
    bool running() const { return running_; }

private:
    // While the gate is closed (or the acquisition stopped) the progress bar hides and the link
    // state shows idle; when the exchange goes on, the bar shows and the state is live again.
    void showExchangeGoing(bool going);
    bool gateOpen() const;
    void exchange();
    void calibrationTick();
    void processFrame(int frameLength);
    void exchangeFailed();

    TRGDoc &document_;
    QTimer &timer_;
    LiveDocumentHost *host_ = nullptr;
    RGLiveFrame frame_;
    int calibrationTicks_ = 0;
    bool running_ = false;   // the start button's pressed state after the last start or stop
    LinkHold link_;
};
