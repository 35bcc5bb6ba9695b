#pragma once
// The Smith chart's coordinate system: reflection-coefficient units (u right, v up) mapped to
// pixels of the chart's picture by X0, Y0 (the u and v of pixel (0, 0)) and PixelsPerUnit,
// the fitting of the rim into the chart rectangle, and zoom about its centre.
#include <cstdint>

class TrvClircledCircle;

struct SmithRect {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    bool operator==(const SmithRect &) const = default;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

enum class TscType : std::uint8_t { sctSmith = 0, sctPolar = 1 };

// Pixel coordinates are held within this bound before they become integers, so a point far
// outside (or a NaN, which lands at 0) can never overflow the drawing arithmetic.
constexpr double SmithPixelLimit = 1e6;
int SmithRound(double v);

struct SmithGeometry {
    SmithRect OffScrRect;
    SmithRect SmithChartRect;
    double X0 = 0;
    double Y0 = 0;
    double PixelsPerUnit = 100.0;
    double Scale = 1.0;

    // width/height: the control's size; topFieldHeight: the attached frequency field's height
    // (0 without one); markerFontHeight: the marker font's height in pixels.
    void RecalcOffScrRect(int width, int height, int topFieldHeight);
    void RecalcSmithChartRect(int width, int height, int topFieldHeight, int markerFontHeight);
    // Fits the rim into SmithChartRect, centred. A rectangle without area keeps the last fit.
    void ProcessResize();
    // Zoom about the chart rectangle's centre; false when nothing changed.
    bool doSetUScale(double s);
    bool doScaleBy(double k);

    int PixelX(double u) const { return SmithRound((u - X0) * PixelsPerUnit); }
    int PixelY(double v) const { return SmithRound((Y0 - v) * PixelsPerUnit); }
};

// The rim in pixels: centre and radius, shrunk until it fits the chart rectangle.
struct SmithRim {
    int cx = 0, cy = 0, r = 0;
};
SmithRim ComputeRim(const SmithGeometry &g);

// The grids, drawn through the rasteriser (all cut to the rim). Mode 4 mirrors the Smith grid.
void DrawSmithGrid(TrvClircledCircle &raster, const SmithGeometry &g, const SmithRim &rim,
                   int mode, std::uint32_t commonColor);
void DrawPolarGrid(TrvClircledCircle &raster, const SmithRim &rim, std::uint32_t commonColor,
                   std::uint32_t importantColor);
// Unit circle, horizontal diameter and the rim itself.
void DrawImportantLines(TrvClircledCircle &raster, const SmithGeometry &g, const SmithRim &rim,
                        std::uint32_t importantColor);
