/*
 * Holds the open-reflectogram list's column model as plain data: titles replaceable from a
 * language file, a shown flag per column, and width weights turned into pixel widths. The free
 * functions turn a document's parameters and header into cell texts, pick a trace colour for a new
 * row, and judge a row selection by unit class. Nothing here touches a widget; the list panel
 * calls these while it rebuilds, resizes and reacts to selection.
 */
#include "shell/DocListColumns.h"

#include "localisation/Localize.h"

#include <cmath>

DocListColumns::DocListColumns()
    : titles_{QStringLiteral("№"),          QStringLiteral("Имя"),      QStringLiteral("Комментарий"),
              QStringLiteral("Длина"),      QStringLiteral("Дата/Время"), QStringLiteral("Усиление"),
              QStringLiteral("Зонд"),       QStringLiteral("Кук"),      QStringLiteral("R, Ом")}
{
}

bool DocListColumns::setTitles(const QStringList &titles)
{
    // A wrong count leaves every title unchanged, so one bad language file cannot mix old and new
    // titles.
    if (titles.size() != doclist::ColumnCount)
        return false;
    for (int i = 0; i < doclist::ColumnCount; ++i)
        titles_[size_t(i)] = titles[i];
    return true;
}

void DocListColumns::settleFirstRebuild()
{
    // "№" is shown from the first rebuild on, so its flag tells whether one has run.
    if (shown_[doclist::NumberColumn])
        return;
    shown_[doclist::NumberColumn] = true;
    // Column 1 is the name column; with "№" and the length column, these three are what a first
    // rebuild shows.
    shown_[1] = true;
    shown_[doclist::LengthColumn] = true;
}

void DocListColumns::toggle(int column)
{
    // Column 0 is outside the accepted range, so "№" can never be hidden. That also keeps the
    // first-rebuild flag above from being reset.
    if (column >= 1 && column < doclist::ColumnCount)
        shown_[size_t(column)] = !shown_[size_t(column)];
}

QList<int> DocListColumns::shownColumns() const
{
    QList<int> columns;
    for (int i = 0; i < doclist::ColumnCount; ++i)
        if (shown_[size_t(i)])
            columns << i;
    return columns;
}

// Worked example: with columns 0, 1 and 3 shown and a width of 400, the weight sum is 3 + 10 + 8 =
// 21. Column 1 gets trunc(10 / 21 x 400 + 1) = 191, column 3 gets trunc(8 / 21 x 400 + 1) = 153,
// and "№" gets a fixed 22. The total of 366 stays below 400 because the weight of "№" is counted
// in the sum.
QList<int> DocListColumns::widths(int listWidth) const
{
    const QList<int> columns = shownColumns();
    int sum = 0;
    for (int column : columns)
        sum += Weights[size_t(column)];
    QList<int> result;
    for (int column : columns) {
        if (column == doclist::NumberColumn)
            result << doclist::NumberColumnWidth;
        else
            result << int(std::trunc(double(Weights[size_t(column)]) / sum * listWidth + 1.0));
    }
    return result;
}

namespace {
QString unknownText() { return GetMsg(QStringLiteral("Неизвестно"), 19); }
} // namespace

QString DocListCellText(int column, const TRGParams &params, const TRGHeader &header)
{
    switch (column) {
    case 1:
        return params.Title;
    case 2:
        return params.Name;
    case 3: {
        // The analysed range: 12.5 m or 37.5 ft times the range multiplier.
        const bool feet = DocListUnitClass(params.Units) == 1;
        const double length = params.RangeMul * (feet ? 37.5 : 12.5);
        // The "*" takes the precision from the argument: one decimal only for a multiplier of 1
        // (12.5 m), none otherwise.
        return QString::asprintf("%5.*f ", params.RangeMul == 1 ? 1 : 0, length) + lengthUnitText(params.Units);
    }
    case 4:
        if (!header.isNewForm())
            return unknownText();
        // The year is stored without its century and gets 2000 added. "%2i" pads with spaces, not
        // zeros.
        return QString::asprintf("%2i-%2i-%2i/%2i:%2i", header.Day, header.Month, header.Year + 2000, header.Hour,
                                 header.Minute);
    case 5:
        return QString::asprintf("%2i", params.GainDb);
    case 6:
        return QString::asprintf("%4.0f", params.PulseNs);
    case 7:
        return QString::asprintf("%6.3f", params.ShownKuk);
    case 8:
        return header.isNewForm() ? QString::asprintf("%2i", header.Impedance) : unknownText();
    default:
        return QString();
    }
}

QStringList DocListRowCells(const DocListColumns &columns, const TRGParams &params, const TRGHeader &header)
{
    QStringList cells;
    for (int column : columns.shownColumns())
        if (column != doclist::NumberColumn)
            cells << DocListCellText(column, params, header);
    return cells;
}

int DocListUnitClass(int units) { return units == 1 ? 1 : 0; }

int FirstFreeSwatch(const QList<int> &swatchesInUse, int colourCount)
{
    for (int swatch = 0; swatch < colourCount; ++swatch)
        if (!swatchesInUse.contains(swatch))
            return swatch;
    // With every colour taken, the row count wraps around. For example, swatches {0, 1, 2} with 3
    // colours gives 3 % 3 = 0, while {0, 2} gives the free colour 1. A table of zero colours
    // yields 0.
    return colourCount > 0 ? int(swatchesInUse.size() % colourCount) : 0;
}

DocListSelection EvaluateDocListSelection(const QList<int> &selectedUnitClasses)
{
    if (selectedUnitClasses.isEmpty())
        return {};
    const int unit = selectedUnitClasses.first();
    // Only rows in the first row's unit count. For example, classes [0, 1, 0] count 2 and enable
    // comparison, while [1, 0] count 1 and bring the first row forward even though two rows are
    // selected.
    const auto counted = selectedUnitClasses.count(unit);
    return {counted >= 2, counted == 1};
}
