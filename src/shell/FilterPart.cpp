/*
 * Ties the filter check box and filter list to whichever document is active, fetched afresh on
 * each action. A box click picks a built-in filter from the document's pulse width and applies it.
 * Dropping the list down pauses a live document's exchange; closing it applies the listed filter
 * and ends the pause. MirrorDocumentFilter only updates the controls. LoadFirFilters must come
 * first, since list items map onto the loaded filter set.
 */
#include "shell/FilterPart.h"

#include "documents/RGForm.h"
#include "platform/DropDownComboBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>

FilterPart::FilterPart(QLabel *label, DropDownComboBox *list, QCheckBox *box,
                       std::function<TRGDoc *()> activeDocument, ExchangeGate &gate, QObject *owner)
    : QObject(owner), label_(label), list_(list), box_(box), activeDocument_(std::move(activeDocument)), gate_(gate)
{
    connect(box_, &QAbstractButton::clicked, this, &FilterPart::applyFilterBox);
    connect(list_, &DropDownComboBox::droppedDown, this, &FilterPart::pauseForList);
    connect(list_, &DropDownComboBox::closedUp, this, &FilterPart::applyListedFilter);
}

void FilterPart::ShowMode(bool debugMode)
{
    box_->setVisible(!debugMode);
    label_->setVisible(debugMode);
    list_->setVisible(debugMode);
    // In normal mode the box takes the hidden label's place, 10 pixels to its right.
    if (!debugMode)
        box_->move(label_->x() + 10, label_->y());
}

void FilterPart::LoadFirFilters(bool debugMode)
{
    // The filter files are looked for in "filters" under the current folder, as always.
    filterSet_ = ::LoadFirFilters(debugMode);
    list_->clear();
    list_->addItems(filterSet_.listItems());
    // The no-filter item is always appended last, so with four built-in filters this selects item
    // 4.
    list_->setCurrentIndex(list_->count() - 1);
    list_->setEnabled(filterSet_.listEnabled());
}

void FilterPart::MirrorDocumentFilter(const TRGDoc *document)
{
    const int filterIndex = document->FilterIndex;
    // Both are blocked so that setting them emits none of their signals.
    const QSignalBlocker listBlocker(list_);
    const QSignalBlocker boxBlocker(box_);
    list_->setCurrentIndex(filterSet_.listItemForFilterIndex(filterIndex));
    // Filter index -1 means no filter: the box is cleared and the list shows its last item.
    box_->setChecked(filterIndex != -1);
}

void FilterPart::AutoSelectFilter()
{
    TRGDoc *document = activeDocument_();
    if (!document)
        return;
    const bool ticked = box_->isChecked();
    double pulseNs = 0.0;
    if (ticked) {
        TRGParams params;
        document->GetParams(params);
        pulseNs = params.PulseNs;
    }
    const FirFilterChoice choice = ::AutoSelectFilter(filterSet_, ticked, pulseNs);
    // Keep leaves the document's filter as it was; for example, a 30 ns pulse matches no built-in
    // width.
    switch (choice.action) {
    case FirFilterChoice::Action::Keep:
        break;
    case FirFilterChoice::Action::Clear:
        document->ClearFilter();
        break;
    case FirFilterChoice::Action::Select:
        document->SetFilter(choice.filterIndex, filterSet_.at(choice.filterIndex));
        break;
    }
}

void FilterPart::applyFilterBox()
{
    TRGDoc *document = activeDocument_();
    if (!document)
        return;
    AutoSelectFilter();
    document->ApplyFilter();
    document->setFocus();
    document->FormActivate();
}

void FilterPart::followPulse()
{
    // In "DEBUG" mode the box is hidden, so a new pulse leaves the listed filter alone.
    if (box_->isHidden() || !box_->isChecked())
        return;
    applyFilterBox();
}

void FilterPart::pauseForList()
{
    TRGDoc *document = activeDocument_();
    // A pause already held is kept, so a second drop-down makes no second pause.
    if (document && document->data().Live && !listPause_)
        listPause_.emplace(gate_);
}

void FilterPart::applyListedFilter()
{
    // The choice is applied before the exchange goes on.
    const auto resume = qScopeGuard([this] { listPause_.reset(); });
    TRGDoc *document = activeDocument_();
    if (!document)
        return;
    const int filterIndex = filterSet_.filterIndexForListItem(list_->currentIndex());
    // The no-filter item maps to -1, which clears the filter without applying one.
    if (filterIndex < 0) {
        document->ClearFilter();
    } else {
        document->SetFilter(filterIndex, filterSet_.at(filterIndex));
        document->ApplyFilter();
    }
    document->FormActivate();
}
