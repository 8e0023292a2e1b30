// The shape and polyline writers: which object record each vector kind becomes, the
// conversion of coordinates, pens and brushes, point lists of every length, and the values
// a 16-bit field cannot hold.
#include <cmath>
#include <functional>
#include <limits>

#include "save_support.h"

namespace savetest {
namespace {

using drw::FilePoint;
using drw::ObjectRecord;
using drwtest::objectRecord;

// NaN compares false with any number, so a range check that refuses only what lies below the
// minimum or above the maximum would let it through. The refusal tests below catch that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ShapeWriterTest : public SaveTest {};

// Takes the record by value and returns the changed copy, so a call can wrap objectRecord
// directly. The width is the file's, five times the pen's: the cases below pass 15 for a pen of
// width 3.
ObjectRecord withPen(ObjectRecord record, uint8_t style, uint32_t color, int16_t width) {
    record.penStyle = style;
    record.penColor = color;
    record.penWidth = width;
    return record;
}

// One object of each writer, the whole file compared byte for byte.
struct WriterCase {
    const char* name;
    std::function<void(SaveTest&)> build;
    // Appends only the object's own records; the loop at the end of the test puts the layer and
    // attribute records before them and the end after them.
    std::function<void(drwtest::DrwBuilder&)> expect;
};

class EachWriterTest : public SaveTest {
  public:
    // Takes the description by value, so a case can pass the temporary that a vecdesc call returns
    // while add still receives a named object.
    template <typename D> void put(D description) { add(description); }
};

TEST_F(EachWriterTest, OneObjectOfEachWriterIsWrittenByteForByte) {
    // In the file these become (1, 2), (-30, -40) and (7, -8): y changes sign and the fraction is
    // dropped. -30.9 tells truncation from rounding, which would give -31.
    static std::vector<VecPoint> three{point(1.5, -2.5), point(-30.9, 40.1), point(7, 8)};
    const VecPen red = pen(0x000000FF, 3, VEC_PEN_DASH);
    const std::vector<WriterCase> cases = {
        {"a point is a line of zero length",
         [&](SaveTest&) { put(vecdesc::vertex(point(3.7, -2.2), red)); },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileLine), 1, 0xFF, 15);
             // Start and end are the same unit: 3.7 truncates to 3, and -2.2 is negated and
             // truncated to 2.
             r.payload.line = {3, 2, 3, 2, {}};
             b.object(r);
         }},
        {"a line stores its end point first",
         [&](SaveTest&) { put(vecdesc::line(point(1.9, -5.5), point(-7.99, 300.2), red)); },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileLine), 1, 0xFF, 15);
             // The first pair is the end (-7.99, 300.2) as -7, -300, the second the start (1.9,
             // -5.5) as 1, 5. Swapping the pairs would still draw the same line, so only a
             // comparison of the fields shows the order.
             r.payload.line = {-7, -300, 1, 5, {}};
             b.object(r);
         }},
        {"a rectangle keeps its corners in order",
         [&](SaveTest&) {
             put(vecdesc::rectangle(point(-10.5, 20.5), point(30.9, -40.1), red,
                                    brush(0x00ABCDEF, VEC_BRUSH_SOLID)));
         },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileRectangle), 1, 0xFF, 15);
             r.payload.frame.brush = {drw::kBrushByteSolid, 0x00ABCDEF};
             // The first corner gives left and top, the second right and bottom, with y negated
             // and fractions dropped: 30.9 becomes 30 and -40.1 becomes 40.
             r.payload.frame.left = -10;
             r.payload.frame.top = -20;
             r.payload.frame.right = 30;
             r.payload.frame.bottom = 40;
             b.object(r);
         }},
        {"a polyline is kind 8 with its points",
         [&](SaveTest&) { put(vecdesc::polyline(three, red)); },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFilePolyline), 1, 0xFF, 15);
             // The count sits in the object record while the points follow in a record of their
             // own, so the two have to agree.
             r.payload.pointList.pointCount = 3;
             b.object(r).points({{1, 2}, {-30, -40}, {7, -8}});
         }},
        {"a polygon is kind 1 with its brush and points",
         [&](SaveTest&) { put(vecdesc::polygon(three, red, brush(0x00010203, VEC_BRUSH_NULL))); },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFilePolygon), 1, 0xFF, 15);
             // A null brush changes only the style byte; its colour is still expected in the file.
             r.payload.pointList.brush = {drw::kBrushByteNone, 0x00010203};
             r.payload.pointList.pointCount = 3;
             b.object(r).points({{1, 2}, {-30, -40}, {7, -8}});
         }},
        // Changed with the hatch pattern and the rounding: the frame's edges are the centre
        // minus and plus each radius, rounded once (5.1, 16.3, 16.3, 24.1), no longer the
        // truncated centre plus the truncated radii (5, 15, 17, 23); the hatch 4 is kept.
        {"an ellipse rounds each edge of its frame once",
         [&](SaveTest&) {
             put(vecdesc::ellipse(point(10.7, -20.2), 5.6, 3.9, red,
                                  brush(7, VEC_BRUSH_HATCHED, 4)));
         },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileEllipse), 1, 0xFF, 15);
             r.payload.frame.brush = {drw::kBrushByteHatched | 4, 7};
             r.payload.frame.left = 5;
             r.payload.frame.top = 16;
             r.payload.frame.right = 16;
             r.payload.frame.bottom = 24;
             b.object(r);
         }},
        {"a circle is an ellipse of equal radii",
         [&](SaveTest&) { put(vecdesc::circle(point(0, 0), 10, red)); },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileEllipse), 1, 0xFF, 15);
             // The case names no brush, yet the record is expected to carry a solid one of colour
             // 0.
             r.payload.frame.brush = {drw::kBrushByteSolid, 0};
             r.payload.frame.left = -10;
             r.payload.frame.top = -10;
             r.payload.frame.right = 10;
             r.payload.frame.bottom = 10;
             b.object(r);
         }},
        {"an arc is kind 0 with its end points and square, without brush",
         [&](SaveTest&) { put(vecdesc::arc(point(0, 0), 10, 0, 90, red)); },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileArc), 1, 0xFF, 15);
             // After the brush come start, end and square: 0 degrees is (10, 0), 90 degrees is (0,
             // 10) and so (0, -10) in the file, and the square is the centre minus and plus 10.
             // The brush is zero although earlier cases saved brushes: bytes left over pass
             // between objects of one save, not from one save to the next.
             r.payload.arc = {{0, 0}, 10, 0, 0, -10, -10, -10, 10, 10, {}};
             b.object(r);
         }},
        {"a pie is filled arc kind 9",
         [&](SaveTest&) {
             put(vecdesc::filledArc(VEC_PIE, point(0, 0), 10, 0, 90, red,
                                    brush(5, VEC_BRUSH_SOLID)));
         },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileFilledArc), 1, 0xFF, 15);
             r.payload.arc = {{drw::kBrushByteSolid, 5}, 10, 0, 0, -10, -10, -10, 10, 10, {}};
             b.object(r);
         }},
        // Changed with the hatch pattern: hatch 0 is the brush byte 0xC0, no longer 0xC2.
        {"a chord is filled arc kind 13",
         [&](SaveTest&) {
             put(vecdesc::filledArc(VEC_CHORD, point(0, 0), 10, 0, 90, red,
                                    brush(5, VEC_BRUSH_HATCHED, 0)));
         },
         [](drwtest::DrwBuilder& b) {
             ObjectRecord r = withPen(objectRecord(drw::kFileFilledArc2), 1, 0xFF, 15);
             r.payload.arc = {{drw::kBrushByteHatched, 5}, 10, 0, 0, -10, -10, -10, 10, 10, {}};
             b.object(r);
         }},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector is reused by all the cases, so it is emptied first, and hasLayer is cleared
        // with it to match a vector that no longer holds the previous case's layer.
        vecEmpty(vector.get());
        hasLayer = false;
        c.build(*this);
        drwtest::DrwBuilder expected = savedFile();
        // The second number is the layer's object count, 1 here because a case adds a single
        // object. These records come before the object, so their order is part of the comparison.
        expected.layer(1, 1).primaryAttribute(0).secondaryAttribute(0);
        c.expect(expected);
        expected.end();
        EXPECT_EQ(saveOk(), expected.bytes());
    }
}

// Saves one line from `start` to `end` and returns the file's object records.
class CoordinateTest : public SaveTest {
  protected:
    // Leaves the file's object records in `records` and returns the status of the save. It uses
    // save and not saveOk, so that refused lines can go through it too; for those `records` ends
    // up empty.
    int32_t saveLine(VecPoint start, VecPoint end, std::vector<SavedRecord>& records) {
        vecEmpty(vector.get());
        hasLayer = false;
        auto line = vecdesc::line(start, end);
        add(line);
        int32_t status = 0;
        records = objectRecords(save(status));
        return status;
    }
};

// Truncation and negation are told apart from other roundings by values such as 0.9 and -0.9: both
// give 0 on either axis, where rounding to nearest would give 1 or -1.
TEST_F(CoordinateTest, VectorCoordinatesAreNegatedInYAndTruncatedTowardZero) {
    struct Case {
        double x, y;
        int16_t fileX, fileY;
    };
    const Case cases[] = {
        {0.9, 0.9, 0, 0},
        {-0.9, -0.9, 0, 0},
        {2.5, -3.5, 2, 3},
        {-2.5, 3.5, -2, -3},
        {32767.9, -32767.9, 32767, 32767},
        // Beyond 16 bits, so written with an origin (the middle of the line, rounded): the
        // origin plus the value is the same unit.
        {-32768.9, 32768.9, -32768, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        std::vector<SavedRecord> records;
        // The tested point is the start and the other end is (0, 0), so the checks below read the
        // start fields, which come second in the record.
        ASSERT_EQ(saveLine(point(c.x, c.y), point(0, 0), records), 1);
        ASSERT_EQ(records.size(), 1u);
        const ObjectRecord r = asObject(records[0]);
        // The sum is the real coordinate whether or not the line was given an origin, so one check
        // serves both. For x = -32768.9 the middle is -16384.45, rounded to -16384; with a start
        // of -16384 relative to it the sum is -32768.
        EXPECT_EQ(val(r.originX) + val(r.payload.line.startX), c.fileX);
        EXPECT_EQ(val(r.originY) + val(r.payload.line.startY), c.fileY);
    }
}

// A line from (0, 0) spans more than 16 bits, so no origin brings both ends within a field.
TEST_F(CoordinateTest, ValuesNoOriginBringsWithin16BitsEndTheSaveAtThatObject) {
    struct Case {
        double x, y;
    };
    // 65536 is the smallest span that fails: a signed 16-bit field reaches from -32768 to 32767, a
    // distance of 65535. 1e300 and -1e19 do not fit even a 64-bit integer, so the range has to be
    // checked on the double, before any conversion, which would be undefined for them.
    const Case cases[] = {{65536.0, 0}, {-65537.0, 0}, {0, -65536.0}, {0, 65537.5}, {kNaN, 0},
                          {0, kNaN},    {kInf, 0},     {0, -kInf},    {1e300, 0},   {-1e19, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        std::vector<SavedRecord> records;
        EXPECT_EQ(saveLine(point(0, 0), point(c.x, c.y), records), -9);
        EXPECT_TRUE(records.empty()) << "nothing of the refused object is written";
    }
}

TEST_F(ShapeWriterTest, ComputedFramesAndRadiiBeyond16BitsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(ShapeWriterTest&)> build;
    };
    const std::vector<Case> cases = {
        // Beyond the reach of an origin and a symbol: its right edge 100000 units out.
        {"ellipse right edge",
         [](ShapeWriterTest& t) {
             auto e = vecdesc::ellipse(point(99990, 0), 10, 1);
             t.add(e);
         }},
        {"ellipse top edge",
         [](ShapeWriterTest& t) {
             auto e = vecdesc::ellipse(point(0, 99990), 1, 10);
             t.add(e);
         }},
        {"ellipse radius",
         [](ShapeWriterTest& t) {
             // The centre is in range, but the frame runs from -40000 to 40000, a width of 80000
             // that no origin can bring into the fields.
             auto e = vecdesc::ellipse(point(0, 0), 40000, 1);
             t.add(e);
         }},
        {"circle radius NaN",
         [](ShapeWriterTest& t) {
             // The centre is finite, so the NaN first shows up in the edges computed from it.
             // Checking the input point alone would miss it.
             auto c = vecdesc::circle(point(0, 0), kNaN);
             t.add(c);
         }},
        {"arc square",
         [](ShapeWriterTest& t) {
             // The end points, (40000, 0) and about (39392, 6946), are close enough together for
             // an origin to serve both. It is the square around the whole circle, 80000 wide, that
             // cannot be stored.
             auto a = vecdesc::arc(point(0, 0), 40000, 0, 10);
             t.add(a);
         }},
        {"arc angle infinite",
         [](ShapeWriterTest& t) {
             // The square of radius 10 fits here, so the refusal has to come from the end points:
             // the sine and cosine of infinity are NaN.
             auto a = vecdesc::arc(point(0, 0), 10, kInf, 10);
             t.add(a);
         }},
        {"pie sweep NaN",
         [](ShapeWriterTest& t) {
             // Only the end angle is NaN; the start point and the square are ordinary values.
             auto a = vecdesc::filledArc(VEC_PIE, point(0, 0), 10, 0, kNaN);
             t.add(a);
         }},
        {"rectangle corner",
         [](ShapeWriterTest& t) {
             // The height is 65536, one unit more than two 16-bit fields can be apart.
             auto r = vecdesc::rectangle(point(0, 0), point(0, -65536));
             t.add(r);
         }},
        {"vertex",
         [](ShapeWriterTest& t) {
             // A single point has no extent, so this one is refused for its distance from zero and
             // not for its span.
             auto v = vecdesc::vertex(point(-1e6, 0));
             t.add(v);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vecEmpty(vector.get());
        hasLayer = false;
        c.build(*this);
        int32_t status = 0;
        const Bytes file = save(status);
        EXPECT_EQ(status, -9);
        // Holds both for a file that stops before the object and for no file at all; the test does
        // not tell these apart.
        EXPECT_TRUE(objectRecords(file).empty());
    }
}

TEST_F(ShapeWriterTest, PenStyleWidthAndColour) {
    struct Case {
        uint32_t style;
        int32_t width;
        uint8_t fileStyle;
        int16_t fileWidth;
    };
    // Columns are the pen's style and width, then the file's. Styles beyond the known ones (9,
    // 0xFFFFFFFF) go out as 5, the null pen. The width wraps and is not clamped: 13108 * 5 =
    // 65540, which leaves 4 after taking off 65536, and 6554 * 5 = 32770 reads as -32766 in the
    // signed field. 6553 is the last width that stays positive.
    const Case cases[] = {
        {VEC_PEN_SOLID, 1, 0, 5},
        {VEC_PEN_DASH, 3, 1, 15},
        {VEC_PEN_DOT, 0, 2, 0},
        {VEC_PEN_DASHDOT, 2, 3, 10},
        {VEC_PEN_DASHDOTDOT, 4, 4, 20},
        {VEC_PEN_NULL, 1, 5, 5},
        {9, 1, 5, 5},
        {0xFFFFFFFFu, 1, 5, 5},
        // Five times the width, as its low 16 bits.
        {VEC_PEN_SOLID, 13108, 0, 4},
        {VEC_PEN_SOLID, 6553, 0, 32765},
        {VEC_PEN_SOLID, 6554, 0, -32766},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " width " << c.width);
        vecEmpty(vector.get());
        hasLayer = false;
        auto line = vecdesc::line(point(0, 0), point(1, 1), pen(0x00C0FFEE, c.width, c.style));
        add(line);
        const std::vector<SavedRecord> records = objectRecords(saveOk());
        ASSERT_EQ(records.size(), 1u);
        const ObjectRecord r = asObject(records[0]);
        EXPECT_EQ(val(r.penStyle), c.fileStyle);
        EXPECT_EQ(val(r.penWidth), c.fileWidth);
        // The colour is checked for null and unknown styles as well, so the writer must not drop
        // it when the pen draws nothing.
        EXPECT_EQ(val(r.penColor), 0x00C0FFEEu);
    }
}

TEST_F(ShapeWriterTest, BrushStyleByteAndColour) {
    struct Case {
        uint32_t style;
        uint32_t hatch;
        uint8_t fileStyle;
    };
    const Case cases[] = {
        // Changed with the hatch pattern: a hatched brush carries its pattern in the low six
        // bits (it was always 0xC2); patterns beyond 5 go out as 5, as the loader reads them.
        {VEC_BRUSH_SOLID, 0, 0x40},   {VEC_BRUSH_NULL, 0, 0x00},    {VEC_BRUSH_HATCHED, 0, 0xC0},
        {VEC_BRUSH_HATCHED, 1, 0xC1}, {VEC_BRUSH_HATCHED, 2, 0xC2}, {VEC_BRUSH_HATCHED, 3, 0xC3},
        {VEC_BRUSH_HATCHED, 4, 0xC4}, {VEC_BRUSH_HATCHED, 5, 0xC5}, {VEC_BRUSH_HATCHED, 9, 0xC5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " hatch " << c.hatch);
        vecEmpty(vector.get());
        hasLayer = false;
        std::vector<VecPoint> points{point(0, 0), point(1, 1), point(2, 0)};
        auto polygon = vecdesc::polygon(points, pen(), brush(0x00FF00FF, c.style, c.hatch));
        add(polygon);
        const std::vector<SavedRecord> records = objectRecords(saveOk());
        // The object record and the point record that follows it; the brush is in the first.
        ASSERT_EQ(records.size(), 2u);
        const ObjectRecord r = asObject(records[0]);
        EXPECT_EQ(val(r.payload.pointList.brush.style), c.fileStyle);
        EXPECT_EQ(val(r.payload.pointList.brush.color), 0x00FF00FFu);
    }
}

TEST_F(ShapeWriterTest, ArcEndPointsAndSquare) {
    struct Case {
        double cx, cy, r, start, sweep;
        drw::ArcPayload expected; // brush bytes unused
    };
    // The last case shows where halves go: they are rounded upwards after y is negated. The start
    // (110.5, 50.5) becomes 111 and -50, not -51, and the top -60.5 becomes -60. Rounding before
    // negating would give -51 and -61.
    const Case cases[] = {
        // The end x is 10 cos(1.57079632675), about 4.5e-10, which truncates to 0.
        {0, 0, 10, 0, 90, {{}, 10, 0, 0, -10, -10, -10, 10, 10, {}}},
        // Changed with the arc encoding: an arc from 180 degrees on runs below the 180-degree
        // line, so its start moves off the line (to -174.8 degrees) instead of staying at
        // (-10, 0), which the loader reads as 180 degrees and so as the complement arc.
        {0, 0, 10, 180, 90, {{}, -11, 1, 0, 10, -10, -10, 10, 10, {}}},
        // A negative sweep runs clockwise.
        {0, 0, 10, 90, -90, {{}, 0, -10, 10, 0, -10, -10, 10, 10, {}}},
        // Changed with the rounding: every value is rounded to the nearest unit, no longer
        // truncated (the right edge was 10; the next case's points were 110, -50 and 90, -50).
        {0.9999999998, 0, 10, 90, 0, {{}, 1, -10, 1, -10, -9, -10, 11, 10, {}}},
        {100.5, 50.5, 10, 0, 180, {{}, 111, -50, 91, -50, 91, -60, 111, -40, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre (" << c.cx << ", " << c.cy << ") start "
                                        << c.start << " sweep " << c.sweep);
        vecEmpty(vector.get());
        hasLayer = false;
        auto arc = vecdesc::arc(point(c.cx, c.cy), c.r, c.start, c.sweep);
        add(arc);
        const std::vector<SavedRecord> records = objectRecords(saveOk());
        ASSERT_EQ(records.size(), 1u);
        const drw::ArcPayload p = asObject(records[0]).payload.arc;
        // The fields are compared one by one and the brush is left out, because the arc writer
        // does not set those bytes.
        EXPECT_EQ(val(p.startX), val(c.expected.startX));
        EXPECT_EQ(val(p.startY), val(c.expected.startY));
        EXPECT_EQ(val(p.endX), val(c.expected.endX));
        EXPECT_EQ(val(p.endY), val(c.expected.endY));
        EXPECT_EQ(val(p.left), val(c.expected.left));
        EXPECT_EQ(val(p.top), val(c.expected.top));
        EXPECT_EQ(val(p.right), val(c.expected.right));
        EXPECT_EQ(val(p.bottom), val(c.expected.bottom));
    }
}

// Changed with the rounding: the edges 16.3, 5.1, 2.5 and -2.5 are rounded (halves upwards),
// no longer the truncated centre and radii (15, 5, 2, -2).
TEST_F(ShapeWriterTest, EllipseWithNegativeRadiiKeepsItsFrameReversed) {
    // Each edge is the centre minus or plus the signed radius, so left is 10.7 - (-5.6) = 16.3 and
    // right is 5.1. The writer must neither sort the edges nor take the absolute value of the
    // radii.
    auto e = vecdesc::ellipse(point(10.7, 0), -5.6, -2.5);
    add(e);
    const std::vector<SavedRecord> records = objectRecords(saveOk());
    ASSERT_EQ(records.size(), 1u);
    const drw::FramePayload f = asObject(records[0]).payload.frame;
    EXPECT_EQ(val(f.left), 16);
    EXPECT_EQ(val(f.right), 5);
    // Rounding halves away from zero would also give 3 here but -3 for the bottom edge, so the
    // pair pins down the direction.
    EXPECT_EQ(val(f.top), 3);
    EXPECT_EQ(val(f.bottom), -2);
}

TEST_F(ShapeWriterTest, PayloadBytesAKindDoesNotSetKeepTheEarlierObjects) {
    // The one object buffer is never cleared: an arc has no brush and a polyline neither,
    // so both carry the rectangle's brush bytes; the polyline also keeps the arc's bytes
    // beyond its count.
    auto rectangle =
        vecdesc::rectangle(point(1, -2), point(3, -4), pen(), brush(0x00123456, VEC_BRUSH_HATCHED));
    auto arc = vecdesc::arc(point(0, 0), 10, 0, 90);
    std::vector<VecPoint> two{point(5, -5), point(6, -6)};
    auto polyline = vecdesc::polyline(two);
    add(rectangle);
    add(arc);
    add(polyline);

    // One record plays the part of the writer's buffer: it is changed in place from object to
    // object, in the order the objects were added. Adding them in another order would leave other
    // bytes behind and need another model.
    ObjectRecord model = objectRecord(drw::kFileRectangle);
    // The three objects use the default pen, whose width of 1 is 5 in the file, so the pen fields
    // are set once and stay.
    model.penWidth = 5;
    model.payload.frame.brush = {drw::kBrushByteHatched, 0x00123456};
    model.payload.frame.left = 1;
    model.payload.frame.top = 2;
    model.payload.frame.right = 3;
    model.payload.frame.bottom = 4;
    drwtest::DrwBuilder expected = savedFile();
    expected.layer(1, 3).primaryAttribute(0).secondaryAttribute(0).object(model);
    // Only the kind and the coordinates are replaced. The brush set for the rectangle stays in the
    // model; starting from a fresh record here would lose it and the comparison would fail.
    model.kind = drw::kFileArc;
    model.payload.arc.startX = 10;
    model.payload.arc.startY = 0;
    model.payload.arc.endX = 0;
    model.payload.arc.endY = -10;
    model.payload.arc.left = -10;
    model.payload.arc.top = -10;
    model.payload.arc.right = 10;
    model.payload.arc.bottom = 10;
    expected.object(model);
    model.kind = drw::kFilePolyline;
    // Overwrites no more than the count, so the arc's coordinates behind it remain in the expected
    // bytes.
    model.payload.pointList.pointCount = 2;
    expected.object(model).points({{5, 5}, {6, 6}}).end();
    EXPECT_EQ(saveOk(), expected.bytes());
}

TEST_F(ShapeWriterTest, ShortPointLists) {
    // A list of one point still gets its point record.
    std::vector<VecPoint> one{point(3.5, 4.5)};
    auto single = vecdesc::polyline(one);
    add(single);
    const std::vector<SavedRecord> records = objectRecords(saveOk());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(val(asObject(records[0]).payload.pointList.pointCount), 1);
    const std::vector<FilePoint> points = asPoints(records[1]);
    ASSERT_EQ(points.size(), 1u);
    // Points of a list are truncated, unlike the rounded edges of arcs and ellipses: 3.5 gives 3,
    // not 4.
    EXPECT_EQ(val(points[0].x), 3);
    EXPECT_EQ(val(points[0].y), -4);
}

// The coordinates are small whole numbers, so they need no origin and lose nothing in the file.
// Neighbours always differ in x, which exposes a point skipped or doubled at a split. For i = 2001
// the point is (-999, 3 - 6) = (-999, -3).
std::vector<VecPoint> zigzag(int count) {
    std::vector<VecPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back(point(i % 2000 - 1000, (i / 2000) * 3 - (i % 7)));
    return points;
}

// A file point takes four bytes, so 16383 points fill 65532 bytes and one more would make 65536,
// past what a 16-bit length can express.
TEST_F(ShapeWriterTest, LongOpenListsSplitIntoPolylinesSharingTheirEnds) {
    struct Case {
        int count;
        std::vector<int> pieces;
    };
    // Shared points are counted in both pieces, so the pieces add up to the count plus one for
    // each split: 16383 + 16383 + 7236 = 40002 for 40000 points. With 16384 points the second
    // piece is the shared point and one new one.
    const Case cases[] = {
        {16383, {16383}},
        {16384, {16383, 2}},
        {32765, {16383, 16383}},
        {40000, {16383, 16383, 7236}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " points");
        vecEmpty(vector.get());
        hasLayer = false;
        std::vector<VecPoint> points = zigzag(c.count);
        auto polyline = vecdesc::polyline(points, pen(9, 2, VEC_PEN_DOT));
        add(polyline);
        const Bytes file = saveOk();
        const std::vector<SavedRecord> all = parseRecords(file);
        // Two 16-bit numbers, low byte first; the second is the layer's object count, which must
        // stay 1 however many polylines the list is split into.
        EXPECT_EQ(all[4].data, (Bytes{1, 0, 1, 0})) << "the object counts once";
        const std::vector<SavedRecord> records = objectRecords(file);
        ASSERT_EQ(records.size(), 2 * c.pieces.size());
        size_t next = 0;
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            const ObjectRecord r = asObject(records[2 * k]);
            EXPECT_EQ(val(r.kind), drw::kFilePolyline);
            EXPECT_EQ(val(r.penStyle), 2);
            EXPECT_EQ(val(r.payload.pointList.pointCount), c.pieces[k]);
            const std::vector<FilePoint> piece = asPoints(records[2 * k + 1]);
            ASSERT_EQ(piece.size(), static_cast<size_t>(c.pieces[k]));
            if (k > 0) --next; // each piece starts at the last point of the one before
            for (const FilePoint& p : piece) {
                // ASSERT stops at the first wrong point; with EXPECT a split off by one would
                // report thousands of them.
                ASSERT_EQ(val(p.x), static_cast<int16_t>(points[next].x)) << "point " << next;
                ASSERT_EQ(val(p.y), static_cast<int16_t>(-points[next].y)) << "point " << next;
                ++next;
            }
        }
        // Shows that no point is missing at the tail. For 16384 points the first piece leaves next
        // at 16383, the step back makes it 16382, and the two points of the second piece bring it
        // to 16384.
        EXPECT_EQ(next, points.size());
    }
}

TEST_F(ShapeWriterTest, PolygonLongerThanAPointRecordIsRefused) {
    std::vector<VecPoint> fits = zigzag(16383);
    // The longest polygon that fits one point record. A closed, filled outline cannot be cut into
    // pieces the way an open polyline can, so the limit is a refusal and not a split.
    auto ok = vecdesc::polygon(fits);
    add(ok);
    const std::vector<SavedRecord> records = objectRecords(saveOk());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(asPoints(records[1]).size(), 16383u);

    std::vector<VecPoint> tooMany = zigzag(16384);
    auto refused = vecdesc::polygon(tooMany);
    add(refused);
    int32_t status = 0;
    // The refusal comes before the file is made, so not even the polygon before it is there.
    EXPECT_TRUE(save(status).empty());
    EXPECT_EQ(status, -9);
}

TEST_F(ShapeWriterTest, PointOutOfRangeRefusesTheWholeList) {
    std::vector<VecPoint> points = zigzag(30000);
    // The list would be split after 16383 points, so this point belongs to the second piece. All
    // points have to be checked before the first piece is written, or that piece would already be
    // in the file. 70000 is too far from the other points for an origin to help.
    points[20000] = point(0, 70000);
    auto polyline = vecdesc::polyline(points);
    add(polyline);
    int32_t status = 0;
    EXPECT_TRUE(objectRecords(save(status)).empty());
    EXPECT_EQ(status, -9);
}

TEST_F(ShapeWriterTest, CurvesGoOutAsTheKernelsPoints) {
    std::vector<VecPoint> control{point(0, 0),    point(10, 20),  point(30, 20), point(40, 0),
                                  point(50, -10), point(60, -10), point(80, 5)};
    struct Case {
        const char* name;
        VecCurveEx description;
    };
    VecCurve bezier = vecdesc::curve(control, pen(0x00AA00AA, 2, VEC_PEN_DASH));
    std::vector<Case> cases = {
        {"quadratic",
         vecdesc::curveEx(VEC_QUADCURVE, control, 0, pen(0x00AA00AA, 2, VEC_PEN_DASH))},
        {"closed spline",
         vecdesc::curveEx(VEC_SPLINE, control, 1, pen(0x00AA00AA, 2, VEC_PEN_DASH))},
    };
    // The expected points come from vecObjectToPoints, so this checks that the writer stores the
    // kernel's points, not that the curve itself is right. A failed ASSERT leaves only this
    // lambda, and the remaining curves are still checked.
    auto check = [&](VecObjectHeader* description) {
        vecEmpty(vector.get());
        hasLayer = false;
        addObject(description);
        VecPointList list{};
        ASSERT_EQ(vecObjectToPoints(description, &list), 1);
        std::vector<FilePoint> expected;
        for (int32_t i = 0; i < list.count; ++i)
            expected.push_back({static_cast<int16_t>(std::trunc(list.points[i].x)),
                                static_cast<int16_t>(std::trunc(-list.points[i].y))});
        // The list can be released here because the points have been converted and copied into
        // `expected`.
        vecFreePoints(&list);
        // Keeps the comparison below from passing on an empty or single-point result.
        ASSERT_GE(expected.size(), 2u);
        const std::vector<SavedRecord> records = objectRecords(saveOk());
        ASSERT_EQ(records.size(), 2u);
        const ObjectRecord r = asObject(records[0]);
        EXPECT_EQ(val(r.kind), drw::kFilePolyline);
        EXPECT_EQ(val(r.penStyle), 1);
        EXPECT_EQ(val(r.penWidth), 10);
        EXPECT_EQ(val(r.penColor), 0x00AA00AAu);
        EXPECT_EQ(val(r.payload.pointList.pointCount), expected.size());
        const std::vector<FilePoint> points = asPoints(records[1]);
        ASSERT_EQ(points.size(), expected.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(val(points[i].x), val(expected[i].x)) << "point " << i;
            EXPECT_EQ(val(points[i].y), val(expected[i].y)) << "point " << i;
        }
    };
    {
        // The inner block ends this trace before the loop, so failures in the other curves are not
        // also labelled cubic.
        SCOPED_TRACE("cubic");
        check(&bezier.header);
    }
    // Not const, because check takes a pointer to a header it may modify.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(&c.description.header);
    }
}

} // namespace
} // namespace savetest
