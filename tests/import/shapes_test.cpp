// Lines, rectangles, ellipses, arcs and filled arcs: the geometry each file kind gives.
#include <gtest/gtest.h>

#include "import_support.h"

namespace drwtest {
namespace {

class ShapesTest : public FilterTest {};

// Wraps the record in a minimal version 4 drawing, with an end record behind it, and returns the
// single object the load gives. The checks are EXPECT, not ASSERT, because ASSERT cannot be used
// in a function that returns a value. A load that gives no object therefore carries on and returns
// a default LoadedObject instead of indexing an empty vector.
LoadedObject loadOne(const drw::ObjectRecord& record) {
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4).object(record).end().bytes());
    EXPECT_EQ(drawing.status, 1);
    EXPECT_EQ(drawing.objects.size(), 1u);
    return drawing.objects.empty() ? LoadedObject{} : drawing.objects[0];
}

TEST_F(ShapesTest, LineRunsFromTheStartToTheEndStoredBeforeIt) {
    struct Case {
        int16_t ox, oy, startX, startY, endX, endY;
        double ax, ay, bx, by;
    };
    // The expected point is origin plus stored value, with y negated because vector units point
    // up. In the second case the start is 100 + 10 = 110 and -(50 + 20) = -70, and the end is 100
    // - 5 = 95 and -(50 + 0) = -50. In the third, -30000 - 30000 = -60000 does not fit 16 bits, so
    // a narrow sum would wrap before the negation.
    const Case cases[] = {
        {0, 0, 10, 20, 0, 0, 10, -20, 0, 0},
        {100, 50, 10, 20, -5, 0, 110, -70, 95, -50},
        {30000, -30000, 30000, -30000, 0, 0, 60000, 60000, 30000, 30000}, // 32-bit sums
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.startX << "," << c.startY);
        drw::ObjectRecord record = lineRecord(c.startX, c.startY, c.endX, c.endY);
        withOrigin(record, c.ox, c.oy);
        const LoadedObject line = loadOne(record);
        // A wrong kind ends the whole test here, since the points below mean nothing for another
        // kind; the remaining cases then do not run.
        ASSERT_EQ(line.kind, uint32_t{VEC_LINE});
        expectPoint(line.points[0], c.ax, c.ay, "start");
        expectPoint(line.points[1], c.bx, c.by, "end");
    }
}

TEST_F(ShapesTest, RectangleKeepsTheCornersInFileOrder) {
    struct Case {
        int16_t left, top, right, bottom;
    };
    // The second and third frames are reversed in x or in both axes, and the last has no size.
    // With the origin (3, 4), the second frame must give (33, -4) and then (13, -24). Sorting the
    // corners into left and right would swap the two x values and fail.
    const Case cases[] = {{0, 0, 10, 20}, {30, 0, 10, 20}, {10, 20, 0, 0}, {-5, 7, -5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        drw::ObjectRecord record =
            frameRecord(drw::kFileRectangle, c.left, c.top, c.right, c.bottom, 0x40, 0x0000FF);
        withOrigin(record, 3, 4);
        const LoadedObject rect = loadOne(record);
        ASSERT_EQ(rect.kind, uint32_t{VEC_RECTANGLE});
        expectPoint(rect.points[0], 3 + c.left, -(4 + c.top), "first corner");
        expectPoint(rect.points[1], 3 + c.right, -(4 + c.bottom), "second corner");
        EXPECT_EQ(rect.brush.style, 0u);
        EXPECT_EQ(rect.brush.color, 0x0000FFu);
    }
}

TEST_F(ShapesTest, EllipseIsInscribedInItsFrame) {
    struct Case {
        uint8_t kind;
        int16_t left, top, right, bottom;
        double cx, cy, rx, ry;
    };
    // The centre is the mean of the two corners and each radius is half the signed difference,
    // right minus left and bottom minus top. For 100 to 0 that is (0 - 100) / 2 = -50, so a
    // reversed frame keeps its direction in the sign of the radius while the centre stays put. The
    // 5 by 5 frame shows that halves survive: integer division would give 2, not 2.5.
    const Case cases[] = {
        {drw::kFileEllipse, 0, 0, 100, 40, 50, -20, 50, 20},
        {drw::kFileEllipse2, 0, 0, 100, 40, 50, -20, 50, 20},
        {drw::kFileEllipse, 100, 0, 0, 40, 50, -20, -50, 20}, // reversed: negative radius
        {drw::kFileEllipse2, 0, 40, 100, 0, 50, -20, 50, -20},
        {drw::kFileEllipse, 0, 0, 5, 5, 2.5, -2.5, 2.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " frame " << c.left << ","
                                          << c.top << "," << c.right << "," << c.bottom);
        const LoadedObject ellipse =
            loadOne(frameRecord(c.kind, c.left, c.top, c.right, c.bottom, 0xC1, 0x123456));
        ASSERT_EQ(ellipse.kind, uint32_t{VEC_ELLIPSE});
        expectPoint(ellipse.points[0], c.cx, c.cy, "centre");
        EXPECT_DOUBLE_EQ(ellipse.radiusX, c.rx);
        EXPECT_DOUBLE_EQ(ellipse.radiusY, c.ry);
        // The one brush byte 0xC1 supplies both the style and the hatch; the colour travels in its
        // own field and must arrive unchanged.
        EXPECT_EQ(ellipse.brush.style, 2u);
        EXPECT_EQ(ellipse.brush.hatch, 1u);
        EXPECT_EQ(ellipse.brush.color, 0x123456u);
    }
}

TEST_F(ShapesTest, ArcFamilyDrawsOnTheCircleInTheFramesTopLeftCorner) {
    // Frame (0, 0, 100, 40): radius 20, centre (20, 20) in file units, (20, -20) in vector
    // units, not the frame's middle. The points fix the angles about that centre only.
    struct Case {
        uint8_t kind;
        int16_t left, top, right, bottom;
        int16_t startX, startY, endX, endY;
        uint32_t vectorKind;
        double cx, cy, radius, start, sweep;
    };
    // Angles are in degrees and grow counter-clockwise, because y is negated before they are
    // measured. In the first case the start (40, 20) lies right of the centre (20, 20), giving 0,
    // and the end (20, 0) lies above it, giving 90, so the sweep is 90 - 0. In the fourth the
    // start is at 180 and the end at 90, so the sweep is -90. The radius is half the shorter side
    // of the frame, 40 / 2 = 20.
    const Case cases[] = {
        {drw::kFileArc, 0, 0, 100, 40, 40, 20, 20, 0, VEC_ARC, 20, -20, 20, 0, 90},
        {drw::kFileArc2, 0, 0, 100, 40, 40, 20, 20, 0, VEC_ARC, 20, -20, 20, 0, 90},
        // The sweep is not normalised: negative when the end angle is the smaller one.
        {drw::kFileArc, 0, 0, 100, 40, 20, 0, 40, 20, VEC_ARC, 20, -20, 20, 90, -90},
        {drw::kFileArc, 0, 0, 100, 40, 0, 20, 20, 0, VEC_ARC, 20, -20, 20, 180, -90},
        // Coinciding points: sweep 0.
        {drw::kFileArc, 0, 0, 40, 40, 40, 20, 40, 20, VEC_ARC, 20, -20, 20, 0, 0},
        // A taller frame: the circle still touches the left and top edges.
        {drw::kFileArc, 0, 0, 40, 100, 20, 40, 40, 20, VEC_ARC, 20, -20, 20, -90, 90},
        // The points need not lie on the circle.
        {drw::kFileArc, 0, 0, 40, 40, 120, 20, 20, 220, VEC_ARC, 20, -20, 20, 0, -90},
        {drw::kFileFilledArc, 0, 0, 100, 40, 40, 20, 20, 0, VEC_PIE, 20, -20, 20, 0, 90},
        {drw::kFileFilledArc2, 0, 0, 100, 40, 40, 20, 20, 0, VEC_CHORD, 20, -20, 20, 0, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " start " << c.startX << ","
                                          << c.startY << " end " << c.endX << "," << c.endY);
        const LoadedObject arc =
            loadOne(arcRecord(c.kind, c.left, c.top, c.right, c.bottom, c.startX, c.startY, c.endX,
                              c.endY, 0x40, 0x00ABCD));
        ASSERT_EQ(arc.kind, c.vectorKind);
        expectPoint(arc.points[0], c.cx, c.cy, "centre");
        EXPECT_DOUBLE_EQ(arc.radius, c.radius);
        // The angles are worked out from the points, so a tiny rounding error is allowed here,
        // while centre and radius come from plain halving.
        EXPECT_NEAR(arc.startAngle, c.start, 1e-9);
        EXPECT_NEAR(arc.sweepAngle, c.sweep, 1e-9);
        // An open arc has no brush to compare, so the brush is checked for pies and chords alone.
        if (c.vectorKind != VEC_ARC) {
            EXPECT_EQ(arc.brush.style, 0u);
            EXPECT_EQ(arc.brush.color, 0x00ABCDu);
        }
    }
}

// The origin shifts the frame and both points together: the centre becomes 1000 + 20 = 1020 and
// -(-500 + 20) = 480, and the angles stay at 0 and 90. Adding the origin to just the frame or just
// the points would turn the angles.
TEST_F(ShapesTest, ArcCentreAndPointsFollowTheOrigin) {
    drw::ObjectRecord record = arcRecord(drw::kFileArc, 0, 0, 40, 40, 40, 20, 20, 0);
    withOrigin(record, 1000, -500);
    const LoadedObject arc = loadOne(record);
    expectPoint(arc.points[0], 1020, 480, "centre");
    EXPECT_NEAR(arc.startAngle, 0, 1e-9);
    EXPECT_NEAR(arc.sweepAngle, 90, 1e-9);
}

TEST_F(ShapesTest, FilledArcKindsDifferOnlyInTheirVectorKind) {
    const LoadedObject pie =
        loadOne(arcRecord(drw::kFileFilledArc, 0, 0, 30, 30, 30, 15, 15, 0, 0xC2, 0x00FF00));
    const LoadedObject chord =
        loadOne(arcRecord(drw::kFileFilledArc2, 0, 0, 30, 30, 30, 15, 15, 0, 0xC2, 0x00FF00));
    EXPECT_EQ(pie.kind, uint32_t{VEC_PIE});
    EXPECT_EQ(chord.kind, uint32_t{VEC_CHORD});
    // The chord is compared with the pie rather than with fixed numbers, and exactly, because
    // identical input must give identical geometry and brush for both kinds.
    expectPoint(chord.points[0], pie.points[0].x, pie.points[0].y);
    EXPECT_EQ(chord.radius, pie.radius);
    EXPECT_EQ(chord.startAngle, pie.startAngle);
    EXPECT_EQ(chord.sweepAngle, pie.sweepAngle);
    EXPECT_EQ(chord.brush.style, pie.brush.style);
    EXPECT_EQ(chord.brush.hatch, pie.brush.hatch);
}

TEST_F(ShapesTest, OpenArcIgnoresTheBrushBytes) {
    // Kinds 0 and 14 carry no brush; their brush bytes may hold anything.
    const LoadedObject a =
        loadOne(arcRecord(drw::kFileArc, 0, 0, 30, 30, 30, 15, 15, 0, 0xFF, 0xFFFFFFFF));
    // This arc differs from the first in both its kind and its brush bytes, all zero bits against
    // all ones, so equal results show that neither reaches the geometry.
    const LoadedObject b = loadOne(arcRecord(drw::kFileArc2, 0, 0, 30, 30, 30, 15, 15, 0, 0x00, 0));
    EXPECT_EQ(a.kind, uint32_t{VEC_ARC});
    EXPECT_EQ(b.kind, uint32_t{VEC_ARC});
    EXPECT_EQ(a.startAngle, b.startAngle);
    EXPECT_EQ(a.sweepAngle, b.sweepAngle);
}

} // namespace
} // namespace drwtest
