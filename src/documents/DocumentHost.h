#pragma once
// What a reflectogram document sees of the main window, and nothing more: the marker, name and
// status fields it writes while it is the active document and the panel values it reads. The
// comparison window uses the same fields. The main window implements it over its widgets; tests
// implement it with plain values. The device link reports the same way (LinkStatusWindow,
// LinkProgressBar).
#include <QString>
#include <cstdint>

class LinkProgressBar;
class TRGDoc;

class DocumentHost
{
public:
    virtual ~DocumentHost() = default;

    // Whether the fields show this document now (it is the active document).
    virtual bool showsDocument(const TRGDoc *document) const = 0;
    // The distance fields of marker 0 and marker 1.
    virtual QString markerField(int marker) const = 0;
    virtual void setMarkerField(int marker, const QString &text) = 0;
    // Tints a marker field (colour with red in the low byte).
    virtual void tintMarkerField(int marker, std::uint32_t colour) = 0;
    // The reflectogram name field. Showing a name there is no edit of it.
    virtual QString nameField() const = 0;
    virtual void showName(const QString &name) = 0;
    virtual void setStatusText(const QString &text) = 0;
    // The area-selection button, shown pressed while a document selects an area.
    virtual void showAreaSelecting(bool selecting) = 0;
    // The item chosen in the range list; -1 when none is.
    virtual int rangeIndex() const = 0;
    // The velocity-factor and impedance labels as the panel shows them ("PVF" or "VOP", "R:").
    virtual QString velocityFactorLabel() const = 0;
    virtual QString impedanceLabel() const = 0;
    // The main window runs in "DEBUG" mode.
    virtual bool debugMode() const = 0;
};

// What the control-mode document also sees: the start and stop buttons, the progress bar, the
// link-state value, the recalibration period and the parameter panels.
class LiveDocumentHost
{
public:
    virtual ~LiveDocumentHost() = default;

    // Start pressed and stop released while running; the other way round while stopped.
    virtual void showRunning(bool running) = 0;
    // The start button can be pressed (it is disabled while the acquisition runs).
    virtual bool startEnabled() const = 0;
    // The bar the exchange moves; the exchange runs only while there is one.
    virtual LinkProgressBar *progressBar() const = 0;
    virtual int linkState() const = 0;
    virtual void setLinkState(int state) = 0;
    // Minutes between recalibrations.
    virtual int calibrationPeriod() const = 0;
    // Rebuilds the range list for a length unit.
    virtual void FillParamPanel(int unit) = 0;
    // Writes the panels into the header and sends them.
    virtual void ApplyParamPanel() = 0;
};
