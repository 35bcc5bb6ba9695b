// TRGDoc filled from the device: a stored reflectogram loaded from the notebook, and the
// control-mode document whose timer exchanges parameters and the live trace with the device.
#include "documents/RGForm.h"

#include "device/LinkRQ624.h"
#include "documents/RGDeviceLoad.h"
#include "documents/RGReadout.h"
#include "localisation/Localize.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {
// The probe read takes this many bytes in two equal halves into a buffer of its own, apart from
// the frame.
constexpr int ProbeBytes = 1000;
constexpr char LiveName[] = "Direct Control";

// Header.Pulse is an index into PulseTable; the width found there is what LinkSetParams receives.
int pulseWidthOf(const TRGHeader &header)
{
    // A pulse code outside the table goes out as a width the device does not know (index 0).
    return header.Pulse < PulseTable.size() ? PulseTable[header.Pulse] : 0;
}
} // namespace

// ---- device load --------------------------------------------------------------------------

bool TRGDoc::LoadFromDevice(int Index)
{
    // The entry's header is read first; if that read fails, false returns before any document
    // field is touched.
    TCableInfo cable;
    TRGDeviceHeader device;
    if (!LinkReadRGHeader(std::uint16_t(Index), cable, device))
        return false;
    // An entry without a trace to show, or one larger than a document holds, is refused
    // before any sample is asked for.
    if (!deviceEntryLoadable(device.Count, device.EdgeIndex) || device.Count > DeviceSampleCapacity) {
        // The link state shows the refusal, and the document stays empty.
        linkSetState(linkstate::Failed);
        return false;
    }
    // FileName is set only once the entry has passed the checks.
    data_.FileName = deviceDocumentFileName(Index);

    QByteArray raw;
    // The read's result is held until the end: the document is filled from raw either way, and
    // only the return value reports the read.
    const bool read = LinkReadRGSamples(std::uint16_t(Index), raw, DeviceSampleCapacity);

    // The trimmed count sets the header's count, N and the visible window.
    const EdgeTrim trim = trimAtPulseEdge(device.Count, device.EdgeIndex);
    data_.Header = headerFromDevice(device, cable, trim.count);
    data_.Samples = deviceSamplesToDocument(raw, trim);
    data_.N = trim.count;
    // A device document views samples 1..N, while the live document views 0..N-1.
    data_.ViewFirst = 1;
    data_.ViewLast = data_.N;
    data_.ViewSamples = data_.Samples.left(data_.N);
    // Modified, so the trace counts as unsaved.
    data_.Modified = true;
    data_.Loaded = true;
    data_.FromDevice = true;
    FormActivate();
    // Mode 3 takes the main window's caption field into the document, after FormActivate has
    // written the fields.
    ApplyPanelValue(3);
    return read;
}

// ---- control mode -------------------------------------------------------------------------

bool TRGDoc::SetupLive()
{
    data_.Live = true;
    setLinkFacts([] { return LinkFacts{LengthUnits, LinkGetPortName()}; });
    data_.FileName = QStringLiteral("%1 -> %2").arg(GetMsg(QStringLiteral("DO-624"), 35), LinkGetPortName());

    TRGHeader &h = data_.Header;
    h.setNameText(QString::fromLatin1(LiveName));
    // sizeof counts the terminating zero, so one is taken off.
    h.NameLen = std::uint8_t(sizeof LiveName - 1);
    h.Marker1 = 0;
    h.Marker2 = 0;
    h.Pulse = 1;
    h.Averages = 1;
    h.OldOffset = 0xFF;
    h.Offset = 0;
    h.GainCode = 0;
    h.Units = std::uint8_t(LengthUnits);
    // RangeExp comes from the range box only when it has a selection; otherwise the header keeps
    // its own.
    if (wiring_.ComboBox2 && wiring_.ComboBox2->currentIndex() >= 0)
        h.RangeExp = std::uint8_t(wiring_.ComboBox2->currentIndex());
    h.Flags = TRGHeader::NewFormFlag;
    h.EdgeIndex = 0;

    // The count follows the header's RangeExp and the unit, so the header has to be filled first.
    data_.N = liveSampleCount(h, LengthUnits);
    live_.frame = RGLiveFrame{};
    live_.frame.blockLimit = liveInitialBlockLimit(data_.N);
    data_.ViewFirst = 0;
    data_.ViewLast = data_.N - 1;
    const int frameLength = liveFrameLength(data_.N);
    // Until the first frame arrives, the graph shows a flat LiveBaseline trace.
    data_.Samples = QByteArray(frameLength, LiveBaseline);
    data_.ViewSamples = data_.Samples;
    live_.frame.sizeFor(frameLength);

    data_.Modified = false;
    data_.Loaded = true;
    live_.calibrationTicks = 0;
    // UniqueConnection: a second SetupLive does not connect the timer twice, which would run two
    // exchanges per tick.
    connect(Timer1, &QTimer::timeout, this, &TRGDoc::Timer1Timer, Qt::UniqueConnection);

    FormActivate();
    ApplyPanelValue(3);
    StartStopLive(1);
    return true;
}

void TRGDoc::StartStopLive(int Start)
{
    QAbstractButton *startButton = live_.wiring.ToolButton8;
    QAbstractButton *stopButton = live_.wiring.ToolButton9;
    // A button shows itself pressed through its checked state: Qt releases a "down" button
    // when it is disabled.
    const auto press = [](QAbstractButton *button, bool pressed) {
        if (!button)
            return;
        button->setCheckable(true);
        button->setChecked(pressed);
        // The pressed button is disabled so that it cannot be pressed again; the other stays
        // enabled.
        button->setEnabled(!pressed);
    };
    press(startButton, Start != 0);
    press(stopButton, Start == 0);
    if (Start) {
        // Starting holds the link before the gate opens and the timer runs; stopping undoes these
        // steps in reverse order.
        live_.link.hold();
        ResumeExchange();
        Timer1->start();
    } else {
        PauseExchange();
        Timer1->stop();
        live_.link.release();
    }
    // With a start button, running follows its checked state.
    live_.running = startButton ? startButton->isChecked() : Start != 0;
}

void TRGDoc::SetLiveBlockLimit(int limit)
{
    live_.frame.blockLimit = limit;
    // The counter goes back to zero, so reading starts again from the first block.
    live_.frame.blockCounter = 0;
}

bool TRGDoc::exchangeGateOpen() const
{
    // The gate is a pointer to a pointer; it is open only when both are set and the value is
    // nonzero.
    return wiring_.gateReference && *wiring_.gateReference && **wiring_.gateReference != 0;
}

void TRGDoc::Timer1Timer()
{
    // The exchange needs the open gate and the progress bar; the calibration count goes on at
    // every tick.
    if (exchangeGateOpen() && live_.wiring.pbPanel2)
        liveExchange();
    liveCalibrationTick();
}

void TRGDoc::liveExchange()
{
    TRGParams params;
    GetParams(params);   // the live count follows the header and the link's unit
    const int count = data_.N;
    const int frameLength = liveFrameLength(count);
    live_.frame.sizeFor(frameLength);
    QProgressBar *bar = live_.wiring.pbPanel2;
    bar->setRange(0, count - 1);

    // Each send also refills the parameter panel and records the current unit in the header.
    const auto sendParams = [this](std::uint8_t gainDb) {
        const TRGHeader &h = data_.Header;
        LinkSetParams(gainDb, pulseWidthOf(h), h.Averages, h.Impedance, h.Offset, LengthUnits);
        if (live_.wiring.fillParamPanel)
            live_.wiring.fillParamPanel(LengthUnits);
        data_.Header.Units = std::uint8_t(LengthUnits);
    };

    // The pulse probe at 0 dB. Its bytes are not part of the trace: they go to a buffer of
    // their own, so the frame's first blocks keep what the rolling reads put there.
    sendParams(0);
    std::array<std::uint8_t, ProbeBytes> probe{};
    if (LinkReadMemory(0, ProbeBytes / 2, probe.data()))
        LinkReadMemory(ProbeBytes / 2, ProbeBytes / 2, probe.data() + ProbeBytes / 2);
    // The gain goes out as GainCode * 3 dB: GainCode 4 sends 12.
    sendParams(std::uint8_t(data_.Header.GainCode * 3));

    LiveBlockHooks hooks;
    // readLiveBlocks calls frameComplete when a whole frame is in, and blockRead as it reads, to
    // move the bar.
    hooks.frameComplete = [this, frameLength] { processLiveFrame(frameLength); };
    hooks.blockRead = [bar](int bytes) { bar->setValue(bytes); };
    const bool ok = readLiveBlocks(live_.frame, frameLength, LinkReadMemory, hooks);
    if (!ok) {
        liveExchangeFailed();
        return;
    }
    endLiveBlocks(live_.frame);
    bar->setValue(live_.frame.blockCounter);
}

void TRGDoc::processLiveFrame(int frameLength)
{
    // ViewSamples goes back to the raw samples before ApplyFilter, which leaves them raw when
    // there is no filter.
    data_.Samples = liveSamplesFromFrame(live_.frame, frameLength, data_.N);
    data_.ViewSamples = data_.Samples;
    ApplyFilter();
    repaintPicture();
    // The marker fields are written only while they show this document; the distances are less
    // PrePulse.
    if (fieldsShowThis()) {
        TRGParams params;
        GetParams(params);
        if (wiring_.Edit1)
            wiring_.Edit1->setText(markerFieldText(params.Marker1Dist - data_.PrePulse));
        if (wiring_.Edit2)
            wiring_.Edit2->setText(markerFieldText(params.Marker2Dist - data_.PrePulse));
    }
}

void TRGDoc::liveExchangeFailed()
{
    // Stopping comes first: PauseExchange would set the state to idle, and Failed written after it
    // stays.
    StartStopLive(0);
    if (live_.wiring.linkState)
        *live_.wiring.linkState = linkstate::Failed;
    Q_EMIT ownerRefreshRequested();
    if (wiring_.stPanel4)
        wiring_.stPanel4->setText(GetMsg(QStringLiteral("Ошибка обмена данных."), 37));
    live_.frame.blockCounter = 0;
}

void TRGDoc::liveCalibrationTick()
{
    if (!data_.Live || !live_.wiring.calibrationPeriod)
        return;
    // Period in minutes over the timer interval in ms: a period of 5 at 500 ms gives 5 * 60000 /
    // 500 = 600 ticks; max keeps a zero interval from dividing by zero.
    const int limit = *live_.wiring.calibrationPeriod * 60000 / std::max(Timer1->interval(), 1);
    if (live_.calibrationTicks < limit) {
        ++live_.calibrationTicks;
    } else {
        // On calibration, PrePulse and the alignment edge start from zero and the panel values are
        // sent again.
        live_.calibrationTicks = 0;
        LinkCalibrate();
        data_.PrePulse = 0.0;
        live_.frame.alignmentEdge = 0;
        if (live_.wiring.applyParamPanel)
            live_.wiring.applyParamPanel();
    }
    if (wiring_.debugFlag && *wiring_.debugFlag && wiring_.stPanel4)
        wiring_.stPanel4->setText(QString::asprintf("Total=%i, Current=%i.", limit, live_.calibrationTicks));
}

// ---- exchange gate ------------------------------------------------------------------------

void TRGDoc::PauseExchange()
{
    if (wiring_.gateReference && *wiring_.gateReference)
        **wiring_.gateReference = 0;
    // A failed state is kept, so the failure stays visible while paused.
    if (live_.wiring.linkState && *live_.wiring.linkState != linkstate::Failed)
        *live_.wiring.linkState = linkstate::Idle;
    if (live_.wiring.pbPanel2)
        live_.wiring.pbPanel2->hide();
}

void TRGDoc::ResumeExchange()
{
    // Without a gate, nothing changes: the bar and the link state stay as they are.
    if (!wiring_.gateReference || !*wiring_.gateReference)
        return;
    **wiring_.gateReference = 1;
    if (live_.wiring.pbPanel2)
        live_.wiring.pbPanel2->show();
    // The state becomes live only for the live document whose start button is disabled, that is,
    // pressed.
    if (data_.Live && live_.wiring.ToolButton8 && !live_.wiring.ToolButton8->isEnabled() && live_.wiring.linkState)
        *live_.wiring.linkState = linkstate::Live;
}
