#pragma once
// The bands of the two-colour vertical gradient used behind panel headers, the about box and
// report backgrounds, computed without a window so they can be checked directly.
#include <QRect>
#include <cstdint>
#include <vector>

struct GradientBand {
    QRect rect;            // left..right, one band plus the row that overlaps the next
    std::uint32_t colour;  // red in the low byte, then green, then blue
};

// The bands for a rectangle on a device of the given colour depth (bits per pixel). Runs from
// the start colour at the top towards the end colour, which is approached but not reached.
// Fewer than two steps draw nothing.
std::vector<GradientBand> GradientBands(int left, int top, int right, int bottom, int colourDepth,
                                        std::uint32_t startColour, std::uint32_t endColour);
