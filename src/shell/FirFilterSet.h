#pragma once
// The main window's set of FIR smoothing filters. In normal mode it holds the four built-in box
// filters, one per probe pulse width, and the filter check box picks one by the active
// document's pulse width; in "DEBUG" mode it holds the filters of the "*.fir" files of the
// "filters" folder, and the user picks one from the filter list. The window's controls call
// these functions; the chosen filter is copied into the document, which applies it.
#include "documents/FirFilter.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

inline constexpr int FirFilterSetCapacity = 10;

// The filter list's last item, which means no filter.
QString NoFilterItem();

class FirFilterSet {
public:
    FirFilterSet() = default;
    // Keeps the first FirFilterSetCapacity filters.
    explicit FirFilterSet(QList<TFirFilter> filters);

    int count() const { return int(filters_.size()); }
    bool isEmpty() const { return filters_.isEmpty(); }
    const TFirFilter &at(int index) const { return filters_.at(index); }

    // The filter list: the names in order, then NoFilterItem().
    QStringList listItems() const;
    // The list is disabled while it holds nothing but NoFilterItem().
    bool listEnabled() const { return !isEmpty(); }
    // The list item that shows a document's filter index (-1, or an index the set does not
    // hold, shows NoFilterItem()), and back.
    int listItemForFilterIndex(int filterIndex) const;
    int filterIndexForListItem(int listItem) const;

private:
    QList<TFirFilter> filters_;
};

// "ПФ-7нс" (3 taps), "ПФ-25нс" (13), "ПФ-100нс" (50), "ПФ-500нс" (500): box filters for the
// pulse widths 7, 25, 100 and 500 ns, in this order.
QList<TFirFilter> BuiltInFirFilters();

// A filter file: line 1 the name (up to the first character coded below 27, at most 19
// characters), each further line one coefficient (its leading number, 0.0 without one), at
// most 513; code page 1251, any line ends. Lines are read 99 characters at a time, so a longer
// line goes on as the next line. No coefficient line: no filter.
std::optional<TFirFilter> ParseFirFilter(QByteArrayView fileBytes);
// The same for a file on disk; a file that cannot be read, or is no regular file, gives no filter.
std::optional<TFirFilter> ReadFirFilterFile(const QString &path);

// The set the main window builds once: the built-in filters, or in "DEBUG" mode the first ten
// filters of the "*.fir" files of filtersFolder (names in alphabetical order, case ignored;
// files that give no filter take no place). A missing folder gives an empty set.
FirFilterSet LoadFirFilters(bool debugMode, const QString &filtersFolder = QStringLiteral("filters"));

// What the filter check box does to the active document.
struct FirFilterChoice {
    enum class Action {
        Keep,   // ticked, but no filter of the set fits the pulse width: the filter stays
        Clear,  // not ticked: raw samples shown again, filter index -1
        Select, // ticked: filterIndex is the entry to copy into the document
    };
    Action action = Action::Keep;
    int filterIndex = -1;

    bool operator==(const FirFilterChoice &) const = default;
};

// The automatic choice: entry 0, 1, 2 or 3 for a pulse width (rounded down) of 7, 25, 100 or
// 500 ns, when the set holds that entry. pulseNs is read only when the box is ticked.
FirFilterChoice AutoSelectFilter(const FirFilterSet &set, bool filterBoxTicked, double pulseNs);
