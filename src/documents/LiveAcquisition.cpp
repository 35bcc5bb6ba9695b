#include "documents/LiveAcquisition.h"

#include "device/LinkBorrow.h"
#include "device/LinkRQ624.h"
#include "documents/DocumentHost.h"
#include "documents/RGDeviceLoad.h"
#include "documents/RGForm.h"
#include "documents/RGReadout.h"
#include "localisation/Localize.h"


#include <algorithm>
#include <array>
#include <chrono>
#include <future>

namespace {
constexpr int ProbeBytes = 1000;
constexpr char LiveName[] = "Direct Control";

int pulseWidthOf(const TRGHeader &header)
{
    // A pulse code outside the table goes out as a width the device does not know (index 0).
    return header.Pulse < PulseTable.size() ? PulseTable[header.Pulse] : 0;
}
} // namespace

LiveAcquisition::LiveAcquisition(TRGDoc &document, LiveDocumentHost *host, QObject *owner)
    : QObject(owner), document_(&document), host_(host), worker_(std::make_unique<QObject>())
{
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &LiveAcquisition::beginTick);
    thread_.setObjectName(QStringLiteral("LiveExchange"));
    worker_->moveToThread(&thread_);
    thread_.start();
    // What the link reports during the worker's commands joins the worker's own reports.
    runOnWorker([this] { LinkRouteReports(&reports_); });
    // The live document going away ends the acquisition and lets go of the link: as it closes,
    // and at the latest as it is destroyed.
    connect(&document, &TRGDoc::closing, this, [this] { startStop(false); });
    connect(&document, &TRGDoc::documentDestroyed, this, [this] {
        running_ = false;
        exchangeAllowed_ = false;
        timer_.stop();
        letGoOfLink();
    });
}

LiveAcquisition::~LiveAcquisition()
{
    running_ = false;
    exchangeAllowed_ = false;
    timer_.stop();
    letGoOfLink();
    runOnWorker([] { LinkRouteReports(nullptr); });
    thread_.quit();
    thread_.wait();
}

// ---- control mode -------------------------------------------------------------------------

bool LiveAcquisition::setup()
{
    if (!document_)
        return false;
    RGDocData &data = document_->data();
    data.Live = true;
    document_->setLinkFacts([] { return LinkFacts{LengthUnits, LinkGetPortName()}; });
    data.FileName = QStringLiteral("%1 -> %2").arg(GetMsg(QStringLiteral("DO-624"), 35), LinkGetPortName());

    TRGHeader &h = data.Header;
    h.setNameText(QString::fromLatin1(LiveName));
    h.NameLen = std::uint8_t(sizeof LiveName - 1);
    h.Marker1 = 0;
    h.Marker2 = 0;
    h.ScaleExp = FineScaleExp;   // only the stored markers read it: the finest keeps them in place
    h.Pulse = 1;
    h.Averages = 1;
    h.OldOffset = 0xFF;
    h.Offset = 0;
    h.GainCode = 0;
    h.Units = std::uint8_t(LengthUnits);
    if (const DocumentHost *host = document_->host(); host && host->rangeIndex() >= 0)
        h.RangeExp = std::uint8_t(host->rangeIndex());
    h.Flags = TRGHeader::NewFormFlag;
    h.EdgeIndex = 0;

    data.N = liveSampleCount(h, LengthUnits);
    const int blockLimit = liveInitialBlockLimit(data.N);
    data.ViewFirst = 0;
    data.ViewLast = data.N - 1;
    const int frameLength = liveFrameLength(data.N);
    data.Samples = QByteArray(frameLength, LiveBaseline);
    data.ViewSamples = data.Samples;
    runOnWorker([this, blockLimit, frameLength] {
        frame_ = RGLiveFrame{};
        frame_.blockLimit = blockLimit;
        frame_.sizeFor(frameLength);
    });

    data.Modified = false;
    data.Loaded = true;
    calibrationTicks_ = 0;
    if (ExchangeGate *gate = document_->exchangeGate())
        connect(gate, &ExchangeGate::openChanged, this, [this](bool open) {
            allowExchange();
            showExchangeGoing(open && running_);
        });
    // In "DEBUG" mode the exchange runs once a second.
    if (const DocumentHost *host = document_->host(); host && host->debugMode())
        timer_.setInterval(1000);

    document_->FormActivate();
    document_->ApplyPanelValue(3);
    startStop(true);
    return true;
}

void LiveAcquisition::startStop(bool start)
{
    if (host_)
        host_->showRunning(start);
    running_ = start && document_;
    allowExchange();
    if (running_) {
        // The worker keeps the link from here on; the window's commands borrow it.
        LinkHandOver(&thread_);
        runOnWorker([this] { link_.hold(); });
        showExchangeGoing(gateOpen());
        timer_.start();
    } else {
        showExchangeGoing(false);
        timer_.stop();
        letGoOfLink();
    }
}

void LiveAcquisition::letGoOfLink()
{
    runOnWorker([this] {
        link_.release();
        LinkHandBack();
    });
}

void LiveAcquisition::allowExchange()
{
    exchangeAllowed_ = running_ && gateOpen();
}

bool LiveAcquisition::gateOpen() const
{
    const ExchangeGate *gate = document_ ? document_->exchangeGate() : nullptr;
    return !gate || gate->isOpen();
}

void LiveAcquisition::setBlockLimit(int limit)
{
    QMetaObject::invokeMethod(worker_.get(), [this, limit] {
        frame_.blockLimit = limit;
        frame_.blockCounter = 0;
    }, Qt::QueuedConnection);
}

void LiveAcquisition::runLinkCommand(const std::function<void()> &command)
{
    if (LinkKeeper() != &thread_) {
        command();
        return;
    }
    runOnWorker(command);
    reports_.runPending();
}

void LiveAcquisition::runOnWorker(const std::function<void()> &work)
{
    // A standard future rather than a Qt semaphore: a thread sanitizer sees what it orders.
    // The worker keeps its share of the promise until it has let go of it.
    const auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(worker_.get(), [&work, done] {
        work();
        done->set_value();
    }, Qt::QueuedConnection);
    if (finished.wait_for(std::chrono::milliseconds(LinkWaitNoticeAfterMs)) == std::future_status::ready)
        return;
    linkShowWaiting(true);
    finished.wait();
    linkShowWaiting(false);
}

// ---- the tick -----------------------------------------------------------------------------

void LiveAcquisition::tick()
{
    finishTick();
    beginTick();
    finishTick();
}

void LiveAcquisition::finishTick()
{
    if (busy_)
        runOnWorker([] {});   // the worker's jobs run in order: the tick ahead has ended
    reports_.runPending();
}

void LiveAcquisition::beginTick()
{
    if (!document_ || busy_)
        return;
    const TickOrder order = orderOfTick();
    int limit = -1;   // none: the calibration does not count
    bool calibrate = false;
    if (document_->data().Live && host_) {
        limit = host_->calibrationPeriod() * 60000 / std::max(timer_.interval(), 1);
        calibrate = calibrationTicks_ >= limit;
        calibrationTicks_ = calibrate ? 0 : calibrationTicks_ + 1;
    }
    busy_ = true;
    TickOrder job = order;
    job.calibrate = calibrate;
    QMetaObject::invokeMethod(worker_.get(), [this, job, limit] {
        runTick(job);
        reports_.post([this, calibrated = job.calibrate, limit] { tickEnded(calibrated, limit); });
    }, Qt::QueuedConnection);
}

LiveAcquisition::TickOrder LiveAcquisition::orderOfTick()
{
    TickOrder order;
    LinkProgressBar *bar = host_ ? host_->progressBar() : nullptr;
    order.exchange = running_ && gateOpen() && bar;
    if (!order.exchange)
        return order;
    RGDocData &data = document_->data();
    TRGParams params;
    document_->GetParams(params);   // the live count follows the header and the link's unit
    const TRGHeader &h = data.Header;
    order.gainDb = std::uint8_t(h.GainCode * 3);
    order.pulseNs = pulseWidthOf(h);
    order.averages = h.Averages;
    order.impedance = h.Impedance;
    order.offset = h.Offset;
    order.unit = LengthUnits;
    order.count = data.N;
    order.frameLength = liveFrameLength(order.count);
    bar->setRange(0, order.count - 1);
    return order;
}

void LiveAcquisition::runTick(const TickOrder &order)
{
    // The gate is read once more here: a menu may have opened since the tick was asked for.
    if (order.exchange && exchangeAllowed_ && !exchange(order)) {
        frame_.blockCounter = 0;
        reports_.post([this] { exchangeFailed(); });
    }
    if (order.calibrate) {
        LinkCalibrate();
        frame_.alignmentEdge = 0;
    }
}

bool LiveAcquisition::exchange(const TickOrder &order)
{
    frame_.sizeFor(order.frameLength);
    const auto sendParams = [this, &order](std::uint8_t gainDb) {
        int unit = order.unit;
        LinkSetParams(gainDb, order.pulseNs, order.averages, order.impedance, order.offset, unit);
        reports_.post([this, unit] { showUnit(unit); });
    };

    // The pulse probe at 0 dB. Its bytes are not part of the trace: they go to a buffer of
    // their own, so the frame's first blocks keep what the rolling reads put there.
    sendParams(0);
    std::array<std::uint8_t, ProbeBytes> probe{};
    if (LinkReadMemory(0, ProbeBytes / 2, probe.data()))
        LinkReadMemory(ProbeBytes / 2, ProbeBytes / 2, probe.data() + ProbeBytes / 2);
    sendParams(order.gainDb);

    LiveBlockHooks hooks;
    hooks.frameComplete = [this, &order] {
        QByteArray samples = liveSamplesFromFrame(frame_, order.frameLength, order.count);
        reports_.post([this, samples = std::move(samples)] { processFrame(samples); });
    };
    hooks.blockRead = [this](int bytes) { reportProgress(bytes); };
    if (!readLiveBlocks(frame_, order.frameLength, LinkReadMemory, hooks))
        return false;
    endLiveBlocks(frame_);
    reportProgress(frame_.blockCounter);
    return true;
}

void LiveAcquisition::reportProgress(int position)
{
    reports_.post([this, position] {
        if (LinkProgressBar *bar = host_->progressBar())
            bar->setPosition(position);
    });
}

// ---- on the window's thread: what a tick reported -------------------------------------------

void LiveAcquisition::showUnit(int unit)
{
    LengthUnits = unit;
    if (host_)
        host_->FillParamPanel(unit);
    if (document_)
        document_->data().Header.Units = std::uint8_t(unit);
}

void LiveAcquisition::processFrame(const QByteArray &samples)
{
    if (!document_)
        return;
    RGDocData &data = document_->data();
    data.Samples = samples;
    data.ViewSamples = data.Samples;
    document_->ApplyFilter();
    document_->repaintPicture();
    DocumentHost *host = document_->host();
    if (host && document_->fieldsShowThis()) {
        TRGParams params;
        document_->GetParams(params);
        host->setMarkerField(0, markerFieldText(params.Marker1Dist - data.PrePulse));
        host->setMarkerField(1, markerFieldText(params.Marker2Dist - data.PrePulse));
    }
}

void LiveAcquisition::exchangeFailed()
{
    if (!document_)
        return;
    startStop(false);
    host_->setLinkState(linkstate::Failed);
    Q_EMIT document_->ownerRefreshRequested();
    if (DocumentHost *host = document_->host())
        host->setStatusText(GetMsg(QStringLiteral("Ошибка обмена данных."), 37));
}

void LiveAcquisition::tickEnded(bool calibrated, int limit)
{
    busy_ = false;
    if (!document_)
        return;
    if (calibrated) {
        document_->data().PrePulse = 0.0;
        host_->ApplyParamPanel();
    }
    if (DocumentHost *host = document_->host(); host && limit >= 0 && host->debugMode())
        host->setStatusText(QString::asprintf("Total=%i, Current=%i.", limit, calibrationTicks_));
}

// ---- exchange gate ------------------------------------------------------------------------

void LiveAcquisition::showExchangeGoing(bool going)
{
    if (!host_)
        return;
    if (going) {
        if (LinkProgressBar *bar = host_->progressBar())
            bar->setVisible(true);
        if (document_ && document_->data().Live && !host_->startEnabled())
            host_->setLinkState(linkstate::Live);
        return;
    }
    if (host_->linkState() != linkstate::Failed)
        host_->setLinkState(linkstate::Idle);
    if (LinkProgressBar *bar = host_->progressBar())
        bar->setVisible(false);
}
