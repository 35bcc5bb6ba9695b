/*
 * Turns stored notebook entries into the row texts, column widths and geometry that the notebook
 * window puts on screen. RGListRows walks the slots and calls RGListRowTexts for each named one,
 * which formats the length through RGListLengthText; the width and layout functions depend only on
 * the sizes passed in.
 */
#include "device/RGListRows.h"

#include "device/PulseTable.h"
#include "localisation/Localize.h"
#include "platform/CodePage.h"

#include <cmath>

namespace {
constexpr double MetresOfRangeZero = 12.5;
constexpr double FeetOfRangeZero = 37.5;
} // namespace

QString RGListLengthText(int rangeExponent, int unit)
{
    // The factor is 2 to the power of the exponent: in metres, exponent 3 gives 8 × 12.5 = 100,
    // shown without decimals as "100    " plus the unit text, while exponent 0 gives "12.5   ".
    const double factor = std::ldexp(1.0, rangeExponent);
    // Any unit other than feet is shown in metres, like its unit text.
    const bool feet = unit == 1;
    const double length = factor * (feet ? FeetOfRangeZero : MetresOfRangeZero);
    const char *format = feet || rangeExponent == 0 ? "%-6.1f " : "%-6.0f ";
    return QString::asprintf(format, length) + LinkUnitTextOf(unit);
}

QStringList RGListRowTexts(const TRGListEntry &entry, int entryNumber)
{
    const TRGDeviceHeader &h = entry.header;
    const QString pulse = h.PulseIndex < PulseTable.size()
                              ? QString::asprintf("%i ", PulseTable[h.PulseIndex]) + GetMsg(QStringLiteral("нс"), 6)
                              : QString();
    // The cable name as the device holds it: at most 16 characters, like the reflectogram's.
    return {
        QString::number(entryNumber),
        fromCp1251Field(h.Name.data(), RGListNameBound),
        RGListLengthText(h.RangeExp, h.Units),
        QString::asprintf("%02i-%02i-%04i", h.Day, h.Month, 2000 + h.Year),
        QString::asprintf("%02i:%02i", h.Hour, h.Minute),
        QString::asprintf("%2i ", 3 * h.GainCode) + GetMsg(QStringLiteral("дБ"), 7),
        pulse,
        entry.cable.name.left(RGListNameBound),
    };
}

std::vector<RGListRow> RGListRows(std::span<const TRGListEntry> entries)
{
    std::vector<RGListRow> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].header.Name[0] == '\0')
            continue;
        // Numbering follows the slot, not the row, so a skipped slot leaves a gap: names in slots
        // 0 and 2 give rows for entries 1 and 3.
        const int entryNumber = int(i) + 1;
        rows.push_back({entryNumber, RGListRowTexts(entries[i], entryNumber)});
    }
    return rows;
}

std::array<int, RGListColumnCount> RGListColumnWidths(int listWidth)
{
    std::array<int, RGListColumnCount> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = RGListColumnPercents[i] * listWidth / 100;
    return widths;
}

RGListLayout LayoutRGList(const RGListLayoutInputs &in)
{
    const int left = in.listTopLeft.x();
    const int top = in.listTopLeft.y();
    const int width = in.client.width() - 2 * left;
    // The 10 pixels are the 5-pixel gaps above and below the buttons: a 640×400 client, list at
    // (8, 8), 25-pixel buttons and a 20-pixel status bar give a 624×337 list with the buttons at y
    // 350.
    const int height = in.client.height() - in.button1.height() - top - in.statusBarHeight - 10;
    RGListLayout layout;
    layout.list = QRect(left, top, width, height);
    const int buttonTop = top + height + 5;
    layout.button1 = QPoint(left, buttonTop);
    layout.button3 = QPoint(left + width - in.button3.width(), buttonTop);
    return layout;
}
