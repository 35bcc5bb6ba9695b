#pragma once
// Colours in the program's tables are 32-bit values with red in the low byte, then green,
// then blue. A value whose top byte is 0xFF names a system colour (the palette's entry).
#include <QColor>
#include <cstdint>

QColor fromTColor(std::uint32_t value);
std::uint32_t toTColor(const QColor &colour);
