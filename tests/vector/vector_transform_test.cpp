// The vector kernel's geometry: object bounds, scaling, moving and rotating (with the changes
// of kind they bring), and curves turned into points.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vector_fixture.h"

using namespace vectest;

namespace {

// This is the sine and cosine of 45 degrees, about 0.7071. A point at distance 10 and 45 degrees
// therefore has both coordinates at 10 * kRoot2, about 7.071.
const double kRoot2 = std::sqrt(0.5);

// The y axis points upwards in these tests, so maxY is the top edge and minY the bottom one. The
// top-left corner is (minX, maxY).
struct Box {
    double minX, minY, maxX, maxY;
};

// The helpers hide the kernel's calling details: they pack plain numbers into the triples it takes
// and act on the vector inherited from VectorTest. GoogleTest builds a new fixture for each test,
// but objects added within one test go into the same vector, so cases must not rely on being alone
// in it.
class VectorGeometryTest : public VectorTest {
  protected:
    // The kernel returns two opposite corners: a is the bottom right and b the top left, which is
    // why the Box is put together crosswise. The status is checked with EXPECT because a fatal
    // ASSERT cannot be used in a function that returns a value. After a failure the box is built
    // from whatever a and b hold, so further mismatches may follow.
    Box bounds(const ObjectHandle& object) {
        VecPoint a{}, b{};
        EXPECT_EQ(vecGetObjectBounds(&vector, &object, &a, &b, 1), 1);
        return Box{b.x, a.y, a.x, b.y};
    }

    // The handle is taken by non-const reference because scaling can change the object's kind, and
    // TransformRules expects the caller's handle to show the new one. A null origin selects the
    // rule that the top-left corner of the bounds stays put.
    int32_t scale(ObjectHandle& object, double sx, double sy, const VecPoint* origin = nullptr) {
        VecTriple factors{sx, sy, 0};
        return vecScaleObject(&vector, &factors, &object, origin, 1);
    }

    // Only the third component of the triple carries an angle, in degrees. Positive angles turn
    // counterclockwise: (100, 0) rotated by 90 about (0, 0) is expected at (0, 100).
    int32_t rotate(ObjectHandle& object, double degrees, VecPoint centre) {
        VecTriple angles{0, 0, degrees};
        return vecRotateObject(&vector, &angles, &object, &centre, 1);
    }

    int32_t move(ObjectHandle& object, double dx, double dy) {
        VecTriple offset{dx, dy, 0};
        return vecMoveObject(&vector, &offset, &object, 1);
    }

    // The anchor's meaning depends on the alignment. With anchor (5, 5), height 10 and the text
    // "ab", which is expected to be 12 wide, left alignment spans x 5 to 17 and y -5 to 5, while
    // right and bottom alignment spans x -7 to 5 and y 5 to 15.
    ObjectHandle addText(VecPoint anchor, const char16_t* text, double height, uint32_t alignment) {
        auto d = describe<VecText>(VEC_TEXT);
        d.anchor = anchor;
        // The description's field is a pointer to non-const text, so the cast is needed to pass a
        // string literal. Nothing may write through it.
        d.text = const_cast<char16_t*>(text);
        d.height = height;
        d.alignment = alignment;
        d.fontSize = sizeof(LOGFONTW);
        return add(VEC_TEXT, d);
    }

    // This builds an object from a bare point list, choosing the description type that fits the
    // kind. A kind whose description is laid out differently from VecPolyline needs its own case,
    // because the default branch uses that type for whatever is left.
    ObjectHandle addPoints(uint32_t kind, std::vector<VecPoint> points) {
        switch (kind) {
        case VEC_POLYGON: {
            auto d = samplePointList<VecPolygon>(kind, points);
            d.brush = brush(0x0F0F0F);
            d.filled = 1;
            return add(kind, d);
        }
        case VEC_POLYDRAW: {
            // The first point starts the figure and the others are Bezier points, so callers must
            // pass one point plus a multiple of three. An empty list is not allowed here, since
            // types[0] is written without a check.
            std::vector<uint8_t> types(points.size(), VEC_PT_BEZIERTO);
            types[0] = VEC_PT_MOVETO;
            auto d = samplePointList<VecPolyDraw>(kind, points);
            // The description only points at the local types vector, so add has to be called
            // before this case ends.
            d.pointTypes = types.data();
            return add(kind, d);
        }
        default:
            return add(kind, samplePointList<VecPolyline>(kind, points));
        }
    }

    ObjectHandle addRaster(VecPoint a, VecPoint b) {
        auto d = describe<VecRaster>(VEC_RASTER);
        d.pointA = a;
        d.pointB = b;
        d.bitmapSize = 172;
        BitmapHandle bitmap; // aligned: the record in the description need not be
        EXPECT_EQ(krnCreateBitmap(&bitmap, 168, 1, 2, 2, 24, 0, 0, 1, 0, 0), 1);
        d.bitmap = bitmap;
        ObjectHandle object = add(VEC_RASTER, d);
        // The bitmap handle is released only after add has been given the description. The tests
        // go on to measure and rotate the raster after this point.
        krnFreeBitmap(&bitmap);
        return object;
    }
};

// The four edges are checked with non-fatal expectations, so one wrong edge does not hide the
// others. A tolerance of 0 asks for exact equality.
void expectBox(const Box& got, const Box& want, double tolerance, const std::string& name) {
    EXPECT_NEAR(got.minX, want.minX, tolerance) << name;
    EXPECT_NEAR(got.minY, want.minY, tolerance) << name;
    EXPECT_NEAR(got.maxX, want.maxX, tolerance) << name;
    EXPECT_NEAR(got.maxY, want.maxY, tolerance) << name;
}

// The default tolerance absorbs the rounding of sines and cosines, which leaves a coordinate
// rotated by 90 degrees slightly off its whole number.
void expectPoint(const VecPoint& got, double x, double y, const std::string& name,
                 double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, x, tolerance) << name;
    EXPECT_NEAR(got.y, y, tolerance) << name;
}

// --- Bounds --------------------------------------------------------------------------------

TEST_F(VectorGeometryTest, BoundsOfEachKind) {
    // An arc of radius 10 from 45 to 135 degrees ends at (-r, r) and (r, r), while its highest
    // point is (0, 10). Its box is thus wider than it is tall and does not reach the centre.
    const double r = 10 * kRoot2;
    // The object is made by a function rather than stored, so nothing is added to the vector until
    // the loop reaches the case.
    struct Case {
        const char* name;
        std::function<ObjectHandle()> add;
        Box want;
    };
    // Arc boxes need the axis extremes that the sweep passes as well as both ends. Starting at 90
    // and sweeping -180 goes through 0 to -90, giving x 0 to 10 and y -10 to 10. A radius of -10
    // puts the quarter from 0 to 90 degrees on the opposite side of the centre, in x -10 to 0 and
    // y -10 to 0. A pie adds its centre, which lowers minY from r to 0, and a chord does not.
    const std::vector<Case> cases = {
        {"line",
         [&] { return add(VEC_LINE, sampleLine(point(10, -20), point(0, 0))); },
         {0, -20, 10, 0}},
        {"rectangle with unsorted corners",
         [&] { return add(VEC_RECTANGLE, sampleRectangle(point(30, 0), point(10, -20))); },
         {10, -20, 30, 0}},
        {"polyline",
         [&] {
             return addPoints(VEC_POLYLINE, {point(0, 0), point(5, 7), point(-3, 2)});
         },
         {-3, 0, 5, 7}},
        {"polygon",
         [&] {
             return addPoints(VEC_POLYGON, {point(0, 0), point(5, 7), point(-3, 2)});
         },
         {-3, 0, 5, 7}},
        {"path bounded by its curve, not its control points",
         [&] {
             // The control points reach y = 10, but the curve peaks halfway along at 3/8 * 10 +
             // 3/8 * 10 = 7.5. A box taken from the raw points would be too tall.
             return addPoints(VEC_POLYDRAW,
                              {point(0, 0), point(0, 10), point(10, 10), point(10, 0)});
         },
         {0, 0, 10, 7.5}},
        {"ellipse with a negative radius",
         [&] { return add(VEC_ELLIPSE, sampleEllipse(point(50, -20), -50, 20)); },
         {0, -40, 100, 0}},
        {"arc across the top",
         [&] { return add(VEC_ARC, sampleArc(point(0, 0), 10, 45, 90)); },
         {-r, r, r, 10}},
        {"arc with a negative sweep",
         [&] { return add(VEC_ARC, sampleArc(point(0, 0), 10, 90, -180)); },
         {0, -10, 10, 10}},
        {"arc of more than a turn",
         [&] { return add(VEC_ARC, sampleArc(point(0, 0), 10, 30, 400)); },
         {-10, -10, 10, 10}},
        {"arc with a negative radius",
         [&] { return add(VEC_ARC, sampleArc(point(0, 0), -10, 0, 90)); },
         {-10, -10, 0, 0}},
        {"pie includes its centre",
         [&] { return add(VEC_PIE, sampleFilledArc(VEC_PIE, point(0, 0), 10, 45, 90)); },
         {-r, 0, r, 10}},
        {"chord stays between the arc's ends",
         [&] { return add(VEC_CHORD, sampleFilledArc(VEC_CHORD, point(0, 0), 10, 45, 90)); },
         {-r, r, r, 10}},
        {"text anchored at its top left",
         [&] { return addText(point(5, 5), u"ab", 10, VEC_ALIGN_LEFT); },
         {5, -5, 17, 5}},
        {"text anchored at its bottom right",
         [&] { return addText(point(5, 5), u"ab", 10, VEC_ALIGN_RIGHT | VEC_ALIGN_BOTTOM); },
         {-7, 5, 5, 15}},
        {"raster", [&] { return addRaster(point(0, 0), point(30, -20)); }, {0, -20, 30, 0}},
    };
    for (const Case& c : cases)
        expectBox(bounds(c.add()), c.want, 1e-9, c.name);
}

// A polyline with no points has no extent, so -9 is expected instead of an empty box. The kernel
// is called directly because the bounds helper expects success.
TEST_F(VectorGeometryTest, BoundsOfAnObjectWithoutPointsAreRefused) {
    ObjectHandle object = add(VEC_POLYLINE, describe<VecPolyline>(VEC_POLYLINE));
    VecPoint a{}, b{};
    EXPECT_EQ(vecGetObjectBounds(&vector, &object, &a, &b, 1), -9);
}

// --- Scaling, moving, rotating ------------------------------------------------------------

TEST_F(VectorGeometryTest, TransformRules) {
    // Each case goes through add, transform, a comparison of the handle's kind with kindAfter, and
    // then check, which reads the object back as that kind. The kind comes first because check
    // picks its description type by it.
    struct Case {
        const char* name;
        std::function<ObjectHandle()> add;
        std::function<int32_t(ObjectHandle&)> transform;
        uint32_t kindAfter;
        std::function<void(const ObjectHandle&, const std::string&)> check;
    };
    const std::vector<Case> cases = {
        {"rectangle scaled (0.5, 1) without origin keeps its top-left corner",
         [&] { return add(VEC_RECTANGLE, sampleRectangle(point(0, 0), point(100, -50))); },
         [&](ObjectHandle& o) { return scale(o, 0.5, 1); }, VEC_RECTANGLE,
         [&](const ObjectHandle& o, const std::string& name) {
             // The top-left corner (0, 0) is fixed, so halving the width of 100 moves pointB from
             // x = 100 to x = 50 and leaves y at -50.
             auto d = get<VecRectangle>(o, VEC_RECTANGLE);
             expectPoint(d.pointA, 0, 0, name);
             expectPoint(d.pointB, 50, -50, name);
         }},
        {"rectangle rotated by 90 degrees is a polygon through the rotated corners",
         [&] { return add(VEC_RECTANGLE, sampleRectangle(point(0, 0), point(100, -50))); },
         [&](ObjectHandle& o) { return rotate(o, 90, point(0, 0)); }, VEC_POLYGON,
         [&](const ObjectHandle& o, const std::string& name) {
             // A quarter turn about (0, 0) maps (x, y) to (-y, x). The corners are visited from
             // pointA along the top edge, so (0, 0), (100, 0), (100, -50), (0, -50) become (0, 0),
             // (0, 100), (50, 100), (50, 0).
             auto d = get<VecPolygon>(o, VEC_POLYGON);
             ASSERT_EQ(d.pointCount, 4) << name;
             expectPoint(d.points[0], 0, 0, name);
             expectPoint(d.points[1], 0, 100, name);
             expectPoint(d.points[2], 50, 100, name);
             expectPoint(d.points[3], 50, 0, name);
             // Changing the kind builds a different description, so pen, brush and fill are
             // checked to have come across with the geometry.
             EXPECT_EQ(d.pen.color, 0x00FF00u) << name;
             EXPECT_EQ(d.pen.width, 2) << name;
             EXPECT_EQ(d.brush.color, 0x123456u) << name;
             EXPECT_EQ(d.brush.style, static_cast<uint32_t>(VEC_BRUSH_SOLID)) << name;
             EXPECT_EQ(d.filled, 1u) << name;
             // Polygons, paths, texts and rasters read back in these checks are released with
             // vecFreeObject, which must be given the kind they were read as. The other kinds are
             // not released here.
             vecFreeObject(VEC_POLYGON, &d.header);
         }},
        {"rectangle rotated by a whole turn stays a rectangle",
         [&] { return add(VEC_RECTANGLE, sampleRectangle(point(0, 0), point(100, -50))); },
         [&](ObjectHandle& o) { return rotate(o, 360, point(0, 0)); }, VEC_RECTANGLE,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecRectangle>(o, VEC_RECTANGLE);
             expectPoint(d.pointB, 100, -50, name);
         }},
        {"ellipse scaled (2, 1) stays an ellipse with doubled x radius",
         [&] { return add(VEC_ELLIPSE, sampleEllipse(point(50, -20), 50, 20)); },
         [&](ObjectHandle& o) { return scale(o, 2, 1); }, VEC_ELLIPSE,
         [&](const ObjectHandle& o, const std::string& name) {
             // The ellipse's bounds start at (0, 0) in the top left, and that corner stays fixed.
             // Doubling x therefore moves the centre from 50 to 100 as well as doubling the
             // radius.
             auto d = get<VecEllipse>(o, VEC_ELLIPSE);
             expectPoint(d.center, 100, -20, name);
             // The unary plus makes a temporary copy of the value, so GoogleTest's reference
             // parameter does not bind directly to the field inside the record.
             EXPECT_EQ(+d.radiusX, 100) << name;
             EXPECT_EQ(+d.radiusY, 20) << name;
         }},
        {"ellipse rotated by 30 degrees is a closed path with its brush",
         [&] { return add(VEC_ELLIPSE, sampleEllipse(point(50, -20), 50, 20)); },
         [&](ObjectHandle& o) { return rotate(o, 30, point(50, -20)); }, VEC_POLYDRAW,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecPolyDraw>(o, VEC_POLYDRAW);
             // A full ellipse is four Bezier segments of three points each plus the starting
             // point: 1 + 4 * 3 = 13.
             ASSERT_EQ(d.pointCount, 13) << name;
             EXPECT_EQ(d.pointTypes[0], VEC_PT_MOVETO) << name;
             for (int i = 1; i < 12; ++i)
                 EXPECT_EQ(d.pointTypes[i], VEC_PT_BEZIERTO) << name;
             // The closing flag is combined with the type of the last point, so the test compares
             // the whole value and not just the Bezier type.
             EXPECT_EQ(d.pointTypes[12], VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE) << name;
             double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
             // The path starts at the end of the x radius. The offset (50, 0) turned by 30 degrees
             // is (50c, 50s), and since the ellipse turns about its own centre, that centre is
             // simply added.
             expectPoint(d.points[0], 50 + 50 * c, -20 + 50 * s, name);
             // Index 3 ends the first quarter, at the tip of the y radius: (0, 20) turned by 30
             // degrees is (-20s, 20c).
             expectPoint(d.points[3], 50 - 20 * s, -20 + 20 * c, name);
             expectPoint(d.points[12], d.points[0].x, d.points[0].y, name);
             EXPECT_EQ(d.brush.color, 0x654321u) << name;
             EXPECT_EQ(d.pen.color, 0xFF0000u) << name;
             vecFreeObject(VEC_POLYDRAW, &d.header);
         }},
        {"ellipse rotated by 90 degrees stays an ellipse with its radii exchanged",
         [&] { return add(VEC_ELLIPSE, sampleEllipse(point(50, -20), 50, 20)); },
         [&](ObjectHandle& o) { return rotate(o, 90, point(0, 0)); }, VEC_ELLIPSE,
         [&](const ObjectHandle& o, const std::string& name) {
             // A quarter turn keeps the axes parallel to x and y, so no path is needed. The centre
             // (50, -20) goes to (20, 50) and the radii 50 and 20 swap.
             auto d = get<VecEllipse>(o, VEC_ELLIPSE);
             expectPoint(d.center, 20, 50, name);
             EXPECT_EQ(+d.radiusX, 20) << name;
             EXPECT_EQ(+d.radiusY, 50) << name;
         }},
        {"round ellipse rotated only moves its centre",
         [&] { return add(VEC_ELLIPSE, sampleEllipse(point(10, 0), 5, -5)); },
         [&](ObjectHandle& o) { return rotate(o, 45, point(0, 0)); }, VEC_ELLIPSE,
         [&](const ObjectHandle& o, const std::string& name) {
             // The radii are 5 and -5, so roundness has to be judged by their size without the
             // sign. A plain comparison would treat this as a real ellipse and turn it into a
             // path.
             auto d = get<VecEllipse>(o, VEC_ELLIPSE);
             expectPoint(d.center, 10 * kRoot2, 10 * kRoot2, name);
         }},
        {"arc scaled unevenly is an open path",
         [&] { return add(VEC_ARC, sampleArc(point(0, 0), 10, 0, 90)); },
         [&](ObjectHandle& o) {
             VecPoint origin = point(0, 0);
             return scale(o, 2, 1, &origin);
         },
         VEC_POLYDRAW,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecPolyDraw>(o, VEC_POLYDRAW);
             // A quarter arc fits in one Bezier segment, which makes 1 + 3 = 4 points. The start
             // (10, 0) is stretched to (20, 0), while the end (0, 10) lies on the origin's x and
             // stays.
             ASSERT_EQ(d.pointCount, 4) << name;
             EXPECT_EQ(d.pointTypes[0], VEC_PT_MOVETO) << name;
             for (int i = 1; i < 4; ++i)
                 EXPECT_EQ(d.pointTypes[i], VEC_PT_BEZIERTO) << name;
             expectPoint(d.points[0], 20, 0, name);
             expectPoint(d.points[3], 0, 10, name);
             // An arc is only a line, so the path that replaces it must have a null brush and must
             // not gain a filling.
             EXPECT_EQ(d.brush.style, static_cast<uint32_t>(VEC_BRUSH_NULL)) << name;
             EXPECT_EQ(d.pen.color, 0x00FFFFu) << name;
             vecFreeObject(VEC_POLYDRAW, &d.header);
         }},
        {"pie scaled unevenly is a closed path through its centre",
         [&] { return add(VEC_PIE, sampleFilledArc(VEC_PIE, point(5, 5), 10, 0, 180)); },
         [&](ObjectHandle& o) {
             VecPoint origin = point(5, 5);
             return scale(o, 1, 2, &origin);
         },
         VEC_POLYDRAW,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecPolyDraw>(o, VEC_POLYDRAW);
             ASSERT_EQ(d.pointCount, 9) << name; // centre, start, 2 segments, centre
             EXPECT_EQ(d.pointTypes[0], VEC_PT_MOVETO) << name;
             EXPECT_EQ(d.pointTypes[1], VEC_PT_LINETO) << name;
             EXPECT_EQ(d.pointTypes[8], VEC_PT_LINETO | VEC_PT_CLOSEFIGURE) << name;
             expectPoint(d.points[0], 5, 5, name);
             expectPoint(d.points[1], 15, 5, name);
             // Index 4 ends the first of the two quarter segments, at the top of the half circle.
             // It lies 10 above the centre, and doubling that distance gives 5 + 20 = 25.
             expectPoint(d.points[4], 5, 25, name);
             expectPoint(d.points[7], -5, 5, name);
             expectPoint(d.points[8], 5, 5, name);
             EXPECT_EQ(d.brush.color, 0xABCDEFu) << name;
             vecFreeObject(VEC_POLYDRAW, &d.header);
         }},
        {"chord scaled unevenly closes straight back to its start",
         [&] { return add(VEC_CHORD, sampleFilledArc(VEC_CHORD, point(0, 0), 10, 0, 90)); },
         [&](ObjectHandle& o) { return scale(o, 3, 1); }, VEC_POLYDRAW,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecPolyDraw>(o, VEC_POLYDRAW);
             // The count is one starting point, three points for the quarter's Bezier segment and
             // one closing line point. Unlike the pie's path, this one does not visit the centre.
             ASSERT_EQ(d.pointCount, 5) << name;
             EXPECT_EQ(d.pointTypes[0], VEC_PT_MOVETO) << name;
             EXPECT_EQ(d.pointTypes[4], VEC_PT_LINETO | VEC_PT_CLOSEFIGURE) << name;
             expectPoint(d.points[4], d.points[0].x, d.points[0].y, name);
             EXPECT_EQ(d.brush.color, 0xABCDEFu) << name;
             vecFreeObject(VEC_POLYDRAW, &d.header);
         }},
        {"arc scaled evenly keeps its kind and scales its radius",
         [&] { return add(VEC_ARC, sampleArc(point(10, 10), 5, 30, 60)); },
         [&](ObjectHandle& o) {
             VecPoint origin = point(0, 0);
             return scale(o, 2, 2, &origin);
         },
         VEC_ARC,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecArc>(o, VEC_ARC);
             // With equal factors the arc stays circular, so it can remain an arc. The centre
             // moves away from the origin, (10, 10) to (20, 20), and the angles are unaffected.
             expectPoint(d.center, 20, 20, name);
             EXPECT_EQ(+d.radius, 10) << name;
             EXPECT_EQ(+d.startAngle, 30) << name;
             EXPECT_EQ(+d.sweepAngle, 60) << name;
         }},
        {"arc scaled by (-1, -1) turns half round",
         [&] { return add(VEC_ARC, sampleArc(point(10, 10), 5, 30, 60)); },
         [&](ObjectHandle& o) {
             VecPoint origin = point(0, 0);
             return scale(o, -1, -1, &origin);
         },
         VEC_ARC,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecArc>(o, VEC_ARC);
             expectPoint(d.center, -10, -10, name);
             // Negating both axes is the same as a half turn, so the radius stays positive and 180
             // is added to the start: 30 + 180 = 210. The sweep keeps its direction.
             EXPECT_EQ(+d.radius, 5) << name;
             EXPECT_EQ(+d.startAngle, 210) << name;
             EXPECT_EQ(+d.sweepAngle, 60) << name;
         }},
        {"arc scaled by (-1, 1) is mirrored left to right",
         [&] { return add(VEC_ARC, sampleArc(point(0, 0), 5, 0, 90)); },
         [&](ObjectHandle& o) {
             VecPoint origin = point(0, 0);
             return scale(o, -1, 1, &origin);
         },
         VEC_ARC,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecArc>(o, VEC_ARC);
             // Mirroring left to right maps an angle a to 180 - a. The start 0 becomes 180 and the
             // end 90 stays 90, so the sweep must run backwards, from 90 to -90.
             EXPECT_EQ(+d.startAngle, 180) << name;
             EXPECT_EQ(+d.sweepAngle, -90) << name;
         }},
        {"arc rotated adds the angle to its start",
         [&] { return add(VEC_ARC, sampleArc(point(10, 0), 5, 10, 30)); },
         [&](ObjectHandle& o) { return rotate(o, 45, point(0, 0)); }, VEC_ARC,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecArc>(o, VEC_ARC);
             expectPoint(d.center, 10 * kRoot2, 10 * kRoot2, name);
             // The turn applies to the arc itself as well as to its centre: 10 + 45 = 55. The
             // sweep is relative to the start and does not change.
             EXPECT_EQ(+d.startAngle, 55) << name;
             EXPECT_EQ(+d.sweepAngle, 30) << name;
         }},
        {"circle scaled unevenly is an ellipse",
         [&] {
             auto c = describe<VecCircle>(VEC_CIRCLE);
             c.center = point(10, -10);
             c.radius = 10;
             c.brush = brush(0x222222);
             return add(VEC_CIRCLE, c);
         },
         [&](ObjectHandle& o) { return scale(o, 2, 1); }, VEC_ELLIPSE,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecEllipse>(o, VEC_ELLIPSE);
             // The circle's box has its top-left corner at (0, 0), which stays fixed, so the
             // centre's x doubles from 10 to 20 along with the x radius.
             expectPoint(d.center, 20, -10, name);
             EXPECT_EQ(+d.radiusX, 20) << name;
             EXPECT_EQ(+d.radiusY, 10) << name;
             EXPECT_EQ(d.brush.color, 0x222222u) << name;
         }},
        {"line moved", [&] { return add(VEC_LINE, sampleLine(point(0, 0), point(1, 1))); },
         [&](ObjectHandle& o) { return move(o, 3, -4); }, VEC_LINE,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecLine>(o, VEC_LINE);
             expectPoint(d.pointA, 3, -4, name);
             expectPoint(d.pointB, 4, -3, name);
         }},
        {"polygon scaled about an origin",
         [&] {
             return addPoints(VEC_POLYGON, {point(1, 1), point(3, 1), point(3, 3)});
         },
         [&](ObjectHandle& o) {
             VecPoint origin = point(1, 1);
             return scale(o, 2, 3, &origin);
         },
         VEC_POLYGON,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecPolygon>(o, VEC_POLYGON);
             // Each coordinate is scaled by its distance from the origin (1, 1). The first point
             // is that origin and stays, while (3, 3) goes to 1 + 2 * 2 = 5 and 1 + 2 * 3 = 7.
             expectPoint(d.points[0], 1, 1, name);
             expectPoint(d.points[1], 5, 1, name);
             expectPoint(d.points[2], 5, 7, name);
             vecFreeObject(VEC_POLYGON, &d.header);
         }},
        {"text rotated moves its anchor and turns its font",
         [&] { return addText(point(10, 0), u"x", 10, 0); },
         [&](ObjectHandle& o) { return rotate(o, 45, point(0, 0)); }, VEC_TEXT,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecText>(o, VEC_TEXT);
             expectPoint(d.anchor, 10 * kRoot2, 10 * kRoot2, name);
             // LOGFONT angles are in tenths of a degree, so 45 degrees are stored as 450.
             // Escapement and orientation have to turn together.
             EXPECT_EQ(d.font.lfEscapement, 450) << name;
             EXPECT_EQ(d.font.lfOrientation, 450) << name;
             vecFreeObject(VEC_TEXT, &d.header);
         }},
        {"text scaled scales its height", [&] { return addText(point(0, 0), u"x", 10, 0); },
         [&](ObjectHandle& o) {
             VecPoint origin = point(0, 0);
             return scale(o, 1, 2, &origin);
         },
         VEC_TEXT,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecText>(o, VEC_TEXT);
             EXPECT_EQ(+d.height, 20) << name;
             vecFreeObject(VEC_TEXT, &d.header);
         }},
        {"raster rotated turns its corners", [&] { return addRaster(point(0, 0), point(30, -20)); },
         [&](ObjectHandle& o) { return rotate(o, 90, point(0, 0)); }, VEC_RASTER,
         [&](const ObjectHandle& o, const std::string& name) {
             auto d = get<VecRaster>(o, VEC_RASTER);
             // Only the two stored corners are turned: (30, -20) goes to (20, 30). The raster
             // keeps its kind, unlike a rectangle under the same rotation.
             expectPoint(d.pointA, 0, 0, name);
             expectPoint(d.pointB, 20, 30, name);
             vecFreeObject(VEC_RASTER, &d.header);
         }},
    };
    for (const Case& c : cases) {
        ObjectHandle object = c.add();
        // A refused transform ends the whole test, since the checks after it would read an
        // unchanged object. An ASSERT inside a check function only leaves that function, and the
        // loop goes on.
        ASSERT_EQ(c.transform(object), 1) << c.name;
        EXPECT_EQ(object.kind, c.kindAfter) << c.name << ": the handle reports the kind";
        c.check(object, c.name);
    }
}

// The font starts at 350.0 degrees and turns by 20 more: 3500 + 200 = 3700 tenths, which must be
// wrapped by 3600 to give 100.
TEST_F(VectorGeometryTest, TextRotationStaysWithinOneTurn) {
    auto d = describe<VecText>(VEC_TEXT);
    d.text = const_cast<char16_t*>(u"x");
    d.font.lfEscapement = 3500;
    ObjectHandle object = add(VEC_TEXT, d);
    ASSERT_EQ(rotate(object, 20, point(0, 0)), 1);
    auto out = get<VecText>(object, VEC_TEXT);
    EXPECT_EQ(out.font.lfEscapement, 100);
    vecFreeObject(VEC_TEXT, &out.header);
}

// The load side scales each placed object without an origin and then moves it by the change
// of its top-left bounds corner: that corner must stay put, so the move is nothing.
TEST_F(VectorGeometryTest, ScalingWithoutOriginKeepsTheTopLeftBoundsCorner) {
    // No expected box is listed, because the expectations are worked out from the bounds measured
    // before scaling.
    struct Case {
        const char* name;
        std::function<ObjectHandle()> add;
    };
    const std::vector<Case> cases = {
        {"line", [&] { return add(VEC_LINE, sampleLine(point(10, -20), point(40, 5))); }},
        {"rectangle",
         [&] { return add(VEC_RECTANGLE, sampleRectangle(point(30, 0), point(10, -20))); }},
        {"polyline",
         [&] {
             return addPoints(VEC_POLYLINE, {point(0, 0), point(5, 7), point(-3, 2)});
         }},
        {"polygon",
         [&] {
             return addPoints(VEC_POLYGON, {point(1, 0), point(5, 9), point(-3, 2)});
         }},
        {"path",
         [&] {
             return addPoints(VEC_POLYDRAW, {point(0, 0), point(0, 9), point(9, 9), point(9, 0)});
         }},
        {"ellipse", [&] { return add(VEC_ELLIPSE, sampleEllipse(point(50, -20), 50, 20)); }},
        {"arc", [&] { return add(VEC_ARC, sampleArc(point(20, -20), 20, 30, 100)); }},
        {"pie", [&] { return add(VEC_PIE, sampleFilledArc(VEC_PIE, point(0, 0), 10, 200, 90)); }},
        {"chord",
         [&] { return add(VEC_CHORD, sampleFilledArc(VEC_CHORD, point(0, 0), 10, 0, -270)); }},
    };
    // The unequal pairs force arcs, pies and chords to become paths, while {2, 2} lets an arc keep
    // its kind. The corner rule has to hold on both routes.
    const double factors[][2] = {{0.5, 1}, {0.5, 2}, {3, 0.25}, {2, 2}};
    for (const Case& c : cases) {
        for (const auto& f : factors) {
            std::string name =
                std::string(c.name) + " by " + std::to_string(f[0]) + ", " + std::to_string(f[1]);
            // A fresh object is made for each pair of factors, so the results do not build on an
            // earlier scaling or an earlier change of kind.
            ObjectHandle object = c.add();
            Box before = bounds(object);
            ASSERT_EQ(scale(object, f[0], f[1]), 1) << name;
            Box after = bounds(object);
            // Arcs that became paths are bounded by their Bezier segments.
            double tolerance = 1e-3 * (before.maxX - before.minX + before.maxY - before.minY);
            // The fixed corner is the left edge together with the top edge, which is maxY. The
            // right and bottom edges are covered by the size checks that follow.
            EXPECT_NEAR(after.minX, before.minX, tolerance) << name;
            EXPECT_NEAR(after.maxY, before.maxY, tolerance) << name;
            EXPECT_NEAR(after.maxX - after.minX, (before.maxX - before.minX) * f[0], tolerance)
                << name;
            EXPECT_NEAR(after.maxY - after.minY, (before.maxY - before.minY) * f[1], tolerance)
                << name;
        }
    }
}

TEST_F(VectorGeometryTest, BadTransformsAreRefusedAndChangeNothing) {
    ObjectHandle object = add(VEC_RECTANGLE, sampleRectangle(point(0, 0), point(10, -10)));
    ObjectHandle stale = object;
    // An exclusive or with a non-zero value is certain to change the serial. The rest of the
    // handle stays as it was, so only the serial can give it away.
    stale.serial ^= 0x55;
    VecTriple infinite{INFINITY, 1, 0};
    VecTriple notANumber{0, 0, NAN};
    // These are valid values for the calls in which some other argument is the bad one. Each case
    // spoils a single argument, so a refusal can be traced to it.
    VecTriple one{1, 1, 0};
    VecPoint centre = point(0, 0);
    struct Case {
        const char* name;
        std::function<int32_t()> call;
    };
    const std::vector<Case> cases = {
        {"scale by an infinite factor",
         [&] { return vecScaleObject(&vector, &infinite, &object, nullptr, 1); }},
        {"scale without factors",
         [&] { return vecScaleObject(&vector, nullptr, &object, nullptr, 1); }},
        {"scale through a stale handle",
         [&] { return vecScaleObject(&vector, &one, &stale, nullptr, 1); }},
        {"move by an infinite offset",
         [&] { return vecMoveObject(&vector, &infinite, &object, 1); }},
        {"move through a stale handle", [&] { return vecMoveObject(&vector, &one, &stale, 1); }},
        {"rotate by no number",
         [&] { return vecRotateObject(&vector, &notANumber, &object, &centre, 1); }},
        {"rotate without centre",
         [&] { return vecRotateObject(&vector, &one, &object, nullptr, 1); }},
        {"bounds through a stale handle",
         [&] {
             VecPoint a{}, b{};
             return vecGetObjectBounds(&vector, &stale, &a, &b, 1);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), -9) << c.name;
    EXPECT_EQ(object.kind, static_cast<uint32_t>(VEC_RECTANGLE));
    // The tolerance is 0 because a refused call must not touch the geometry at all, not even by a
    // rounding error.
    expectBox(bounds(object), {0, -10, 10, 0}, 0, "unchanged");
}

// --- Curves as points ----------------------------------------------------------------------

TEST(VectorCurveTest, CurvesTurnIntoPointsThatKeepTheirEndPoints) {
    // Each Bezier segment is turned into 16 steps, which is 17 points with the start. The six
    // points form one segment plus two left over that are appended as they are: 17 + 2 = 19. The
    // halfway point, index 8, is (5, 7.5).
    std::vector<VecPoint> four = {point(0, 0), point(0, 10), point(10, 10), point(10, 0)};
    std::vector<VecPoint> six = {point(0, 0),  point(0, 10), point(10, 10),
                                 point(10, 0), point(20, 0), point(20, 5)};
    // As a quadratic curve these points give 17 results, with (0 + 2 * 10 + 0) / 4 = 5 as the
    // height at index 8, and closing adds one more point. As a spline they have two spans, 2 * 16
    // + 1 = 33 points, or three spans and 49 points when closed.
    std::vector<VecPoint> three = {point(0, 0), point(10, 10), point(20, 0)};
    struct Case {
        const char* name;
        uint32_t kind;
        // The pointer refers to one of the lists above, so these must outlive the cases.
        std::vector<VecPoint>* points;
        int32_t closed;
        int32_t count;
        std::vector<std::pair<int32_t, VecPoint>> exact; // index, point (-1: the last)
    };
    const std::vector<Case> cases = {
        {"one Bezier segment",
         VEC_CURVE,
         &four,
         0,
         17,
         {{0, point(0, 0)}, {8, point(5, 7.5)}, {-1, point(10, 0)}}},
        {"a Bezier segment and two straight leftovers",
         VEC_CURVE,
         &six,
         0,
         19,
         {{16, point(10, 0)}, {17, point(20, 0)}, {-1, point(20, 5)}}},
        {"an open quadratic curve",
         VEC_QUADCURVE,
         &three,
         0,
         17,
         {{0, point(0, 0)}, {8, point(10, 5)}, {-1, point(20, 0)}}},
        {"a closed quadratic curve goes back to its start",
         VEC_QUADCURVE,
         &three,
         1,
         18,
         {{16, point(20, 0)}, {-1, point(0, 0)}}},
        {"an open spline passes through every point",
         VEC_SPLINE,
         &three,
         0,
         33,
         {{0, point(0, 0)}, {16, point(10, 10)}, {-1, point(20, 0)}}},
        {"a closed spline ends where it began",
         VEC_SPLINE,
         &three,
         1,
         49,
         {{16, point(10, 10)}, {32, point(20, 0)}, {-1, point(0, 0)}}},
    };
    for (const Case& c : cases) {
        VecPointList list{};
        int32_t status;
        // VEC_CURVE uses VecCurve, and the closed setting is not passed on for it. The other kinds
        // here use the longer VecCurveEx, which has that field.
        if (c.kind == VEC_CURVE) {
            auto d = samplePointList<VecCurve>(c.kind, *c.points);
            status = vecObjectToPoints(&d.header, &list);
        } else {
            auto d = samplePointList<VecCurveEx>(c.kind, *c.points);
            d.closed = c.closed;
            status = vecObjectToPoints(&d.header, &list);
        }
        ASSERT_EQ(status, 1) << c.name;
        // The count is checked fatally before any point is read, because the indexes below are
        // only within range if it is right.
        ASSERT_EQ(list.count, c.count) << c.name;
        for (const auto& [index, want] : c.exact) {
            const VecPoint& got = list.points[index < 0 ? list.count - 1 : index];
            expectPoint(got, want.x, want.y, c.name, 1e-12);
        }
        // Freeing must also reset the list, so that it no longer holds a dangling pointer or an
        // old count.
        EXPECT_EQ(vecFreePoints(&list), 1);
        EXPECT_EQ(+list.points, nullptr);
        EXPECT_EQ(list.count, 0);
    }
}

TEST(VectorCurveTest, CurvesWithoutPointsAndOtherDescriptions) {
    auto empty = describe<VecCurve>(VEC_CURVE);
    VecPointList list{};
    // An empty curve succeeds with no points, in contrast to the bounds of an empty polyline,
    // which are refused. Freeing the empty list must work as well.
    ASSERT_EQ(vecObjectToPoints(&empty.header, &list), 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(vecFreePoints(&list), 1);

    std::vector<VecPoint> points = {point(0, 0), point(1, 1)};
    auto polyline = samplePointList<VecPolyline>(VEC_POLYLINE, points);
    // A polyline is refused although it consists of points, because this function accepts curve
    // kinds only.
    EXPECT_EQ(vecObjectToPoints(&polyline.header, &list), -9);
    auto negative = samplePointList<VecCurve>(VEC_CURVE, points);
    negative.pointCount = -2;
    EXPECT_EQ(vecObjectToPoints(&negative.header, &list), -9);
    auto wrongSize = samplePointList<VecCurveEx>(VEC_SPLINE, points);
    // The header claims the size of the shorter VecCurve while the kind calls for VecCurveEx. The
    // size must be checked against the kind before the extra fields are read.
    wrongSize.header.size = sizeof(VecCurve);
    EXPECT_EQ(vecObjectToPoints(&wrongSize.header, &list), -9);
    // The same list went through the three refused calls, and they must leave it without points,
    // so the caller has nothing to free after a failure.
    EXPECT_EQ(+list.points, nullptr);
}

} // namespace
