// Coordinates, sizes and offsets far beyond what the device can hold: what is visible of
// them is painted, and nothing else breaks.

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "paint_support.h"

namespace painttest {
namespace {

using E = Expect;

// The fixture adds nothing of its own. Through PaintTest a test here also fails when a kernel
// holds more blocks at its end than before, so an object dropped for its geometry must give back
// what it took.
class PaintHugeValuesTest : public PaintTest {};

TEST_F(PaintHugeValuesTest, GeometryFarOutsideShowsItsVisiblePart) {
    const PictureCase cases[] = {
        {"line from far left to far right",
         [](Drawing& d) {
             // A pen one pixel wide centred on 50.5 covers y from 50 to 51, exactly row 50, so its
             // pixels take the full colour. Probing rows 48 and 52 leaves one row of tolerance on
             // either side.
             auto l = line(px(-1e12, 50.5), px(1e12, 50.5), pen(kBlue, 1));
             d.add(l);
         },
         {{0, 50, E::Fill},
          {50, 50, E::Fill},
          {99, 50, E::Fill},
          {50, 48, E::White},
          {50, 52, E::White}}},
        {"line between the largest doubles",
         [](Drawing& d) {
             // The ends are 2e308 apart, more than a double can hold, so subtracting one from the
             // other gives infinity.
             auto l = line(px(-1e308, 50.5), px(1e308, 50.5), pen(kBlue, 1));
             d.add(l);
         },
         {{0, 50, E::Fill}, {99, 50, E::Fill}, {50, 48, E::White}}},
        {"dashed line across a billion pixels",
         [](Drawing& d) {
             // The pattern runs over 2e9 pixels. Whether a pixel of row 50 falls on a dash or a
             // gap is left open, so only rows beside the line are probed.
             auto l = line(px(-1e9, 50.5), px(1e9, 50.5), pen(kBlue, 1, VEC_PEN_DASH));
             d.add(l);
         },
         {{50, 48, E::White}, {50, 52, E::White}}},
        {"circle of huge radius touching the view from below",
         [](Drawing& d) {
             // The top of the circle is at 50 + 1e8 - 1e8 = 50. Fifty pixels to the side the edge
             // has dropped by only 50 * 50 / (2 * 1e8) = 0.0000125 pixels, so the view shows a
             // flat horizon even at column 0.
             auto c = circle(px(50, 50 + 1e8), 1e8, nullPen(), brush(kBlue));
             d.add(c);
         },
         {{50, 52, E::Fill},
          {0, 52, E::Fill},
          {99, 99, E::Fill},
          {50, 48, E::White},
          {0, 48, E::White}}},
        {"outline of a huge circle crosses the view",
         [](Drawing& d) {
             auto c = circle(px(50, 50 + 1e8), 1e8, pen(kBlue, 2), nullBrush());
             d.add(c);
         },
         {{50, 50, E::Ink},
          {0, 50, E::Ink},
          {99, 50, E::Ink},
          {50, 55, E::White},
          {50, 45, E::White}}},
        {"rectangle covering the view many times over",
         [](Drawing& d) {
             // The border lies 1e15 pixels away. It is red so that a border wrongly pulled into
             // the view would differ from the blue the probes demand.
             auto r = rectangle(px(-1e15, -1e15), px(1e15, 1e15), pen(kRed, 3), brush(kBlue));
             d.add(r);
         },
         {{0, 0, E::Fill}, {50, 50, E::Fill}, {99, 99, E::Fill}}},
        {"triangle with far vertices",
         [](Drawing& d) {
             // The top edge runs along y = 50 and the other two sides are still about 1e9 pixels
             // away at row 52, so even column 1 is inside.
             std::vector<VecPoint> points = {px(-1e9, 50), px(1e9, 50), px(50, 1e9)};
             auto p = polygon(points, nullPen(), brush(kBlue));
             d.add(p);
         },
         {{50, 60, E::Fill}, {1, 52, E::Fill}, {50, 40, E::White}}},
        {"pen wider than any device",
         [](Drawing& d) {
             // Half the width is about 1.07e9 pixels on either side of y = 50, which buries the
             // canvas. The pen is blue because Fill compares with the case's fill colour, kBlue by
             // default.
             auto l = line(px(0, 50), px(100, 50), pen(kBlue, INT32_MAX));
             d.add(l);
         },
         {{0, 0, E::Fill}, {99, 99, E::Fill}}},
        {"objects entirely far away",
         [](Drawing& d) {
             auto r = rectangle(px(1e9, 1e9), px(2e9, 2e9), pen(kRed, 3), brush(kBlue));
             auto e = ellipse(px(-5e7, 0), 1e6, 1e6, pen(kRed, 3), brush(kBlue));
             auto a = arc(px(0, -1e300), 10, 0, 270, pen(kRed, 3));
             d.add(r);
             d.add(e);
             d.add(a);
         },
         {{0, 0, E::White}, {50, 50, E::White}, {99, 99, E::White}}},
    };
    for (const PictureCase& c : cases)
        checkPicture(c);
}

TEST_F(PaintHugeValuesTest, ObjectsWithoutFiniteGeometryAreSkippedAlone) {
    // Each case ends with a blue square that must appear, which shows that a bad object costs only
    // itself. checkPicture also demands status 1, so skipping must not count as a failure.
    const PictureCase cases[] = {
        {"not-a-number end point",
         [](Drawing& d) {
             auto l = line(px(10, 10), {NAN, 0, 0, 0}, pen(kRed, 3));
             auto r = rectangle(px(40, 40), px(60, 60), nullPen(), brush(kBlue));
             d.add(l);
             d.add(r);
         },
         {{50, 50, E::Fill}, {10, 10, E::White}}},
        {"infinite radius and angles",
         [](Drawing& d) {
             // Red at (10, 10) or (75, 50) would mean that the infinite circle had been filled
             // over the view.
             auto c = circle(px(50, 50), INFINITY, pen(kRed, 3), brush(kRed));
             auto a = arc(px(50, 50), 20, NAN, 90, pen(kRed, 3));
             auto p = filledArc(VEC_PIE, px(50, 50), 20, 0, INFINITY, pen(kRed, 3), brush(kRed));
             auto r = rectangle(px(40, 40), px(60, 60), nullPen(), brush(kBlue));
             d.add(c);
             d.add(a);
             d.add(p);
             d.add(r);
         },
         {{50, 50, E::Fill}, {10, 10, E::White}, {75, 50, E::White}}},
        {"one bad point in a polygon",
         [](Drawing& d) {
             // The edge between the two finite points would pass through (50, 10). That probe must
             // be white, so the polygon is dropped whole and not drawn from its good points.
             std::vector<VecPoint> points = {px(10, 10), px(90, 10), {INFINITY, 0, 0, 0}};
             auto p = polygon(points, pen(kRed, 1), brush(kRed));
             auto r = rectangle(px(40, 40), px(60, 60), nullPen(), brush(kBlue));
             d.add(p);
             d.add(r);
         },
         {{50, 50, E::Fill}, {50, 10, E::White}}},
    };
    for (const PictureCase& c : cases)
        checkPicture(c);
}

TEST_F(PaintHugeValuesTest, HugePanAndExtentsPaintWithoutFailing) {
    struct Case {
        const char* name;
        VecPoint a, b;
        int32_t panX, panY;
    };
    // INT32_MIN has no positive counterpart in int32_t, so negating that pan would overflow. The
    // largest extents span 3.4e308, which is infinite as a double, and the square of 1e-300
    // underflows to zero.
    const Case cases[] = {
        {"largest pan", {0, 0, 0, 0}, {10, 10, 0, 0}, INT32_MAX, INT32_MIN},
        {"extents of the largest doubles",
         {-1.7e308, -1.7e308, 0, 0},
         {1.7e308, 1.7e308, 0, 0},
         0,
         0},
        {"tiny extents", {0, 0, 0, 0}, {1e-300, 1e-300, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(50, 50);
        Drawing drawing;
        // The same two points serve as corners, as line ends, and as the ellipse's centre with b's
        // coordinates as its other sizes, so one table row strains all three kinds.
        auto r = rectangle(c.a, c.b, pen(kRed, 2), brush(kBlue, VEC_BRUSH_HATCHED, 4));
        auto l = line(c.a, c.b, pen(kRed, 1, VEC_PEN_DOT));
        auto e = ellipse(c.a, c.b.x, c.b.y, pen(kRed, 1), brush(kBlue));
        drawing.add(r);
        drawing.add(l);
        drawing.add(e);
        drawing.fit();
        drawing.pan(c.panX, c.panY);
        // Only the status is checked, since no particular pixels are promised at these scales.
        EXPECT_EQ(drawing.paint(canvas), 1);
    }
}

// Drawings built from extreme values paint without failing, hanging or touching memory they
// should not (the sanitizer build checks the last).
TEST_F(PaintHugeValuesTest, ExtremeValuesInEveryKindPaintWithoutHarm) {
    const double extremes[] = {0,        0.5,       -0.5,  1e-300, 3e6,     -4.2e6,   8.4e6,
                               1e9,      -1e15,     1e300, -1e300, 1.7e308, -1.7e308, NAN,
                               INFINITY, -INFINITY, 37.25, -12.5,  99.75};
    const size_t n = sizeof extremes / sizeof extremes[0];
    // The fixed seed repeats the sequence on each run. Function arguments are evaluated in an
    // unspecified order, though, so another compiler may build different drawings from it.
    uint32_t state = 12345;
    auto next = [&]() {
        // The arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly (the
        // lowest just alternates), so they are shifted out before callers take small remainders.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // About one value in three is extreme; the others are whole numbers from -20 to 119, in and
    // around the view. The double 20.0 matters: a remainder of 5 gives -15, where unsigned
    // subtraction would wrap.
    auto value = [&]() { return next() % 3 == 0 ? extremes[next() % n] : (next() % 140) - 20.0; };
    auto point = [&]() { return VecPoint{value(), -value(), 0, 0}; };
    auto anyPen = [&]() {
        const int32_t widths[] = {0, 1, 3, 40, 100000, INT32_MAX, -5};
        return pen(next() & 0xFFFFFF, widths[next() % 7], next() % 6);
    };
    auto anyBrush = [&]() { return brush(next() & 0xFFFFFF, next() % 3, next() % 8); };
    // The generator is not restarted between the four combinations, so each paints different
    // objects, and repeating a later one needs the draws before it.
    for (Target target : kTargets) {
        for (bool fit : {false, true}) {
            SCOPED_TRACE(std::string(targetName(target)) + (fit ? ", fit mode" : ""));
            Canvas canvas(64, 48);
            Drawing drawing;
            for (int i = 0; i < 120; ++i) {
                std::vector<VecPoint> points;
                // One to nine points, never none, so curves and polygons also meet counts too
                // small for a proper shape.
                for (uint32_t k = next() % 9 + 1; k > 0; --k)
                    points.push_back(point());
                std::vector<uint8_t> types;
                for (size_t k = 0; k < points.size(); ++k) {
                    // Codes are drawn without regard to position: a figure may lack its opening
                    // move, a curve may lack its full group of points, and 0 and 255 come up as
                    // well.
                    const uint8_t codes[] = {VEC_PT_MOVETO,
                                             VEC_PT_LINETO,
                                             VEC_PT_BEZIERTO,
                                             VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE,
                                             0,
                                             255};
                    types.push_back(codes[next() % 6]);
                }
                // Points and types are drawn even for kinds that ignore them. Adding or removing a
                // draw anywhere changes every later object.
                switch (next() % 10) {
                case 0: {
                    auto l = line(point(), point(), anyPen());
                    drawing.add(l);
                    break;
                }
                case 1: {
                    auto r = rectangle(point(), point(), anyPen(), anyBrush());
                    drawing.add(r);
                    break;
                }
                case 2: {
                    auto e = ellipse(point(), value(), value(), anyPen(), anyBrush());
                    drawing.add(e);
                    break;
                }
                case 3: {
                    auto a = filledArc(next() % 2 ? VEC_PIE : VEC_CHORD, point(), value(), value(),
                                       value(), anyPen(), anyBrush());
                    drawing.add(a);
                    break;
                }
                case 4: {
                    auto a = arc(point(), value(), value(), value(), anyPen());
                    drawing.add(a);
                    break;
                }
                case 5: {
                    auto p = polygon(points, anyPen(), anyBrush());
                    drawing.add(p);
                    break;
                }
                case 6: {
                    auto p = polyDraw(points, types, anyPen(), anyBrush());
                    drawing.add(p);
                    break;
                }
                case 7: {
                    const uint32_t kinds[] = {VEC_QUADCURVE, VEC_SPLINE};
                    auto c = curveEx(kinds[next() % 2], points, next() % 2, anyPen());
                    drawing.add(c);
                    break;
                }
                case 8: {
                    auto c = curve(points, anyPen());
                    drawing.add(c);
                    break;
                }
                default: {
                    auto c = circle(point(), value(), anyPen(), anyBrush());
                    drawing.add(c);
                    break;
                }
                }
            }
            if (fit) drawing.fit();
            EXPECT_EQ(drawing.paint(canvas, target), 1);
        }
    }
}

} // namespace
} // namespace painttest
