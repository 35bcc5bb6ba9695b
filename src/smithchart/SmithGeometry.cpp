/*
 * Maps reflection-coefficient coordinates onto the chart's pixels and draws the grids from that
 * mapping. RecalcSmithChartRect places the chart rectangle inside the off-screen area.
 * ProcessResize then fits PixelsPerUnit, X0 and Y0 so that the span ±Scale fills that rectangle,
 * and doSetUScale zooms while keeping the rim's pixel radius. ComputeRim turns the geometry into a
 * pixel centre and radius, which the Draw functions use with the geometry to emit circles and
 * lines through the rasteriser.
 */
#include "smithchart/SmithGeometry.h"

#include "smithchart/ClircledCircle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int SmithRound(double v)
{
    // Rounds through RoundHalfAwayWithin with SmithPixelLimit as the bound, so the int cast only
    // sees values inside that bound.
    return static_cast<int>(RoundHalfAwayWithin(v, SmithPixelLimit));
}

void SmithGeometry::RecalcOffScrRect(int width, int height, int topFieldHeight)
{
    OffScrRect = {0, topFieldHeight, width - 1, height - 1};
}

void SmithGeometry::RecalcSmithChartRect(int width, int height, int topFieldHeight,
                                         int markerFontHeight)
{
    RecalcOffScrRect(width, height, topFieldHeight);
    // Reads OffScrRect, so it must come after RecalcOffScrRect; right and bottom are the
    // off-screen width less 20 and height less 30.
    SmithChartRect = {30, std::abs(markerFontHeight) + 16,
                      OffScrRect.right - OffScrRect.left - 20,
                      OffScrRect.bottom - OffScrRect.top - 30};
}

void SmithGeometry::ProcessResize()
{
    const double w = SmithChartRect.right - SmithChartRect.left;
    const double h = SmithChartRect.bottom - SmithChartRect.top;
    if (w <= 0 || h <= 0)
        return;
    // Each factor is how far PixelsPerUnit must change for 2·Scale to fill that side, and the
    // smaller one keeps the rim inside. Example: 200×180 at 100 px per unit and Scale 1 gives fx =
    // 1 and fy = 0.9, so PixelsPerUnit becomes 90.
    const double fx = (w / PixelsPerUnit) / (2 * Scale);
    const double fy = (h / PixelsPerUnit) / (2 * Scale);
    PixelsPerUnit *= fx < fy ? fx : fy;
    // X0 puts u = -Scale at the left edge, shifted by half the spare width so the rim is centred;
    // Y0 does the same for v, which grows upwards.
    X0 = (-Scale - SmithChartRect.left / PixelsPerUnit) - (w / PixelsPerUnit - 2 * Scale) / 2;
    Y0 = (h / PixelsPerUnit - 2 * Scale) / 2 + SmithChartRect.top / PixelsPerUnit + Scale;
}

bool SmithGeometry::doSetUScale(double s)
{
    // NaN is the only value unequal to itself; it is refused before clamp, which cannot order it.
    if (!(s == s))
        return false;
    s = std::clamp(s, 0.001, 1000.0);
    if (s == Scale)
        return false;
    // Scale·PixelsPerUnit stays constant, so the rim keeps its pixel radius while the unit circle
    // shrinks or grows inside it. Example: Scale 1 → 2 at 100 px per unit gives 50 px per unit,
    // showing |Γ| up to 2 in the same 100 px rim.
    PixelsPerUnit /= s / Scale;
    const int mx = SmithChartRect.left + (SmithChartRect.right - SmithChartRect.left) / 2;
    const int my = SmithChartRect.top + (SmithChartRect.bottom - SmithChartRect.top) / 2;
    // Recentres so that u = v = 0 lands on the rectangle's centre: PixelX(0) = -X0·PixelsPerUnit =
    // mx.
    X0 = -mx / PixelsPerUnit;
    Y0 = my / PixelsPerUnit;
    Scale = s;
    return true;
}

bool SmithGeometry::doScaleBy(double k)
{
    // A factor that is not a positive number would flip or destroy the chart.
    if (k == 1.0 || !(k > 0) || !std::isfinite(k))
        return false;
    // A factor above 1 makes Scale smaller and so zooms in.
    return doSetUScale(Scale / k);
}

SmithRim ComputeRim(const SmithGeometry &g)
{
    SmithRim rim{SmithRound(-g.X0 * g.PixelsPerUnit), SmithRound(g.Y0 * g.PixelsPerUnit),
                 SmithRound(g.Scale * g.PixelsPerUnit)};
    const SmithRect &c = g.SmithChartRect;
    // Shrinking by one pixel at a time would take as long as the radius is large.
    const long long fit = std::min({static_cast<long long>(rim.cx) - c.left,
                                    static_cast<long long>(c.right) - rim.cx,
                                    static_cast<long long>(rim.cy) - c.top,
                                    static_cast<long long>(c.bottom) - rim.cy});
    // The radius is cut at once to the distance to the nearest rectangle edge, and to 0 when the
    // centre lies outside the rectangle.
    rim.r = static_cast<int>(std::max<long long>(0, std::min<long long>(rim.r, fit)));
    return rim;
}

namespace {

void circle(TrvClircledCircle &raster, int x, int y, int r)
{
    raster.SetCircleX(x);
    raster.SetCircleY(y);
    raster.SetCircleR(r);
    raster.DrawCircle();
}

} // namespace

void DrawSmithGrid(TrvClircledCircle &raster, const SmithGeometry &g, const SmithRim &rim,
                   int mode, std::uint32_t commonColor)
{
    raster.SetColor(commonColor);
    const bool mirrored = mode == 4;
    const int m = mirrored ? -1 : 1;
    const int dir = mirrored ? -1 : 1;
    // xm is the pixel column of u = m, which is 1, or -1 in mode 4; every resistance circle
    // touches the vertical line there.
    const int xm = SmithRound((m - g.X0) * g.PixelsPerUnit);
    const int cx = rim.cx, cy = rim.cy, R = rim.r;

    // The resistance line r = -1 (visible only when the chart shows |G| > 1).
    raster.DrawLine(xm, cy - R, xm, cy + R);

    // Resistance circles, all through the open-circuit point.
    int step = 0;
    int d = 0;
    // Up to Scale 1 the diameters grow by a sixth of the rim's diameter, starting from the gap
    // between rim and xm. At Scale 1 that gap is 0, so R = 90 gives diameters 30, 60, 90, 120 and
    // 150.
    if (g.Scale <= 1) {
        step = 2 * R / 6;
        d = mirrored ? (cx - R) - xm : xm - (cx + R);
    } else {
        // Above Scale 1 the diameters grow by a quarter of the rim's width on the near side of xm,
        // and each circle is repeated on the far side.
        step = mirrored ? ((cx + R) - xm) / 4 : (xm - (cx - R)) / 4;
        d = 1;
    }
    for (int n = 0; n < 5; ++n) {
        d += step;
        circle(raster, xm - (dir * d) / 2, cy, d / 2);
        if (g.Scale > 1)
            circle(raster, xm + (dir * d) / 2, cy, d / 2);
    }

    // Reactance circles crossing the rim at 150, 120 and 90 degrees, then two smaller ones.
    const double k = g.Scale * g.PixelsPerUnit;
    const double u = g.PixelsPerUnit;
    constexpr double angles[3][2] = {{0.8660254037844386, 0.5}, {0.5, 0.8660254037844386}, {0, 1}};
    int rho3 = 0;
    for (const auto &ab : angles) {
        const double a = ab[0], b = ab[1];
        // k is the rim radius and u the unit radius in pixels; each circle sits a radius above or
        // below the axis on the line through xm, touching the axis at xm. Example: k = u = 100, a
        // = 0 and b = 1 give 100²/200 + 50 = 100.
        const int rho = SmithRound((k * a + u) * (k * a + u) / (2 * k * b) + k * b / 2);
        circle(raster, xm, cy - rho, rho);
        circle(raster, xm, cy + rho, rho);
        rho3 = rho;
    }
    for (const double f : {2.0 / 3.0, 1.0 / 3.0}) {
        const int rho = SmithRound(rho3 * f);
        circle(raster, xm, cy - rho, rho);
        circle(raster, xm, cy + rho, rho);
    }

    // The resistance circle r = -2, the unit circle mirrored about the open-circuit point.
    if (g.Scale > 1)
        circle(raster, SmithRound((2 * m - g.X0) * g.PixelsPerUnit), cy,
               SmithRound(g.PixelsPerUnit));
}

void DrawPolarGrid(TrvClircledCircle &raster, const SmithRim &rim, std::uint32_t commonColor,
                   std::uint32_t importantColor)
{
    raster.SetColor(commonColor);
    // Rings at a quarter, half and three quarters of the rim radius; the spokes of each ring run
    // out to the rim and double in count from 4 to 16.
    const double step = rim.r / 4.0;
    double rho = step;
    int spokes = 4;
    for (int ring = 0; ring < 3; ++ring) {
        circle(raster, rim.cx, rim.cy, SmithRound(rho));
        for (int j = 0; j < spokes; ++j) {
            // Offset by half the spacing, so the first ring's spokes fall at 45°, 135°, 225° and
            // 315°.
            const double theta = std::numbers::pi / spokes + j * 2 * std::numbers::pi / spokes;
            raster.DrawLine(SmithRound(std::cos(theta) * rho + rim.cx),
                            SmithRound(std::sin(theta) * rho + rim.cy),
                            SmithRound(std::cos(theta) * rim.r + rim.cx),
                            SmithRound(std::sin(theta) * rim.r + rim.cy));
        }
        rho += step;
        spokes *= 2;
    }
    raster.SetColor(importantColor);
    raster.DrawLine(rim.cx, rim.cy - rim.r, rim.cx, rim.cy + rim.r);
}

void DrawImportantLines(TrvClircledCircle &raster, const SmithGeometry &g, const SmithRim &rim,
                        std::uint32_t importantColor)
{
    raster.SetColor(importantColor);
    // The unit circle has radius PixelsPerUnit, smaller than the rim when Scale > 1.
    circle(raster, rim.cx, rim.cy, SmithRound(g.PixelsPerUnit));
    raster.DrawLine(rim.cx - rim.r, rim.cy, rim.cx + rim.r, rim.cy);
    raster.DrawChartCircle();
}
