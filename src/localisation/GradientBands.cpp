/*
 * Splits a rectangle into horizontal colour bands from top to bottom. The step count comes from
 * the height and the colour depth, and the rectangle is cut into that many equal-height bands.
 * Band i takes each colour byte i/steps of the way from the start colour toward the end colour.
 */
#include "localisation/GradientBands.h"

#include <cstdint>

namespace {
int blend(int start, int end, int percent)
{
    // Integer steps from start toward end in either direction: start 200, end 100 at 50 percent
    // gives 150.
    return start <= end ? start + (end - start) * percent / 100 : start - (start - end) * percent / 100;
}
} // namespace

std::vector<GradientBand> GradientBands(int left, int top, int right, int bottom, int colourDepth,
                                        std::uint32_t startColour, std::uint32_t endColour)
{
    std::vector<GradientBand> bands;
    int steps = std::int16_t(bottom - top);
    // Depth above 8 bits gives one step per row, up to 3000; below 8 bits always 4 steps; exactly
    // 8 keeps one step per row.
    if (colourDepth > 8 && steps > 3000)
        steps = 3000;
    else if (colourDepth < 8)
        steps = 4;
    if (steps < 2)
        return bands;
    const int bandHeight = (bottom - top) / steps;
    bands.reserve(size_t(steps - 1));
    // The last band is steps - 2, so its percent stays below 100: height 100 at 24 bits gives 99
    // one-row bands from 0 to 98 percent.
    for (int i = 0; i <= steps - 2; ++i) {
        const int percent = i * 100 / steps;
        std::uint32_t colour = 0;
        // Blends the red, green and blue bytes separately; the top byte of the result stays 0.
        for (int shift = 0; shift <= 16; shift += 8) {
            const int s = int((startColour >> shift) & 0xFFu);
            const int e = int((endColour >> shift) & 0xFFu);
            colour |= std::uint32_t(blend(s, e, percent)) << shift;
        }
        const int bandTop = top + bandHeight * i;
        // Each band covers one row of the next, so a band height of 1 leaves no gap.
        bands.push_back({QRect(QPoint(left, bandTop), QPoint(right - 1, bandTop + bandHeight)), colour});
    }
    return bands;
}
