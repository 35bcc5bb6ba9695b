#include "documents/LiveAcquisition.h"

#include "device/LinkRQ624.h"
#include "documents/DocumentHost.h"
#include "documents/RGDeviceLoad.h"
#include "documents/RGForm.h"
#include "documents/RGReadout.h"
#include "localisation/Localize.h"

#include <QTimer>

#include <algorithm>
#include <array>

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
    : QObject(owner), document_(&document), host_(host)
{
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &LiveAcquisition::tick);
    // The live document going away ends the acquisition and lets go of the link: as it closes,
    // and at the latest as it is destroyed.
    connect(&document, &TRGDoc::closing, this, [this] { startStop(false); });
    connect(&document, &TRGDoc::documentDestroyed, this, [this] {
        running_ = false;
        timer_.stop();
        link_.release();
    });
}

LiveAcquisition::~LiveAcquisition() = default;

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
    frame_ = RGLiveFrame{};
    frame_.blockLimit = liveInitialBlockLimit(data.N);
    data.ViewFirst = 0;
    data.ViewLast = data.N - 1;
    const int frameLength = liveFrameLength(data.N);
    data.Samples = QByteArray(frameLength, LiveBaseline);
    data.ViewSamples = data.Samples;
    frame_.sizeFor(frameLength);

    data.Modified = false;
    data.Loaded = true;
    calibrationTicks_ = 0;
    if (ExchangeGate *gate = document_->exchangeGate())
        connect(gate, &ExchangeGate::openChanged, this, [this](bool open) { showExchangeGoing(open && running_); });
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
    if (running_) {
        link_.hold();
        showExchangeGoing(gateOpen());
        timer_.start();
    } else {
        showExchangeGoing(false);
        timer_.stop();
        link_.release();
    }
}

bool LiveAcquisition::gateOpen() const
{
    const ExchangeGate *gate = document_ ? document_->exchangeGate() : nullptr;
    return !gate || gate->isOpen();
}

void LiveAcquisition::setBlockLimit(int limit)
{
    frame_.blockLimit = limit;
    frame_.blockCounter = 0;
}

void LiveAcquisition::tick()
{
    if (!document_)
        return;
    if (running_ && gateOpen() && host_ && host_->progressBar())
        exchange();
    calibrationTick();
}

void LiveAcquisition::exchange()
{
    RGDocData &data = document_->data();
    TRGParams params;
    document_->GetParams(params);   // the live count follows the header and the link's unit
    const int count = data.N;
    const int frameLength = liveFrameLength(count);
    frame_.sizeFor(frameLength);
    LinkProgressBar *bar = host_->progressBar();
    bar->setRange(0, count - 1);

    const auto sendParams = [this, &data](std::uint8_t gainDb) {
        const TRGHeader &h = data.Header;
        LinkSetParams(gainDb, pulseWidthOf(h), h.Averages, h.Impedance, h.Offset, LengthUnits);
        host_->FillParamPanel(LengthUnits);
        data.Header.Units = std::uint8_t(LengthUnits);
    };

    // The pulse probe at 0 dB. Its bytes are not part of the trace: they go to a buffer of
    // their own, so the frame's first blocks keep what the rolling reads put there.
    sendParams(0);
    std::array<std::uint8_t, ProbeBytes> probe{};
    if (LinkReadMemory(0, ProbeBytes / 2, probe.data()))
        LinkReadMemory(ProbeBytes / 2, ProbeBytes / 2, probe.data() + ProbeBytes / 2);
    sendParams(std::uint8_t(data.Header.GainCode * 3));

    LiveBlockHooks hooks;
    hooks.frameComplete = [this, frameLength] { processFrame(frameLength); };
    hooks.blockRead = [bar](int bytes) { bar->setPosition(bytes); };
    const bool ok = readLiveBlocks(frame_, frameLength, LinkReadMemory, hooks);
    if (!ok) {
        exchangeFailed();
        return;
    }
    endLiveBlocks(frame_);
    bar->setPosition(frame_.blockCounter);
}

void LiveAcquisition::processFrame(int frameLength)
{
    RGDocData &data = document_->data();
    data.Samples = liveSamplesFromFrame(frame_, frameLength, data.N);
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
    startStop(false);
    host_->setLinkState(linkstate::Failed);
    Q_EMIT document_->ownerRefreshRequested();
    if (DocumentHost *host = document_->host())
        host->setStatusText(GetMsg(QStringLiteral("Ошибка обмена данных."), 37));
    frame_.blockCounter = 0;
}

void LiveAcquisition::calibrationTick()
{
    if (!document_->data().Live || !host_)
        return;
    const int limit = host_->calibrationPeriod() * 60000 / std::max(timer_.interval(), 1);
    if (calibrationTicks_ < limit) {
        ++calibrationTicks_;
    } else {
        calibrationTicks_ = 0;
        LinkCalibrate();
        document_->data().PrePulse = 0.0;
        frame_.alignmentEdge = 0;
        host_->ApplyParamPanel();
    }
    if (DocumentHost *host = document_->host(); host && host->debugMode())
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
        if (document_->data().Live && !host_->startEnabled())
            host_->setLinkState(linkstate::Live);
        return;
    }
    if (host_->linkState() != linkstate::Failed)
        host_->setLinkState(linkstate::Idle);
    if (LinkProgressBar *bar = host_->progressBar())
        bar->setVisible(false);
}
