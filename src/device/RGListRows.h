#pragma once
// What the reflectogram notebook window shows, as plain data: the texts of one row per stored
// reflectogram, the column widths and the window's layout. The window only puts them on screen.
#include "device/LinkRQ624Commands.h"

#include <QRect>
#include <QSize>
#include <QStringList>

#include <array>
#include <optional>
#include <span>
#include <vector>

// The notebook asks the device for this many entries (256 without two-byte entry numbers).
inline constexpr int RGListCapacity = 1024;
inline constexpr int RGListColumnCount = 8;
// Each column's share of the list's width, in percent.
inline constexpr std::array<int, RGListColumnCount> RGListColumnPercents = {4, 25, 12, 14, 11, 11, 8, 12};

// Names without a terminator are read up to this many characters.
inline constexpr int RGListNameBound = 16;

// One row: the device's entry number and the texts of the eight columns ("№", name, length,
// date, time, gain, probe pulse, cable type).
struct RGListRow {
    int entryNumber = 0;
    QStringList texts;
    bool operator==(const RGListRow &) const = default;
};

// The texts of one stored reflectogram. A pulse index past the probe pulse table gives an
// empty pulse cell.
QStringList RGListRowTexts(const TRGListEntry &entry, int entryNumber);
// The analysed length with its unit: one decimal for the shortest metre range and for feet.
QString RGListLengthText(int rangeExponent, int unit);
// One row per slot whose reflectogram name is not empty, in slot order; slot i is entry i + 1.
std::vector<RGListRow> RGListRows(std::span<const TRGListEntry> entries);

// Column widths for a list of the given width (integer percent of it).
std::array<int, RGListColumnCount> RGListColumnWidths(int listWidth);

// The window's layout: the list keeps its left and top margins, the buttons sit 5 pixels
// below it, "Обновить" at its left edge and "Загрузить" at its right edge, above the status bar.
struct RGListLayoutInputs {
    QSize client;
    QPoint listTopLeft;
    QSize button1;
    QSize button3;
    int statusBarHeight = 0;
};
struct RGListLayout {
    QRect list;
    QPoint button1;
    QPoint button3;
    bool operator==(const RGListLayout &) const = default;
};
RGListLayout LayoutRGList(const RGListLayoutInputs &inputs);

