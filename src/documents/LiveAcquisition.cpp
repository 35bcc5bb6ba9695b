#include "documents/LiveAcquisition.h"

#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"
#include "documents/DocumentHost.h"
#include "documents/RGDeviceLoad.h"
#include "documents/RGForm.h"
#include "documents/RGReadout.h"
#include "localisation/Localize.h"


#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

namespace {
constexpr int ProbeBytes = 1000;
constexpr char LiveName[] = "Direct Control";

int pulseWidthOf(const TRGHeader &header)
{
    // A pulse code outside the table goes out as a width the device does not know (index 0).
    return header.Pulse < PulseTable.size() ? PulseTable[header.Pulse] : 0;
}
} // namespace

struct LiveAcquisition::DeviceState {
    // The latest panel change that no job has taken yet.
    struct PanelChange {
        std::optional<PanelParams> params;
        int unit = 0;          // the length unit in force when the change was asked for
        int blockLimit = -1;   // none: the blocks go on
        std::function<void(int unit)> unitArrived;
    };

    // Written on the window's thread, taken on the device's thread.
    std::mutex panelMutex;
    PanelChange pendingPanel;
    bool panelJobPosted = false;   // a job that takes the pending change waits in the queue
    // The gate as the device's thread reads it between its blocks: open and the loop running.
    std::atomic<bool> exchangeAllowed{false};
    // The rest is touched only on the device's thread.
    // A panel change started the blocks over: the frame in progress is left.
    bool blocksRestarted = false;
    RGLiveFrame frame;
};

LiveAcquisition::LiveAcquisition(TRGDoc &document, LiveDocumentHost *host, QObject *owner)
    : QObject(owner), document_(&document), host_(host), side_(std::make_shared<Side>())
{
    side_->owner = this;
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &LiveAcquisition::beginTick);
    // The live document going away ends the acquisition and lets go of the link: as it closes,
    // and at the latest as it is destroyed.
    connect(&document, &TRGDoc::closing, this, [this] { startStop(false); });
    connect(&document, &TRGDoc::documentDestroyed, this, [this] {
        running_ = false;
        side_->exchangeAllowed = false;
        timer_.stop();
        letGoOfLink();
    });
}

LiveAcquisition::~LiveAcquisition()
{
    running_ = false;
    side_->exchangeAllowed = false;
    timer_.stop();
    letGoOfLink();
}

// ---- control mode -------------------------------------------------------------------------

bool LiveAcquisition::setup()
{
    if (!document_)
        return false;
    RGDocData &data = document_->data();
    data.Live = true;
    // The link as the device's thread last published it: its jobs change it meanwhile.
    document_->setLinkFacts([] {
        const LinkSnapshot link = LinkPublished();
        return LinkFacts{link.lengthUnits, link.portName};
    });
    const LinkSnapshot link = LinkPublished();
    data.FileName = QStringLiteral("%1 -> %2").arg(GetMsg(QStringLiteral("DO-624"), 35), link.portName);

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
    h.Units = std::uint8_t(link.lengthUnits);
    if (const DocumentHost *host = document_->host(); host && host->rangeIndex() >= 0)
        h.RangeExp = std::uint8_t(host->rangeIndex());
    h.Flags = TRGHeader::NewFormFlag;
    h.EdgeIndex = 0;

    data.N = liveSampleCount(h, link.lengthUnits);
    const int blockLimit = liveInitialBlockLimit(data.N);
    data.ViewFirst = 0;
    data.ViewLast = data.N - 1;
    const int frameLength = liveFrameLength(data.N);
    data.Samples = QByteArray(frameLength, LiveBaseline);
    data.ViewSamples = data.Samples;
    DeviceThread::instance().post([side = side_, blockLimit, frameLength] {
        side->frame = RGLiveFrame{};
        side->frame.blockLimit = blockLimit;
        side->frame.sizeFor(frameLength);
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
        DeviceThread::instance().post([side = side_] { side->hold.hold(); });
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
    DeviceThread::instance().post([side = side_] { side->hold.release(); });
}

void LiveAcquisition::allowExchange()
{
    side_->exchangeAllowed = running_ && gateOpen();
}

bool LiveAcquisition::gateOpen() const
{
    const ExchangeGate *gate = document_ ? document_->exchangeGate() : nullptr;
    return !gate || gate->isOpen();
}

void LiveAcquisition::setBlockLimit(int limit)
{
    {
        const std::lock_guard lock(side_->panelMutex);
        side_->pendingPanel.blockLimit = limit;
    }
    postPanelChange();
}

void LiveAcquisition::changePanel(const PanelParams &params, int blockLimit, std::function<void(int unit)> unitArrived)
{
    {
        const std::lock_guard lock(side_->panelMutex);
        DeviceState::PanelChange &pending = side_->pendingPanel;
        pending.params = params;
        pending.unit = LinkPublished().lengthUnits;
        pending.blockLimit = blockLimit;
        pending.unitArrived = std::move(unitArrived);
    }
    postPanelChange();
}

void LiveAcquisition::postPanelChange()
{
    {
        const std::lock_guard lock(side_->panelMutex);
        if (side_->panelJobPosted)
            return;
        side_->panelJobPosted = true;
    }
    // What the job sent, for its continuation on the window's thread.
    struct Sent {
        int unit = 0;
        std::function<void(int unit)> unitArrived;
    };
    auto sent = std::make_shared<Sent>();
    DeviceThread::instance().post(
        [side = side_, sent] {
            DeviceState::PanelChange change;
            {
                const std::lock_guard lock(side->panelMutex);
                change = std::exchange(side->pendingPanel, {});
                side->panelJobPosted = false;
            }
            if (change.blockLimit >= 0) {
                side->frame.blockLimit = change.blockLimit;
                side->frame.blockCounter = 0;
                side->blocksRestarted = true;
            }
            if (!change.params)
                return;
            const PanelParams &p = *change.params;
            sent->unit = change.unit;
            LinkSetParams(p.gainDb, p.pulseNs, p.averages, p.impedance, p.offset, sent->unit);
            sent->unitArrived = std::move(change.unitArrived);
        },
        [sent] {
            if (sent->unitArrived)
                sent->unitArrived(sent->unit);
        });
}

// ---- the tick -----------------------------------------------------------------------------

void LiveAcquisition::tick()
{
    beginTick();
    // An empty job's end comes after everything the tick reported.
    DeviceThread::instance().settle();
}

void LiveAcquisition::beginTick()
{
    if (!document_ || busy_ || DeviceThread::waiting())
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
    DeviceThread::instance().post([side = side_, job, limit] {
        runTick(side, job);
        side->report([calibrated = job.calibrate, limit](LiveAcquisition &live) { live.tickEnded(calibrated, limit); });
    });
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
    order.unit = LinkPublished().lengthUnits;
    order.count = data.N;
    order.frameLength = liveFrameLength(order.count);
    bar->setRange(0, order.count - 1);
    return order;
}

void LiveAcquisition::runTick(const std::shared_ptr<Side> &side, const TickOrder &order)
{
    // The gate is read once more here: a menu may have opened since the tick was asked for.
    if (order.exchange && side->exchangeAllowed && !exchange(side, order)) {
        side->frame.blockCounter = 0;
        side->report([](LiveAcquisition &live) { live.exchangeFailed(); });
    }
    if (order.calibrate) {
        LinkCalibrate();
        side->frame.alignmentEdge = 0;
    }
}

bool LiveAcquisition::exchange(const std::shared_ptr<Side> &side, const TickOrder &order)
{
    RGLiveFrame &frame = side->frame;
    frame.sizeFor(order.frameLength);
    const auto sendParams = [&side, &order](std::uint8_t gainDb) {
        int unit = order.unit;
        LinkSetParams(gainDb, order.pulseNs, order.averages, order.impedance, order.offset, unit);
        side->report([unit](LiveAcquisition &live) { live.showUnit(unit); });
    };
    // After each exchange: a stop leaves the tick; the commands asked for meanwhile go out now,
    // so that one waits for at most one exchange of the tick however silent the device is; and
    // after a panel change the tick is left, its frame read under the old parameters: the next
    // tick starts over with its probe. A tick left so is not a failure.
    side->blocksRestarted = false;
    const auto goOn = [&side] {
        if (!side->exchangeAllowed)
            return false;
        DeviceThread::instance().runQueued();
        return side->exchangeAllowed && !side->blocksRestarted;
    };

    // The pulse probe at 0 dB. Its bytes are not part of the trace: they go to a buffer of
    // their own, so the frame's first blocks keep what the rolling reads put there.
    sendParams(0);
    if (!goOn())
        return true;
    std::array<std::uint8_t, ProbeBytes> probe{};
    const bool probed = LinkReadMemory(0, ProbeBytes / 2, probe.data());
    if (!goOn())
        return true;
    if (probed) {
        LinkReadMemory(ProbeBytes / 2, ProbeBytes / 2, probe.data() + ProbeBytes / 2);
        if (!goOn())
            return true;
    }
    sendParams(order.gainDb);
    if (!goOn())
        return true;

    LiveBlockHooks hooks;
    hooks.frameComplete = [&side, &frame, &order] {
        QByteArray samples = liveSamplesFromFrame(frame, order.frameLength, order.count);
        side->report([samples = std::move(samples)](LiveAcquisition &live) { live.processFrame(samples); });
    };
    const auto reportProgress = [&side](int position) {
        side->report([position](LiveAcquisition &live) { live.showProgress(position); });
    };
    hooks.blockRead = reportProgress;
    hooks.goOn = goOn;
    if (!readLiveBlocks(frame, order.frameLength, LinkReadMemory, hooks))
        return false;
    endLiveBlocks(frame);
    reportProgress(frame.blockCounter);
    return true;
}

// ---- on the window's thread: what a tick reported -------------------------------------------

void LiveAcquisition::showUnit(int unit)
{
    if (host_)
        host_->FillParamPanel(unit);
    if (document_)
        document_->data().Header.Units = std::uint8_t(unit);
}

void LiveAcquisition::showProgress(int position)
{
    if (LinkProgressBar *bar = host_ ? host_->progressBar() : nullptr)
        bar->setPosition(position);
}

void LiveAcquisition::processFrame(const QByteArray &samples)
{
    if (!document_)
        return;
    // Frames come again: the failure said before no longer holds. A text that has replaced it
    // since (another command's own) stays.
    if (!failureShown_.isEmpty()) {
        if (LinkStatusWindow *status = linkStatusWindow(); status && status->text() == failureShown_)
            status->setText(QString());
        failureShown_.clear();
    }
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
    if (DocumentHost *host = document_->host()) {
        failureShown_ = GetMsg(QStringLiteral("Ошибка обмена данных."), 37);
        host->setStatusText(failureShown_);
    }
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
