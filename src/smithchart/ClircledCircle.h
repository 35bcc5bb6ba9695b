#pragma once
// One-colour circles, arcs and lines written straight into the rows of a 24-bit picture
// (blue, green, red per pixel), clipped to the chart circle: the Smith and polar grids are
// drawn pixel by pixel through it instead of through a painter.
#include <cstdint>

// Rounds half away from zero after holding v within +-limit; a NaN gives 0. Every pixel
// coordinate of the chart goes through it before it becomes an integer.
std::int64_t RoundHalfAwayWithin(double v, double limit);

class TrvClircledCircle {
public:
    // rows: one address per picture row, row 0 first; width/height: the picture's size. Nothing
    // is ever written outside the picture, whatever the chart circle or the coordinates.
    TrvClircledCircle(std::uint8_t *const *rows, int width, int height, int centerX,
                      int centerY, int radius);

    void SetCircleX(int x);
    void SetCircleY(int y);
    void SetCircleR(int r);
    // 0x00BBGGRR, red in the low byte.
    void SetColor(std::uint32_t rgb);

    bool IsInChart(std::int64_t x, std::int64_t y) const;
    void DrawCircle();
    void DrawChartCircle();
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLineInBox(int x1, int y1, int x2, int y2);

    // The glyphs of the chart's markers are written through the same pixel writer.
    void PutPixel(std::int64_t x, std::int64_t y);

    int OuterLeft() const { return outer_.left; }
    int OuterTop() const { return outer_.top; }
    int OuterRight() const { return outer_.right; }
    int OuterBottom() const { return outer_.bottom; }

    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Point &) const = default;
    };
    struct Box {
        std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    };

private:
    enum class Region { Box, LeftStrip, TopStrip, RightStrip, BottomStrip };
    struct Segment {
        Point p1, p2;
        bool topIsP1 = false;
        Point &top() { return topIsP1 ? p1 : p2; }
        Point &bottom() { return topIsP1 ? p2 : p1; }
    };

    void plot8(std::int64_t cx, std::int64_t cy, std::int64_t i, std::int64_t j, bool clipped);
    void walkCircle(std::int64_t cx, std::int64_t cy, std::int64_t r, bool clipped);
    void putIfInChart(std::int64_t x, std::int64_t y);
    void drawArc(Point p1, Point p2);
    void bresenham(Point p1, Point p2, bool clampEnds);
    bool clip(Segment &s, Region region) const;
    Point clampToSquare(Point p) const;
    void recomputeCircleBox();

    std::uint8_t *const *rows_;
    int width_;
    int height_;
    std::int64_t centerX_, centerY_, radius_;
    Box outer_;
    Box inner_;
    std::int64_t circleX_ = 0, circleY_ = 0, circleR_ = 0;
    std::uint8_t blue_ = 0, green_ = 0, red_ = 0;
    Box circleBox_;
};
