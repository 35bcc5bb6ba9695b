#pragma once
// The main window as a document sees it, without widgets: the fields hold plain values that a
// test sets and reads. One host may serve several documents; `shown` picks the one the fields
// show (none: every document).
#include "device/ExchangeGate.h"
#include "device/LinkRQ624.h"
#include "documents/DocumentHost.h"
#include "documents/LiveAcquisition.h"
#include "documents/RGForm.h"
#include "support/CommandLog.h"

#include <array>
#include <memory>

class TestDocumentHost : public DocumentHost
{
public:
    std::array<QString, 2> markers;
    std::array<std::uint32_t, 2> markerTints{};
    QString name;
    int nameShown = 0;   // how often a document showed a name
    QString status;
    bool areaSelecting = false;
    int range = -1;
    QString kukLabel = QStringLiteral("PVF");
    QString impedance = QStringLiteral("R:");
    bool debug = false;
    const TRGDoc *shown = nullptr;

    bool showsDocument(const TRGDoc *document) const override { return !shown || shown == document; }
    QString markerField(int marker) const override { return markers[std::size_t(marker & 1)]; }
    void setMarkerField(int marker, const QString &text) override { markers[std::size_t(marker & 1)] = text; }
    void tintMarkerField(int marker, std::uint32_t colour) override { markerTints[std::size_t(marker & 1)] = colour; }
    QString nameField() const override { return name; }
    void showName(const QString &text) override
    {
        name = text;
        ++nameShown;
    }
    void setStatusText(const QString &text) override { status = text; }
    void showAreaSelecting(bool selecting) override { areaSelecting = selecting; }
    int rangeIndex() const override { return range; }
    QString velocityFactorLabel() const override { return kukLabel; }
    QString impedanceLabel() const override { return impedance; }
    bool debugMode() const override { return debug; }
};

// The main window's control-mode side: start and stop buttons, progress bar, link state,
// recalibration period and the parameter panels.
class TestLiveHost : public LiveDocumentHost
{
public:
    bool startPressed = false;   // start pressed and disabled, stop released
    bool stopPressed = false;
    mutable RecordingProgressBar bar;   // the bar the live exchange moves
    bool hasBar = true;
    int state = linkstate::Nothing;
    int period = 10;
    int panelFilled = 0;
    int lastFilledUnit = -1;
    int panelApplied = 0;

    void showRunning(bool running) override
    {
        startPressed = running;
        stopPressed = !running;
    }
    bool startEnabled() const override { return !startPressed; }
    LinkProgressBar *progressBar() const override { return hasBar ? &bar : nullptr; }
    int linkState() const override { return state; }
    void setLinkState(int value) override { state = value; }
    int calibrationPeriod() const override { return period; }
    void FillParamPanel(int unit) override
    {
        ++panelFilled;
        lastFilledUnit = unit;
    }
    void ApplyParamPanel() override { ++panelApplied; }
};

// Both sides of the main window for a document, with the main window's one exchange gate; a
// wired document can become the control-mode document of the host's live loop.
class TestMainHost : public TestDocumentHost, public TestLiveHost
{
public:
    ExchangeGate gate;
    std::unique_ptr<LiveAcquisition> live;

    void wire(TRGDoc &document)
    {
        document.setHost(this);
        document.setExchangeGate(gate);
    }
    // Makes the wired document the control-mode document and starts the live loop.
    LiveAcquisition &startLive(TRGDoc &document)
    {
        live = std::make_unique<LiveAcquisition>(document, this);
        live->setup();
        return *live;
    }
};
