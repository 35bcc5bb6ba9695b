#pragma once
// The live loop of control mode: one owner for the 200 ms timer (1000 ms in "DEBUG" mode), the
// frame being read, the calibration count and the hold on the device link. Each tick exchanges
// parameters and the live trace with the device while the exchange gate is open, writes the
// live document's data and has it repaint; a failed exchange stops the loop and says so. The
// control-mode part owns the one instance; the document only draws what it wrote.
#include "device/LinkRQ624Commands.h"
#include "device/ExchangeGate.h"
#include "documents/RGLive.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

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
    // Starts (true) or stops the loop; a start holds the link open, a stop lets go of it.
    void startStop(bool start);
    // One tick of the timer.
    void tick();
    // After a panel change: the block limit becomes 2^RangeExp and the blocks start over.
    void setBlockLimit(int limit);
    // The start button's pressed state after the last start or stop.
    bool running() const { return running_; }
    TRGDoc *document() const { return document_; }
    const QTimer &timer() const { return timer_; }

private:
    // While the gate is closed (or the loop stopped) the progress bar hides and the link state
    // shows idle; when the exchange goes on, the bar shows and the state is live again.
    void showExchangeGoing(bool going);
    bool gateOpen() const;
    void exchange();
    void calibrationTick();
    void processFrame(int frameLength);
    void exchangeFailed();

    QPointer<TRGDoc> document_;
    LiveDocumentHost *host_ = nullptr;
    QTimer timer_;
    RGLiveFrame frame_;
    int calibrationTicks_ = 0;
    bool running_ = false;
    LinkHold link_;
};
