#pragma once
// The open-reflectogram list as plain data: its nine columns (titles, which of them show, width
// weights), the text of each cell for a document, the columns' widths for the list's width, the
// trace colour a new row takes, and what a selection of rows enables.
#include "documents/RGParams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace doclist {
inline constexpr int ColumnCount = 9;
inline constexpr int NumberColumn = 0;
inline constexpr int LengthColumn = 3;
// The list view's first column ("№" with the trace colour swatch) is this wide.
inline constexpr int NumberColumnWidth = 22;
} // namespace doclist

class DocListColumns
{
public:
    static constexpr std::array<int, doclist::ColumnCount> Weights{3, 10, 20, 8, 10, 5, 5, 5, 5};

    DocListColumns();

    const QString &title(int column) const { return titles_[size_t(column)]; }
    // A language file's list of titles: taken when it holds exactly nine, else nothing changes.
    bool setTitles(const QStringList &titles);

    bool shown(int column) const { return shown_[size_t(column)]; }
    // Called by every rebuild of the columns: the first one shows "№", "Имя" and "Длина".
    void settleFirstRebuild();
    // The column chooser: shows or hides column 1..8 ("№" always shows).
    void toggle(int column);
    // The shown columns in order, "№" first.
    QList<int> shownColumns() const;
    // The widths of the list view's columns for its width: 22 for "№", then each shown column's
    // share of the width by its weight (the weight of "№" counts in the sum).
    QList<int> widths(int listWidth) const;

private:
    std::array<QString, doclist::ColumnCount> titles_;
    std::array<bool, doclist::ColumnCount> shown_{};
};

// The text of column 1..8 of a document's row (empty for any other column).
QString DocListCellText(int column, const TRGParams &params, const TRGHeader &header);
// The texts of a row's shown columns after "№", in order.
QStringList DocListRowCells(const DocListColumns &columns, const TRGParams &params, const TRGHeader &header);

// The length unit a document is compared in: 1 for feet; metres (0) for every other value, as
// lengths are shown in metres then.
int DocListUnitClass(int units);

// The trace colour of a new row: the first colour no row holds, so that each row keeps its own
// colour while rows come and go; with every colour taken they repeat.
int FirstFreeSwatch(const QList<int> &swatchesInUse, int colourCount);

// What the selection of rows decides, from the unit classes of the selected rows in list
// order: the first decides the unit, and the rows of that unit count.
struct DocListSelection {
    bool compareEnabled = false;   // two or more rows of one unit
    bool bringForward = false;     // exactly one counts: the first selected row's document
    bool operator==(const DocListSelection &) const = default;
};
DocListSelection EvaluateDocListSelection(const QList<int> &selectedUnitClasses);
