// Every object kind painted, checked by pixels that must be filled, painted or left white.
// Without fit mode one drawing unit is one pixel, so the geometry below is in pixels.

#include <cmath>
#include <numbers>

#include "paint_support.h"

namespace painttest {
namespace {

using E = Expect;

// Builds small drawings and probes single pixels of the painted result. Most tests keep a table
// whose rows hold a name, a builder that adds objects to a Drawing, and a list of pixels with the
// state expected at each; checkPicture() then takes one row at a time. Fill asks for the case's
// fill colour, Ink for a painted pixel and White for untouched ground. Angles run
// counter-clockwise from the right while pixel rows count downwards, so a positive sweep goes up
// the canvas. The layer test works on the canvas and the drawing's handle itself, because it has
// to place an object in a second layer.
class PaintShapesTest : public PaintTest {};

TEST_F(PaintShapesTest, ClosedShapesFillInsideAndLeaveOutsideWhite) {
    // The builders capture both by reference, which holds because the rows are used only in the
    // loop at the end of this function.
    const VecPen red = pen(kRed, 1);
    const VecBrush blue = brush(kBlue);
    const PictureCase cases[] = {
        {"rectangle",
         [&](Drawing& d) {
             // Pixel (21, 21) must be pure fill, so the one-pixel outline on the edge at 20 may
             // not spread inwards. Pixel (50, 60) lies on the bottom edge itself and is asked only
             // for ink.
             auto r = rectangle(px(20, 20), px(80, 60), red, blue);
             d.add(r);
         },
         {{50, 40, E::Fill},
          {21, 21, E::Fill},
          {10, 10, E::White},
          {90, 70, E::White},
          {50, 65, E::White},
          {50, 60, E::Ink}}},
        {"rectangle given by its other two corners",
         [&](Drawing& d) {
             // The first corner has the larger x here, so the painter has to order the corners
             // itself; the area is still x 20 to 80 and y 20 to 60.
             auto r = rectangle(px(80, 20), px(20, 60), red, blue);
             d.add(r);
         },
         {{50, 40, E::Fill}, {10, 40, E::White}, {90, 40, E::White}}},
        {"ellipse",
         [&](Drawing& d) {
             // Pixel (72, 38) is inside the bounding box but outside the curve: (22/30)² +
             // (12/15)² is about 1.18, more than 1. It would be filled if the box were painted
             // instead of the ellipse.
             auto e = ellipse(px(50, 50), 30, 15, red, blue);
             d.add(e);
         },
         {{50, 50, E::Fill},
          {75, 50, E::Fill},
          {50, 60, E::Fill},
          {50, 70, E::White},
          {85, 50, E::White},
          {72, 38, E::White}}},
        {"ellipse with negative radii is the same ellipse",
         [&](Drawing& d) {
             auto e = ellipse(px(50, 50), -30, -15, red, blue);
             d.add(e);
         },
         {{50, 50, E::Fill},
          {75, 50, E::Fill},
          {50, 60, E::Fill},
          {50, 70, E::White},
          {85, 50, E::White}}},
        {"circle",
         [&](Drawing& d) {
             // Pixel (66, 66) is 16 off the centre both ways, and 16² + 16² = 512 exceeds 20² =
             // 400, so it is outside although within the bounding square.
             auto c = circle(px(50, 50), 20, red, blue);
             d.add(c);
         },
         {{50, 50, E::Fill},
          {65, 50, E::Fill},
          {50, 35, E::Fill},
          {66, 66, E::White},
          {50, 75, E::White}}},
        {"pie of the upper right quadrant",
         [&](Drawing& d) {
             // Pixel (75, 25) lies in the right quadrant but about 35 pixels from the centre,
             // beyond the radius of 30. The other white pixels are one in each remaining quadrant.
             auto p = filledArc(VEC_PIE, px(50, 50), 30, 0, 90, red, blue);
             d.add(p);
         },
         {{60, 40, E::Fill},
          {40, 40, E::White},
          {40, 60, E::White},
          {60, 60, E::White},
          {75, 25, E::White}}},
        {"pie with a negative sweep turns clockwise",
         [&](Drawing& d) {
             auto p = filledArc(VEC_PIE, px(50, 50), 30, 0, -90, red, blue);
             d.add(p);
         },
         {{60, 60, E::Fill}, {60, 40, E::White}, {40, 60, E::White}}},
        {"pie starting at a large angle",
         [&](Drawing& d) {
             // 900 degrees is two full turns and 180, so the pie runs from 180 to 270 degrees, the
             // lower left quadrant on the canvas.
             auto p = filledArc(VEC_PIE, px(50, 50), 30, 720 + 180, 90, red, blue);
             d.add(p);
         },
         {{40, 60, E::Fill}, {60, 40, E::White}, {60, 60, E::White}}},
        {"chord of a half circle",
         [&](Drawing& d) {
             auto c = filledArc(VEC_CHORD, px(50, 50), 30, 0, 180, red, blue);
             d.add(c);
         },
         {{50, 40, E::Fill}, {30, 45, E::Fill}, {50, 60, E::White}}},
        {"chord of a quarter leaves the centre out",
         [&](Drawing& d) {
             // The chord joins (80, 50) and (50, 20), the line x - y = 30. Pixel (68, 32) gives 36
             // and is on the arc's side; (58, 42) gives 16 and stays white, where a pie would have
             // filled it.
             auto c = filledArc(VEC_CHORD, px(50, 50), 30, 0, 90, red, blue);
             d.add(c);
         },
         {{68, 32, E::Fill}, {50, 50, E::White}, {58, 42, E::White}}},
        {"polygon filled even-odd leaves the star's centre empty",
         [&](Drawing& d) {
             std::vector<VecPoint> star;
             for (int k = 0; k < 5; ++k) {
                 // Steps of 144 degrees are two fifths of a turn, so joining the points in this
                 // order makes a five-pointed star whose centre is wound twice. Even-odd filling
                 // leaves that centre empty, where non-zero winding would fill it. The sine is
                 // subtracted because pixel rows count downwards.
                 const double a = (90 + 144 * k) * std::numbers::pi / 180;
                 star.push_back(px(50 + 40 * std::cos(a), 50 - 40 * std::sin(a)));
             }
             auto p = polygon(star, nullPen(), blue);
             d.add(p);
         },
         {{50, 20, E::Fill}, {50, 50, E::White}, {50, 95, E::White}}},
        {"polygon is closed by its outline",
         [&](Drawing& d) {
             // The first point is not repeated at the end. The third side from (90, 90) back to
             // (10, 10) is the polygon's own closing edge, and (50, 50) lies on it.
             std::vector<VecPoint> corner = {px(10, 10), px(90, 10), px(90, 90)};
             auto p = polygon(corner, pen(kRed, 3), nullBrush());
             d.add(p);
         },
         {{50, 50, E::Ink}, {50, 10, E::Ink}, {70, 40, E::White}}},
    };
    for (const PictureCase& c : cases)
        checkPicture(c);
}

TEST_F(PaintShapesTest, OpenShapesStrokeTheirPath) {
    const VecPen red3 = pen(kRed, 3);
    const PictureCase cases[] = {
        {"line",
         [&](Drawing& d) {
             // Pixel (95, 95) continues the line past its end at (90, 90), so it catches a line
             // drawn too long.
             auto l = line(px(10, 10), px(90, 90), pen(kRed, 1));
             d.add(l);
         },
         {{20, 20, E::Ink},
          {50, 50, E::Ink},
          {85, 85, E::Ink},
          {50, 60, E::White},
          {60, 50, E::White},
          {95, 95, E::White}}},
        {"polyline is not closed",
         [&](Drawing& d) {
             // These are the corners of the closed polygon in the test above. There (50, 50) had
             // to be ink, here it must be white, since the only difference is the missing third
             // side.
             std::vector<VecPoint> points = {px(10, 10), px(90, 10), px(90, 90)};
             auto p = polyline(points, red3);
             d.add(p);
         },
         {{50, 10, E::Ink}, {90, 50, E::Ink}, {50, 50, E::White}, {30, 30, E::White}}},
        {"arc of a quarter circle",
         [&](Drawing& d) {
             // The middle of the arc is at 45 degrees: 50 + 30 × 0.707 is about 71 across and 50 -
             // 21.2 about 29 down. Pixel (60, 40) is inside the quadrant and shows that an arc is
             // neither filled nor joined to its centre.
             auto a = arc(px(50, 50), 30, 0, 90, red3);
             d.add(a);
         },
         {{71, 29, E::Ink},
          {80, 50, E::Ink},
          {50, 20, E::Ink},
          {50, 50, E::White},
          {29, 71, E::White},
          {60, 40, E::White}}},
        {"Bezier curve bends towards its control points and ends in a line",
         [&](Drawing& d) {
             // Halfway along the Bezier segment the height is (80 + 3 × 20 + 3 × 20 + 80) / 8 =
             // 35, hence the ink at (50, 35). The control points themselves stay white. The fifth
             // point is left over after one segment of three and is reached by a straight line.
             std::vector<VecPoint> points = {px(10, 80), px(10, 20), px(90, 20), px(90, 80),
                                             px(90, 95)};
             auto c = curve(points, red3);
             d.add(c);
         },
         {{50, 35, E::Ink},
          {11, 79, E::Ink},
          {90, 90, E::Ink},
          {10, 20, E::White},
          {50, 80, E::White},
          {50, 20, E::White}}},
        {"quadratic curve, open",
         [&](Drawing& d) {
             // The curve's middle is at (80 + 2 × 0 + 80) / 4 = 40, well short of the control
             // point at 0. Pixel (50, 80) lies on the straight way back to the start, which only
             // the closed case below paints.
             std::vector<VecPoint> points = {px(10, 80), px(50, 0), px(90, 80)};
             auto c = curveEx(VEC_QUADCURVE, points, false, red3);
             d.add(c);
         },
         {{50, 40, E::Ink}, {50, 5, E::White}, {50, 80, E::White}}},
        {"quadratic curve, closed back to its first point",
         [&](Drawing& d) {
             std::vector<VecPoint> points = {px(10, 80), px(50, 0), px(90, 80)};
             auto c = curveEx(VEC_QUADCURVE, points, true, red3);
             d.add(c);
         },
         {{50, 40, E::Ink}, {50, 80, E::Ink}, {50, 60, E::White}}},
        {"spline passes through every point",
         [&](Drawing& d) {
             std::vector<VecPoint> points = {px(10, 50), px(50, 20), px(90, 50), px(50, 80)};
             auto c = curveEx(VEC_SPLINE, points, false, red3);
             d.add(c);
         },
         {{50, 20, E::Ink},
          {90, 50, E::Ink},
          {50, 80, E::Ink},
          {50, 50, E::White},
          {20, 70, E::White}}},
        {"closed spline joins its last point to the first",
         [&](Drawing& d) {
             // The straight way from (50, 80) to (10, 50) passes x = 25 at about y = 61. The ink
             // expected at (25, 69) lies outside it, so the closing piece has to be curved like
             // the rest.
             std::vector<VecPoint> points = {px(10, 50), px(50, 20), px(90, 50), px(50, 80)};
             auto c = curveEx(VEC_SPLINE, points, true, red3);
             d.add(c);
         },
         {{10, 50, E::Ink}, {50, 80, E::Ink}, {50, 50, E::White}, {25, 69, E::Ink}}},
        {"point is a dot as wide as its pen",
         [&](Drawing& d) {
             // A pen of 6 gives a dot reaching 3 pixels from its centre, so 2 pixels off is inside
             // and 5 pixels off is outside.
             auto p = vertex(px(50, 50), pen(kRed, 6));
             d.add(p);
         },
         {{50, 50, E::Fill},
          {48, 50, E::Fill},
          {50, 51, E::Fill},
          {55, 50, E::White},
          {50, 45, E::White}}},
    };
    // Taken by value because the fill colour is changed and the table is const.
    for (PictureCase c : cases) {
        // No case here has a brush. The only colour is the red pen's, so Fill has to mean red for
        // the dot's pixels.
        c.fill = kRed;
        checkPicture(c);
    }
}

TEST_F(PaintShapesTest, PolyDrawFillsClosedFiguresAndStrokesOpenOnes) {
    // The arch's top is at (90 + 3 × 60 + 3 × 60 + 90) / 8 = 67.5, so (25, 62) is inside the
    // control polygon but above the curve and must stay white.
    std::vector<VecPoint> points = {// a closed triangle of lines
                                    px(10, 40), px(25, 10), px(40, 40),
                                    // an open corner: were it closed, (85, 15) would be inside
                                    px(60, 10), px(90, 10), px(90, 40),
                                    // a closed Bezier arch
                                    px(10, 90), px(10, 60), px(40, 60), px(40, 90)};
    // One entry for each point, in the same order. A move starts a new figure, Bezier entries come
    // in threes, and the close flag is set on a figure's last point.
    std::vector<uint8_t> types = {VEC_PT_MOVETO,
                                  VEC_PT_LINETO,
                                  VEC_PT_LINETO | VEC_PT_CLOSEFIGURE,
                                  VEC_PT_MOVETO,
                                  VEC_PT_LINETO,
                                  VEC_PT_LINETO,
                                  VEC_PT_MOVETO,
                                  VEC_PT_BEZIERTO,
                                  VEC_PT_BEZIERTO,
                                  VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE};
    checkPicture({"polydraw",
                  [&](Drawing& d) {
                      auto p = polyDraw(points, types, pen(kRed, 1), brush(kBlue));
                      d.add(p);
                  },
                  {{25, 30, E::Fill},
                   {85, 15, E::White},
                   {75, 10, E::Ink},
                   {90, 25, E::Ink},
                   {25, 82, E::Fill},
                   {25, 62, E::White},
                   {50, 60, E::White}}});
}

TEST_F(PaintShapesTest, NullPenDrawsNoOutlineAndNullBrushNoFill) {
    const PictureCase cases[] = {
        {"rectangle with a null pen",
         [](Drawing& d) {
             // With no outline over the edge the fill's own border shows: pixel 20 is the first
             // filled column and 19 is white.
             auto r = rectangle(px(20, 20), px(80, 60), nullPen(), brush(kBlue));
             d.add(r);
         },
         {{20, 40, E::Fill}, {50, 40, E::Fill}, {19, 40, E::White}, {50, 61, E::White}}},
        {"rectangle with a null brush",
         [](Drawing& d) {
             auto r = rectangle(px(20, 20), px(80, 60), pen(kRed, 2), nullBrush());
             d.add(r);
         },
         {{50, 40, E::White}, {20, 40, E::Ink}, {80, 40, E::Ink}}},
        {"line with a null pen",
         [](Drawing& d) {
             auto l = line(px(10, 50), px(90, 50), nullPen());
             d.add(l);
         },
         {{50, 50, E::White}, {50, 49, E::White}}},
        {"point with a null pen",
         [](Drawing& d) {
             // The width of 9 is there to show that the null style wins over the width.
             auto p = vertex(px(50, 50), pen(kRed, 9, VEC_PEN_NULL));
             d.add(p);
         },
         {{50, 50, E::White}}},
    };
    for (const PictureCase& c : cases)
        checkPicture(c);
}

TEST_F(PaintShapesTest, LaterObjectsPaintOverEarlierOnesAcrossLayers) {
    Canvas canvas(100, 100);
    Drawing drawing;
    auto below = rectangle(px(10, 10), px(60, 60), nullPen(), brush(kBlue));
    drawing.add(below);
    LayerDescription description{};
    description.size = sizeof description;
    LayerHandle second{};
    // The layer has to exist before the object is added, because the object call takes the handle
    // filled in here. An assertion stops the test if there is no layer to go on with.
    ASSERT_EQ(vecAddLayer(drawing.get(), &description, &second, VEC_LAYER_LAST), 1);
    auto above = rectangle(px(40, 40), px(90, 90), nullPen(), brush(kGreen));
    ObjectHandle object{};
    // The raw call is used because the object goes into the layer named by the handle, which
    // drawing.add() is not given.
    ASSERT_EQ(vecAddObject(drawing.get(), &second, VEC_RECTANGLE, &above.header, &object), 1);
    ASSERT_EQ(drawing.paint(canvas), 1);
    EXPECT_EQ(canvas.at(20, 20), rgbOf(kBlue));
    // The rectangles overlap from 40 to 60, so this pixel belongs to both and shows which was
    // painted last. The other two pixels belong to one rectangle each.
    EXPECT_EQ(canvas.at(50, 50), rgbOf(kGreen));
    EXPECT_EQ(canvas.at(80, 80), rgbOf(kGreen));
}

} // namespace
} // namespace painttest
