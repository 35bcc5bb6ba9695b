#pragma once
// The main window's filter controls: the filter check box (normal mode), the filter list and its
// label ("DEBUG" mode) and the filter set behind them. The check box picks the built-in filter
// for the active document's pulse width; the list picks any filter of the set; activating a
// document shows its filter in both. The main window owns one FilterPart, which answers the box
// and the list itself.
#include "device/ExchangeGate.h"
#include "shell/FirFilterSet.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class DropDownComboBox;
class QCheckBox;
class QLabel;
class TRGDoc;

class FilterPart : public QObject
{
    Q_OBJECT
public:
    // The widgets of the filter panel: Label11, ComboBox5 and CheckBox1. activeDocument gives the
    // document the controls act on (none without one). gate: the main window's exchange gate,
    // which outlives the part.
    FilterPart(QLabel *label, DropDownComboBox *list, QCheckBox *box, std::function<TRGDoc *()> activeDocument,
               ExchangeGate &gate, QObject *owner);

    const FirFilterSet &FilterSet() const { return filterSet_; }

    // "DEBUG" mode shows the list and its label; normal mode shows the check box in their place.
    void ShowMode(bool debugMode);
    // Builds the filter set (the built-in filters, or in "DEBUG" mode the filter files) and the
    // list, which then shows no filter.
    void LoadFirFilters(bool debugMode);
    // Shows a document's filter in the list and the check box; showing is no choice of a filter.
    void MirrorDocumentFilter(const TRGDoc *document);
    // The built-in filter for the active document's pulse width, or none when the box is off.
    void AutoSelectFilter();
    // The box ticked or cleared: the built-in filter chosen (or none) and applied.
    void applyFilterBox();
    // A new probe pulse for the active document: with the box ticked its filter follows at once.
    void followPulse();
    // The list dropped down: a live document's exchange pauses until it closes up.
    void pauseForList();
    // The list closed up: its filter goes into the active document.
    void applyListedFilter();

private:
    QPointer<QLabel> label_;
    QPointer<DropDownComboBox> list_;
    QPointer<QCheckBox> box_;
    std::function<TRGDoc *()> activeDocument_;
    FirFilterSet filterSet_;
    ExchangeGate &gate_;
    std::optional<ExchangePause> listPause_;   // the list is open over the live document
};
