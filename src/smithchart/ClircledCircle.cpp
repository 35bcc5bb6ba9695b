/*
 * Draws one-colour chart geometry into a 24-bit pixel buffer, clipped to the chart disc. The
 * constructor fixes the chart circle, the square around it (outer_) and a square inside it
 * (inner_); IsInChart uses both before the exact distance test. DrawChartCircle and DrawCircle go
 * through walkCircle, a midpoint walk that emits eight mirrored pixels per step through plot8.
 * DrawCircle first finds where a grid circle crosses the chart circle and walks only a short arc
 * when it can. DrawLine clips a line to the disc, and DrawLineInBox clips it to the outer square
 * and lays any overflow along the square's edges. SetCircleX/Y/R and SetColor must be called
 * before drawing.
 */
#include "smithchart/ClircledCircle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using i64 = std::int64_t;

// Crossing points are held far beyond any picture, so later products stay within 64 bits.
i64 roundAway(double v)
{
    // Every crossing point and pixel coordinate computed here goes through this clamp, so
    // infinities and huge values become bounded integers.
    return RoundHalfAwayWithin(v, 1e12);
}

// octant is 1 to 8, or 0 for the centre. Odd octants hold points nearer the vertical axis, with i
// the horizontal distance; even octants hold points nearer the horizontal axis, with i the
// vertical distance. In both cases i <= j.
struct OctantPoint {
    int octant = 0;
    i64 i = 0;
    i64 j = 0;
};

// Maps a point relative to the circle's centre into the first octant (0 <= i <= j); screen y
// grows downwards.
OctantPoint toFirstOctant(i64 dx, i64 dy)
{
    // The pairs are 1-2 (dx >= 0, dy < 0), 3-4 (dx > 0, dy >= 0), 5-6 (dx <= 0, dy > 0) and 7-8
    // for the rest. For example, dx=3, dy=-5 gives octant 1 with (3,5), and dx=5, dy=-3 gives
    // octant 2 with the same (3,5). A tie such as dx=4, dy=-4 goes to the even octant with i == j.
    if (dx == 0 && dy == 0)
        return {0, 0, 0};
    if (dx >= 0 && dy < 0)
        return dx < -dy ? OctantPoint{1, dx, -dy} : OctantPoint{2, -dy, dx};
    if (dx > 0 && dy >= 0)
        return dx < dy ? OctantPoint{3, dx, dy} : OctantPoint{4, dy, dx};
    if (dx <= 0 && dy > 0)
        return -dx < dy ? OctantPoint{5, -dx, dy} : OctantPoint{6, dy, -dx};
    return -dx < -dy ? OctantPoint{7, -dx, -dy} : OctantPoint{8, -dy, -dx};
}

} // namespace

std::int64_t RoundHalfAwayWithin(double v, double limit)
{
    // NaN is the only value unequal to itself. The clamp that follows also keeps infinities in
    // range, so the cast below is defined.
    if (!(v == v))
        return 0;
    v = std::clamp(v, -limit, limit);
    // Adding or subtracting 0.5 before truncation rounds halves away from zero: 2.5 gives 3 and
    // -2.5 gives -3.
    return static_cast<std::int64_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

TrvClircledCircle::TrvClircledCircle(std::uint8_t *const *rows, int width, int height,
                                     int centerX, int centerY, int radius)
    : rows_(rows), width_(width), height_(height), centerX_(centerX), centerY_(centerY),
      radius_(radius)
{
    // outer_ bounds the chart disc. inner_ has a half-side of r/√2 rounded; for example, radius 10
    // gives 7.07, so h is 7.
    outer_ = {centerX_ - radius_, centerY_ - radius_, centerX_ + radius_, centerY_ + radius_};
    const i64 h = roundAway(static_cast<double>(radius_) / std::sqrt(2.0));
    inner_ = {centerX_ - h, centerY_ - h, centerX_ + h, centerY_ + h};
    // Until the setters run, the grid circle is zero at the origin.
    recomputeCircleBox();
}

void TrvClircledCircle::SetCircleX(int x)
{
    circleX_ = x;
    recomputeCircleBox();
}

void TrvClircledCircle::SetCircleY(int y)
{
    circleY_ = y;
    recomputeCircleBox();
}

void TrvClircledCircle::SetCircleR(int r)
{
    circleR_ = r;
    recomputeCircleBox();
}

void TrvClircledCircle::SetColor(std::uint32_t rgb)
{
    // The high byte goes to blue and the low byte to red because pixels are stored blue, green,
    // red; 0x0000FF gives pure red.
    blue_ = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
    green_ = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
    red_ = static_cast<std::uint8_t>(rgb & 0xFF);
}

void TrvClircledCircle::recomputeCircleBox()
{
    // Each setter refreshes this box so that DrawCircle can reject or accept a circle by boxes
    // alone.
    circleBox_ = {circleX_ - circleR_, circleY_ - circleR_, circleX_ + circleR_,
                  circleY_ + circleR_};
}

bool TrvClircledCircle::IsInChart(i64 x, i64 y) const
{
    // Points outside outer_ are rejected and points inside inner_ are accepted without
    // multiplying; only the corner bands reach the exact test, where the rim itself counts as
    // inside.
    if (x < outer_.left || x > outer_.right || y < outer_.top || y > outer_.bottom)
        return false;
    if (x >= inner_.left && x <= inner_.right && y >= inner_.top && y <= inner_.bottom)
        return true;
    const i64 dx = x - centerX_;
    const i64 dy = y - centerY_;
    return dx * dx + dy * dy - radius_ * radius_ <= 0;
}

void TrvClircledCircle::PutPixel(i64 x, i64 y)
{
    // This is the only place that writes pixels, so this check keeps every draw inside the
    // picture; each pixel takes 3 bytes in its row.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    std::uint8_t *p = rows_[y] + 3 * x;
    p[0] = blue_;
    p[1] = green_;
    p[2] = red_;
}

void TrvClircledCircle::putIfInChart(i64 x, i64 y)
{
    if (IsInChart(x, y))
        PutPixel(x, y);
}

void TrvClircledCircle::plot8(i64 cx, i64 cy, i64 i, i64 j, bool clipped)
{
    // When clipped is set, pixels outside the chart disc are dropped; otherwise only the picture
    // bounds apply.
    const auto put = [&](i64 x, i64 y) {
        if (clipped)
            putIfInChart(x, y);
        else
            PutPixel(x, y);
    };
    // On an axis (i == 0) or a diagonal (i == j) the eight mirrors coincide in pairs, so only four
    // are written. For example, i=0, j=5 gives (cx, cy±5) and (cx±5, cy). When i > j nothing is
    // written.
    if (i == 0) {
        put(cx, cy + j);
        put(cx, cy - j);
        put(cx + j, cy);
        put(cx - j, cy);
    } else if (i == j) {
        put(cx + i, cy + j);
        put(cx - i, cy + j);
        put(cx + i, cy - j);
        put(cx - i, cy - j);
    } else if (j > i) {
        put(cx + i, cy + j);
        put(cx - i, cy + j);
        put(cx + i, cy - j);
        put(cx - i, cy - j);
        put(cx + j, cy + i);
        put(cx - j, cy + i);
        put(cx + j, cy - i);
        put(cx - j, cy - i);
    }
}

// This is a midpoint walk over one octant from (0, r) until i reaches j. When d >= 0 the midpoint
// lies outside, so j steps inward. Trace for r=3: start (0,3) with d=-2, then (1,3) with d=1, then
// (2,2) with d=2, where the loop stops. A radius of 0 writes only the centre.
void TrvClircledCircle::walkCircle(i64 cx, i64 cy, i64 r, bool clipped)
{
    i64 i = 0;
    i64 j = r;
    i64 d = 1 - r;
    plot8(cx, cy, i, j, clipped);
    if (r < 1)
        return;
    do {
        ++i;
        if (d >= 0) {
            --j;
            d += 2 * (i - j) + 1;
        } else {
            d += 2 * i + 1;
        }
        plot8(cx, cy, i, j, clipped);
    } while (i < j);
}

void TrvClircledCircle::DrawChartCircle()
{
    // The chart circle's own rim is written unclipped; only the picture bounds apply.
    walkCircle(centerX_, centerY_, radius_, false);
}

void TrvClircledCircle::DrawCircle()
{
    const i64 xc = circleX_, yc = circleY_, r = circleR_;
    // A negative radius draws nothing, and a circle identical to the chart circle is skipped.
    if (r < 0)
        return;
    if (xc == centerX_ && yc == centerY_ && r == radius_)
        return;
    const Box &b = circleBox_;
    // If the circle's box misses the outer square, the circle cannot reach the disc.
    if (!(b.left <= outer_.right && outer_.left <= b.right && b.top <= outer_.bottom &&
          outer_.top <= b.bottom))
        return;
    // If the box lies within the inner square, the whole circle is inside the disc; it is still
    // walked with clipping.
    if (b.left >= inner_.left && b.right <= inner_.right && b.top >= inner_.top &&
        b.bottom <= inner_.bottom) {
        walkCircle(xc, yc, r, true);
        return;
    }

    // Crossings of the two circles, with the tangent half-angle t on a base circle whose
    // partner's centre never lies left of the base centre.
    const bool chartIsBase = centerX_ < xc;
    const double rho = static_cast<double>(chartIsBase ? radius_ : r);
    const double sigma = static_cast<double>(chartIsBase ? r : radius_);
    const double dx = static_cast<double>(chartIsBase ? centerX_ - xc : xc - centerX_);
    const double dy = static_cast<double>(chartIsBase ? centerY_ - yc : yc - centerY_);
    const i64 baseX = chartIsBase ? centerX_ : xc;
    const i64 baseY = chartIsBase ? centerY_ : yc;
    const double dist2 = dx * dx + dy * dy;
    const double k = dist2 + rho * rho - sigma * sigma;
    const double a = k - 2 * rho * dx;
    const double bq = 4 * rho * dy;
    const double c = k + 2 * rho * dx;
    const double disc = bq * bq - 4 * a * c;
    // With no two distinct crossings, or a zero leading term, the grid circle is drawn only if its
    // centre lies in the disc and it is smaller than the chart circle.
    if (disc <= 0 || a == 0) {
        const double rc = static_cast<double>(radius_);
        if (dist2 <= rc * rc && r < radius_)
            walkCircle(xc, yc, r, true);
        return;
    }
    // For example, t=0 gives (baseX+rho, baseY) and t=1 gives (baseX, baseY+rho).
    const auto pointAt = [&](double t) {
        const double q = 1 + t * t;
        return Point{baseX + roundAway(rho * (1 - t * t) / q), baseY + roundAway(2 * rho * t / q)};
    };
    Point p1 = pointAt((-bq - std::sqrt(disc)) / (2 * a));
    Point p2 = pointAt((-bq + std::sqrt(disc)) / (2 * a));
    // If both crossings round to one pixel and the grid centre lies outside the chart, nothing is
    // drawn.
    if (p1 == p2 && !IsInChart(xc, yc))
        return;

    // The crossings are ordered along the axis where they lie further apart. With the grid centre
    // above the chart centre, p1 takes the smaller x, and below it the larger x. Left of the chart
    // centre, p1 takes the larger y, and right of it the smaller y.
    if (std::llabs(p1.x - p2.x) > std::llabs(p1.y - p2.y)) {
        if ((yc < centerY_ && p2.x < p1.x) || (centerY_ < yc && p1.x < p2.x))
            std::swap(p1, p2);
    } else if ((xc < centerX_ && p1.y < p2.y) || (centerX_ < xc && p2.y < p1.y)) {
        std::swap(p1, p2);
    }

    // Counter-clockwise travel from p1 to p2 measured along x and along y.
    i64 travelX = 4 * r;
    // 4r is one full turn along either axis, so coinciding crossings count as a whole circle. Each
    // case adds the coordinate distance run on each half; for example, r=20 with both points above
    // the centre at x offsets +5 and -3 gives travelX 8.
    i64 travelY = 4 * r;
    if (!(p1 == p2)) {
        if (p1.y < yc) {
            if (p2.y < yc)
                travelX = p1.x >= p2.x ? p1.x - p2.x : 4 * r - (p2.x - p1.x);
            else
                travelX = (p1.x - (xc - r)) + (p2.x - (xc - r));
        } else if (p2.y > yc) {
            travelX = p2.x >= p1.x ? p2.x - p1.x : 4 * r - (p1.x - p2.x);
        } else {
            travelX = ((xc + r) - p1.x) + ((xc + r) - p2.x);
        }
        if (p1.x < xc) {
            if (p2.x < xc)
                travelY = p2.y >= p1.y ? p2.y - p1.y : 4 * r - (p1.y - p2.y);
            else
                travelY = ((yc + r) - p1.y) + ((yc + r) - p2.y);
        } else if (p2.x > xc) {
            travelY = p1.y >= p2.y ? p1.y - p2.y : 4 * r - (p2.y - p1.y);
        } else {
            travelY = (p1.y - (yc - r)) + (p2.y - (yc - r));
        }
    }
    // The arc is used only when both travels are under r/2; for r=40 both must be under 20.
    // Otherwise the whole circle is walked and IsInChart drops its outside part.
    if (std::max(travelX, travelY) < r / 2)
        drawArc(p1, p2);
    else
        walkCircle(xc, yc, r, true);
}

// Both crossings are folded into the first octant, and the midpoint walk runs between them there.
// Each plot8 mirrors the pixels into all eight octants with clipping, so only mirrors inside the
// chart appear.
void TrvClircledCircle::drawArc(Point p1, Point p2)
{
    const i64 xc = circleX_, yc = circleY_, r = circleR_;
    OctantPoint a = toFirstOctant(p1.x - xc, p1.y - yc);
    OctantPoint b = toFirstOctant(p2.x - xc, p2.y - yc);

    i64 i = 0, j = 0, d = 0;
    const auto resume = [&](const OctantPoint &p) {
        i = p.i;
        j = p.j;
        d = (j * j - j) + i * i - r * r; // round((j - 0.5)^2) + i^2 - r^2
        plot8(xc, yc, i, j, true);
    };
    // This is the same update as in walkCircle, with d tested before i advances.
    const auto step = [&] {
        if (d < 0) {
            d += 2 * (i + 1) + 1;
        } else {
            --j;
            d += 2 * (i + 1 - j) + 1;
        }
        ++i;
        plot8(xc, yc, i, j, true);
    };

    // In the same octant, the walk runs from the point with the smaller i to the other point.
    if (a.octant == b.octant) {
        if (b.i < a.i)
            std::swap(a, b);
        resume(a);
        while (i < j && (i < b.i || j > b.j))
            step();
    } else if (a.octant % 2 == b.octant % 2) {
        const OctantPoint &target = a.i > b.i ? a : b;
        i = 0;
        j = r;
        d = 1 - r;
        plot8(xc, yc, i, j, true);
        while (i < j && (i < target.i || j > target.j))
            step();
    } else {
        resume(b.i < a.i ? b : a);
        while (i < j)
            step();
    }
}

// Doubling both spans keeps the half-step start of e an integer. Only the two ends are checked,
// either clamped into the outer square or kept only inside the chart; the pixels between them are
// written as they are. Trace from (0,0) to (2,4): (1,1), (1,2), (2,3), then the end (2,4).
void TrvClircledCircle::bresenham(Point p1, Point p2, bool clampEnds)
{
    const auto putEnd = [&](Point p) {
        if (clampEnds) {
            p = clampToSquare(p);
            PutPixel(p.x, p.y);
        } else {
            putIfInChart(p.x, p.y);
        }
    };
    const i64 sx = p2.x - p1.x >= 0 ? 1 : -1;
    const i64 sy = p2.y - p1.y >= 0 ? 1 : -1;
    const i64 ax = 2 * std::llabs(p2.x - p1.x);
    const i64 ay = 2 * std::llabs(p2.y - p1.y);
    putEnd(p1);
    if (ax == 0 && ay == 0)
        return;
    i64 x = p1.x, y = p1.y;
    if (ax <= ay) {
        i64 e = ax - ay / 2;
        for (;;) {
            if (e >= 0) {
                x += sx;
                e -= ay;
            }
            y += sy;
            e += ax;
            if (y == p2.y)
                break;
            PutPixel(x, y);
        }
    } else {
        i64 e = ay - ax / 2;
        for (;;) {
            if (e >= 0) {
                y += sy;
                e -= ax;
            }
            x += sx;
            e += ay;
            if (x == p2.x)
                break;
            PutPixel(x, y);
        }
    }
    putEnd({x, y});
}

void TrvClircledCircle::DrawLine(int x1, int y1, int x2, int y2)
{
    Point p1{x1, y1}, p2{x2, y2};
    // A single point is written only when it lies in the chart.
    if (p1 == p2) {
        putIfInChart(p1.x, p1.y);
        return;
    }
    const bool in1 = IsInChart(p1.x, p1.y);
    const bool in2 = IsInChart(p2.x, p2.y);
    // When an end lies outside the chart, the line is crossed with the chart circle. A vertical
    // line is solved for y directly; for example, centre (100,100), radius 50 and x=130 give y 60
    // and 140. Any other line uses y = kx + q in the circle equation. A miss or a touch draws
    // nothing.
    if (!(in1 && in2)) {
        const double cx = static_cast<double>(centerX_), cy = static_cast<double>(centerY_);
        const double rc = static_cast<double>(radius_);
        Point a, b;
        if (p1.x == p2.x) {
            const double ex = static_cast<double>(p1.x) - cx;
            const double disc = 4 * cy * cy - 4 * (cy * cy + ex * ex - rc * rc);
            if (disc <= 0)
                return;
            a = {p1.x, roundAway((2 * cy - std::sqrt(disc)) / 2)};
            b = {p1.x, roundAway((2 * cy + std::sqrt(disc)) / 2)};
        } else {
            const double fx1 = static_cast<double>(p1.x), fy1 = static_cast<double>(p1.y);
            const double fx2 = static_cast<double>(p2.x), fy2 = static_cast<double>(p2.y);
            const double k = (fy2 - fy1) / (fx2 - fx1);
            const double q = (fx2 * fy1 - fx1 * fy2) / (fx2 - fx1);
            const double alpha = k * k + 1;
            const double beta = 2 * ((q - cy) * k - cx);
            const double gamma = cx * cx + (q - cy) * (q - cy) - rc * rc;
            const double disc = beta * beta - 4 * alpha * gamma;
            if (disc <= 0)
                return;
            const double xa = (-beta - std::sqrt(disc)) / (2 * alpha);
            const double xb = (-beta + std::sqrt(disc)) / (2 * alpha);
            a = {roundAway(xa), roundAway(k * xa + q)};
            b = {roundAway(xb), roundAway(k * xb + q)};
        }
        // A crossing counts as between the ends by its y when the line is vertical or the crossing
        // shares an end's x; otherwise it is tested strictly by x.
        const auto onSegment = [&](const Point &qp) {
            if (p1.x == p2.x || p1.x == qp.x || qp.x == p2.x)
                return std::min(p1.y, p2.y) <= qp.y && qp.y <= std::max(p1.y, p2.y);
            return std::min(p1.x, p2.x) < qp.x && qp.x < std::max(p1.x, p2.x);
        };
        // One end inside: the outer end is replaced by the crossing on the segment. Both ends
        // outside: the part between the two crossings is drawn only if both lie on the segment.
        if (in1 && !in2) {
            p2 = onSegment(a) ? a : b;
        } else if (!in1 && in2) {
            p1 = onSegment(a) ? a : b;
        } else {
            if (!(onSegment(a) && onSegment(b)))
                return;
            p1 = a;
            p2 = b;
        }
    }
    bresenham(p1, p2, false);
}

TrvClircledCircle::Point TrvClircledCircle::clampToSquare(Point p) const
{
    return {std::clamp(p.x, outer_.left, outer_.right), std::clamp(p.y, outer_.top, outer_.bottom)};
}

// Clips a segment whose p1.x <= p2.x to one region: Box is the outer square, and each strip lies
// beyond one edge of it, between the lines of the two edges beside it. Edge crossings move the
// ends in place, and the tolerance lets crossings that land on a corner pass.
bool TrvClircledCircle::clip(Segment &s, Region region) const
{
    constexpr double tol = 1e-6;
    const i64 L = outer_.left, T = outer_.top, R = outer_.right, B = outer_.bottom;
    // The region's own edges: a strip's inner edge is the square's edge it touches.
    const i64 left = region == Region::RightStrip ? R : L;
    const i64 right = region == Region::LeftStrip ? L : R;
    const i64 top = region == Region::BottomStrip ? B : T;
    const i64 bottom = region == Region::TopStrip ? T : B;

    // Early rejection: wholly beyond one of the region's bounded sides (a strip is open
    // away from the square).
    if (region != Region::LeftStrip && s.p2.x < left)
        return false;
    if (region != Region::RightStrip && right < s.p1.x)
        return false;
    if (region != Region::TopStrip && s.bottom().y < top)
        return false;
    if (region != Region::BottomStrip && bottom < s.top().y)
        return false;

    // This relies on p1 being the upper end of a vertical segment, which DrawLineInBox's ordering
    // gives.
    if (s.p1.x == s.p2.x) {
        // A vertical segment: only its ends are clamped to the region's top and bottom.
        if (region != Region::TopStrip && s.p1.y <= top && top <= s.p2.y)
            s.p1.y = top;
        if (region != Region::BottomStrip && s.p1.y <= bottom && bottom <= s.p2.y)
            s.p2.y = bottom;
        return true;
    }

    const double fx1 = static_cast<double>(s.p1.x), fy1 = static_cast<double>(s.p1.y);
    const double fx2 = static_cast<double>(s.p2.x), fy2 = static_cast<double>(s.p2.y);
    const double k = (fy2 - fy1) / (fx2 - fx1);
    const double q = (fx2 * fy1 - fx1 * fy2) / (fx2 - fx1);
    const auto yPasses = [&](double y) {
        if (region == Region::TopStrip)
            return y < static_cast<double>(T) + tol;
        if (region == Region::BottomStrip)
            return y > static_cast<double>(B) - tol;
        return static_cast<double>(T) - tol < y && y < static_cast<double>(B) + tol;
    };
    const auto xPasses = [&](double x) {
        if (region == Region::LeftStrip)
            return x < static_cast<double>(L) + tol;
        if (region == Region::RightStrip)
            return x > static_cast<double>(R) - tol;
        return static_cast<double>(L) - tol < x && x < static_cast<double>(R) + tol;
    };

    // For example, in Box (0,0)-(100,100) the segment (-50,50)-(50,50) crosses only the left edge,
    // which moves p1 to (0,50).
    bool crossed = false;
    // Vertical edges: the left edge moves p1, the right edge moves p2.
    if (region != Region::LeftStrip && s.p1.x <= left && left <= s.p2.x) {
        const double y = k * static_cast<double>(left) + q;
        if (yPasses(y)) {
            s.p1 = {left, roundAway(y)};
            crossed = true;
        }
    }
    if (region != Region::RightStrip && s.p1.x <= right && right <= s.p2.x) {
        const double y = k * static_cast<double>(right) + q;
        if (yPasses(y)) {
            s.p2 = {right, roundAway(y)};
            crossed = true;
        }
    }
    // Horizontal edges: the top edge moves the top point, the bottom edge the bottom point.
    if (region != Region::TopStrip && s.p1.y != s.p2.y && s.top().y <= top &&
        top <= s.bottom().y) {
        const double x = (static_cast<double>(top) - q) / k;
        if (xPasses(x)) {
            s.top() = {roundAway(x), top};
            crossed = true;
        }
    }
    if (region != Region::BottomStrip && s.p1.y != s.p2.y && s.top().y <= bottom &&
        bottom <= s.bottom().y) {
        const double x = (static_cast<double>(bottom) - q) / k;
        if (xPasses(x)) {
            s.bottom() = {roundAway(x), bottom};
            crossed = true;
        }
    }
    if (crossed)
        return true;

    // No crossing: wholly inside or wholly outside.
    switch (region) {
    case Region::Box:
        return !(s.p1.x < L || R < s.p2.x || s.p1.y < T || B < s.p1.y);
    case Region::LeftStrip:
        return !(L < s.p2.x || s.p1.y < T || B < s.p1.y);
    case Region::RightStrip:
        return !(s.p1.x < R || s.p1.y < T || B < s.p1.y);
    case Region::TopStrip:
        return !(s.p1.x < L || R < s.p2.x || T < s.p1.y);
    case Region::BottomStrip:
        return !(s.p1.x < L || R < s.p2.x || s.p1.y < B);
    }
    return false;
}

void TrvClircledCircle::DrawLineInBox(int x1, int y1, int x2, int y2)
{
    Point a{x1, y1}, b{x2, y2};
    if (a == b) {
        const Point p = clampToSquare(a);
        PutPixel(p.x, p.y);
        return;
    }
    // Ordering by x, then y, gives clip the left-to-right segment it needs; topIsP1 records which
    // end is higher.
    if (b.x < a.x || (a.x == b.x && b.y < a.y))
        std::swap(a, b);
    Segment ordered{a, b, a.y < b.y};

    Segment work = ordered;
    if (clip(work, Region::Box))
        bresenham(work.p1, work.p2, true);

    const i64 L = outer_.left, T = outer_.top, R = outer_.right, B = outer_.bottom;
    // Each clip changes work in place, so it is reset before every region. A strip's part is laid
    // flat along that edge as a row of pixels, so a line leaving the square runs along its border.
    work = ordered;
    if (clip(work, Region::LeftStrip))
        for (i64 y = std::min(work.p1.y, work.p2.y); y <= std::max(work.p1.y, work.p2.y); ++y)
            PutPixel(L, y);
    work = ordered;
    if (clip(work, Region::TopStrip))
        for (i64 x = work.p1.x; x <= work.p2.x; ++x)
            PutPixel(x, T);
    work = ordered;
    if (clip(work, Region::RightStrip))
        for (i64 y = std::min(work.p1.y, work.p2.y); y <= std::max(work.p1.y, work.p2.y); ++y)
            PutPixel(R, y);
    work = ordered;
    if (clip(work, Region::BottomStrip))
        for (i64 x = work.p1.x; x <= work.p2.x; ++x)
            PutPixel(x, B);
}
