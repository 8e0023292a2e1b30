// Shapes, pens, fills, ink bounds and the fit, as every output receives them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry.h"
#include "vector_builder.h"
#include "vector_kernel.h"

namespace {

using namespace vecdesc;

// Lets any description be handed to buildShape, which takes the general object. Only the struct's
// bytes are copied, so the points and strings it refers to must stay alive until the shape is
// built.
template <typename T> VecAnyObject any(const T& description) {
    VecAnyObject d{};
    static_assert(sizeof(T) <= sizeof d);
    std::memcpy(&d, &description, sizeof description);
    return d;
}

TEST(GeometryShape, RectangleStartsTopLeftWhateverTheCornerOrder) {
    // Dashes start at the outline's first point: every corner order gives the same outline.
    for (const auto& [a, b] : {std::pair{point(0, 0), point(10, 5)},
                               {point(10, 5), point(0, 0)},
                               {point(10, 0), point(0, 5)},
                               {point(0, 5), point(10, 0)}}) {
        geo::Shape s;
        ASSERT_TRUE(geo::buildShape(VEC_RECTANGLE, any(rectangle(a, b)), 1, s));
        const auto& p = s.outline.points();
        // Four points suffice for four sides, because the closing step draws the last side back to
        // the first point.
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0].x, 0);
        EXPECT_EQ(p[0].y, 5); // the top, as drawing y grows upwards
        EXPECT_EQ(p[1].x, 10);
        EXPECT_EQ(p[1].y, 5);
        EXPECT_EQ(s.outline.ops().back(), geo::Outline::Close);
    }
}

TEST(GeometryShape, QuadraticSegmentIsRaisedToTheCubicItEquals) {
    std::vector<VecPoint> points{point(0, 0), point(3, 6), point(6, 0)};
    geo::Shape s;
    ASSERT_TRUE(geo::buildShape(VEC_QUADCURVE, any(curveEx(VEC_QUADCURVE, points, false)), 1, s));
    const auto& p = s.outline.points();
    // Each inner control point lies two thirds of the way from an end to the quadratic's control
    // point: from (0, 0) towards (3, 6) gives (2, 4), and from (6, 0) gives (4, 4).
    ASSERT_EQ(p.size(), 4u);
    EXPECT_DOUBLE_EQ(p[1].x, 2);
    EXPECT_DOUBLE_EQ(p[1].y, 4);
    EXPECT_DOUBLE_EQ(p[2].x, 4);
    EXPECT_DOUBLE_EQ(p[2].y, 4);
    // The ends are marked as points of the drawing itself, the two computed control points are
    // not.
    EXPECT_EQ(s.outline.exact(), (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST(GeometryShape, PolyDrawFillsOnlyItsClosedFigures) {
    std::vector<VecPoint> points{point(0, 0), point(10, 0), point(10, 10), point(20, 20),
                                 point(30, 20)};
    // One type for each point: the first three make a triangle closed by the flag on its last
    // point, the other two an open line.
    std::vector<uint8_t> types{VEC_PT_MOVETO, VEC_PT_LINETO,
                               static_cast<uint8_t>(VEC_PT_LINETO | VEC_PT_CLOSEFIGURE),
                               VEC_PT_MOVETO, VEC_PT_LINETO};
    geo::Shape s;
    ASSERT_TRUE(
        geo::buildShape(VEC_POLYDRAW, any(polyDraw(points, types, pen(), brush(0xFF))), 1, s));
    EXPECT_TRUE(s.fillClosedOnly);
    // The fill gets the triangle's three points only, while the pen still follows all five.
    EXPECT_EQ(s.filled().points().size(), 3u);
    EXPECT_EQ(s.outline.points().size(), 5u);
    EXPECT_EQ(s.fill.kind, geo::Fill::Solid);
}

TEST(GeometryShape, NothingToDraw) {
    std::vector<VecPoint> none;
    // A single coordinate that is not finite refuses the whole polyline, not just its own point.
    std::vector<VecPoint> bad{point(0, 0), point(NAN, 1)};
    geo::Shape s;
    EXPECT_FALSE(geo::buildShape(VEC_POINT, any(vertex(point(1, 1), nullPen())), 1, s));
    EXPECT_FALSE(geo::buildShape(VEC_POLYLINE, any(polyline(none)), 1, s));
    EXPECT_FALSE(geo::buildShape(VEC_POLYLINE, any(polyline(bad)), 1, s));
    EXPECT_FALSE(geo::buildShape(VEC_LINE, any(line(point(0, INFINITY), point(1, 1))), 1, s));
    const std::u16string a = u"a";
    // Text is refused here even when it is well formed, since it is resolved through textRun and
    // not as an outline.
    EXPECT_FALSE(geo::buildShape(VEC_TEXT, any(text(a, point(0, 0), 1)), 1, s));
}

TEST(GeometryShape, ArcsStayWithinATenthOfAPixel) {
    for (const double scale : {0.5, 1.0, 40.0}) {
        geo::Shape s;
        ASSERT_TRUE(geo::buildShape(VEC_CIRCLE, any(circle(point(3, 4), 50)), scale, s));
        const auto& ops = s.outline.ops();
        const auto& p = s.outline.points();
        // Index of the current cubic's first control point. It starts at 1 because the opening
        // move takes point 0, and grows by three a cubic. The closing step takes no point, so
        // skipping it leaves the index right.
        size_t k = 1;
        for (size_t i = 1; i < ops.size(); ++i) {
            if (ops[i] != geo::Outline::Cubic) continue;
            // The segment's midpoint against the circle.
            const geo::Point a = p[k - 1], b = p[k], c = p[k + 1], d = p[k + 2];
            // A cubic's value at t = 1/2 is (a + 3b + 3c + d) / 8. Taking off the centre (3, 4)
            // leaves the offset whose length should be the radius.
            const double mx = (a.x + 3 * b.x + 3 * c.x + d.x) / 8 - 3;
            const double my = (a.y + 3 * b.y + 3 * c.y + d.y) / 8 - 4;
            // Both sides are in pixels, so the same tolerance is stricter at larger scales: at 40
            // the radius is 2000 pixels and may still be off by only 0.1.
            EXPECT_NEAR(std::hypot(mx, my) * scale, 50 * scale, 0.1);
            k += 3;
        }
    }
}

TEST(GeometryPen, WidthsDashesAndCaps) {
    struct Case {
        VecPen pen;
        double scale;
        double width;
        int dashes;
        double firstDash;
        geo::Cap cap;
    };
    // Width is the pen's units times the scale, held between one pixel and kMaxPenPixels: 2 x 0.1
    // = 0.2 is raised to 1, and 2 x 5 gives 10. Dashed pens get butt caps, as a round cap would
    // lengthen each dash by half the width at both ends.
    const Case cases[] = {
        {pen(0, 0), 5, 1, 0, 0, geo::Cap::Round},               // a hairline: one pixel
        {pen(0, 2), 0.1, 1, 0, 0, geo::Cap::Round},             // never under a pixel
        {pen(0, 2), 5, 10, 0, 0, geo::Cap::Round},              // units to pixels
        {pen(0, 1, VEC_PEN_DASH), 1, 1, 2, 18, geo::Cap::Butt}, // dashes in pixels
        {pen(0, 6, VEC_PEN_DOT), 1, 6, 2, 6, geo::Cap::Butt},   // growing with the pen
        {pen(0, 1, 99), 1, 1, 0, 0, geo::Cap::Round},           // unknown: solid
        {pen(0, 1 << 30), 1, geo::kMaxPenPixels, 0, 0, geo::Cap::Round},
    };
    for (const Case& c : cases) {
        const geo::Pen p = geo::resolvePen(c.pen, c.scale);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.dashCount, c.dashes);
        // A solid pen has no dash entries to compare.
        if (c.dashes > 0) {
            EXPECT_EQ(p.dashes[0], c.firstDash);
        }
        EXPECT_EQ(p.cap, c.cap);
    }
    EXPECT_FALSE(geo::resolvePen(nullPen(), 1).visible);
}

TEST(GeometryFill, BrushesAndHatchTiles) {
    EXPECT_EQ(geo::resolveBrush(nullBrush()).kind, geo::Fill::None);
    EXPECT_EQ(geo::resolveBrush(brush(1, VEC_BRUSH_HATCHED, VEC_HATCH_CROSS)).kind,
              geo::Fill::Hatch);
    // An unknown hatch number falls back to a solid fill, so the object is still painted.
    EXPECT_EQ(geo::resolveBrush(brush(1, VEC_BRUSH_HATCHED, 77)).kind, geo::Fill::Solid);
    uint8_t rows[geo::kHatchSpacing];
    ASSERT_TRUE(geo::hatchRows(VEC_HATCH_FDIAGONAL, rows));
    for (int y = 0; y < geo::kHatchSpacing; ++y) // rising to the right: one pixel a row
        EXPECT_EQ(rows[y], 1u << (geo::kHatchSpacing - 1 - y));
    EXPECT_FALSE(geo::hatchRows(77, rows));
}

TEST(GeometryInk, BoundsCoverHalfThePenWidth) {
    geo::Shape s;
    // A line 2 units thick at 10 pixels a unit reaches one unit beyond its ends and sides.
    ASSERT_TRUE(geo::buildShape(VEC_LINE, any(line(point(0, 0), point(10, 0), pen(0, 2))), 10, s));
    // The pen is 2 x 10 = 20 pixels wide. Half of that, 10 pixels, is one unit at this scale.
    const geo::Box ink = geo::inkBounds(s, 10);
    EXPECT_DOUBLE_EQ(ink.minX, -1);
    EXPECT_DOUBLE_EQ(ink.maxX, 11);
    EXPECT_DOUBLE_EQ(ink.minY, -1);
    EXPECT_DOUBLE_EQ(ink.maxY, 1);
    // A hairline is a pixel wide whatever the scale: half a pixel, in units.
    ASSERT_TRUE(geo::buildShape(VEC_LINE, any(line(point(0, 0), point(10, 0), pen(0, 0))), 4, s));
    // Half a pixel at 4 pixels a unit is 0.5 / 4 = 0.125 units.
    EXPECT_DOUBLE_EQ(geo::inkBounds(s, 4).maxY, 0.125);
}

TEST(GeometryFit, BoxCentredWithTheMargin) {
    geo::Box box;
    box.add(0, 0);
    box.add(100, 50);
    const geo::Fit fit = geo::fitBox(box, 200, 200);
    // The smaller of the two possible scales wins: the width allows 192 / 100 = 1.92, the height
    // 192 / 50 = 3.84.
    EXPECT_DOUBLE_EQ(fit.scale, 200 * (1 - 2 * geo::kFitMargin) / 100);
    EXPECT_DOUBLE_EQ(fit.centreX, 50);
    EXPECT_DOUBLE_EQ(fit.centreY, 25);
    geo::Box flat;
    flat.add(0, 5);
    flat.add(0, 15); // no width: fitted by its height
    EXPECT_DOUBLE_EQ(geo::fitBox(flat, 100, 100).scale, 100 * (1 - 2 * geo::kFitMargin) / 10);
    geo::Box dot;
    dot.add(3, 3);
    // A single point has no extent in either direction and an empty box has none at all, so
    // neither can set a scale and both get 1.
    EXPECT_EQ(geo::fitBox(dot, 100, 100).scale, 1);
    EXPECT_EQ(geo::fitBox(geo::Box{}, 100, 100).scale, 1);
}

TEST(GeometryModel, ObjectsOfTheModelBuiltWithoutCairo) {
    // The model's own copy of an object gives the shape the description gives.
    VectorHandle vector;
    ASSERT_EQ(vecInit(&vector), 1);
    // The order matters: the vector must exist before its layer, and the layer before the object
    // placed on it.
    LayerDescription layerDescription = vecdesc::layerDescription(u"one");
    LayerHandle layer{};
    ASSERT_EQ(vecAddLayer(&vector, &layerDescription, &layer, VEC_LAYER_LAST), 1);
    const VecEllipse e = ellipse(point(5, 5), 4, 2, pen(0x10, 1), brush(0x20));
    ObjectHandle object{};
    ASSERT_EQ(vecAddObject(&vector, &layer, VEC_ELLIPSE, &e.header, &object), 1);
    VecAnyObject copy{};
    // The header states the kind and its size before the call, and the size is the ellipse's own,
    // not that of the larger general object.
    copy.header.size = vecDescriptionSize(VEC_ELLIPSE);
    copy.header.objectKind = VEC_ELLIPSE;
    ASSERT_EQ(vecGetObject(&vector, &object, VEC_ELLIPSE, &copy.header), 1);
    geo::Shape s;
    ASSERT_TRUE(geo::buildShape(VEC_ELLIPSE, copy, 10, s));
    const geo::Box box = s.outline.bounds();
    // Centre (5, 5) with radii 4 and 2 puts the left edge at 5 - 4 = 1 and the top at 5 + 2 = 7.
    EXPECT_NEAR(box.minX, 1, 1e-9);
    EXPECT_NEAR(box.maxY, 7, 1e-9);
    EXPECT_EQ(s.fill.color, 0x20u);
    // The copy is released by a call of its own, separate from freeing the vector.
    vecFreeObject(VEC_ELLIPSE, &copy.header);
    EXPECT_EQ(vecFree(&vector), 1);
}

} // namespace
