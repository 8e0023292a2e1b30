// Polylines, polygons and curves: the point record, the vector kind each list becomes, and
// the pen and brush an instance hands on.
#include <gtest/gtest.h>

#include "import_support.h"
#include "raster_test_control.h"

namespace drwtest {
namespace {

// Loads drawings holding polylines, polygons and curves and checks the vector objects they turn
// into. Each list is an object record that states a kind and a point count, followed by a separate
// record with the points, and the two must agree. Several tests put an instance header first,
// because it leaves state behind for later lists: a flag that closes a following polyline or
// curve, and a pen and brush that can replace the list's own. The tests therefore vary what stands
// between the header and the list, and check when that state is used up.
class PointListsTest : public FilterTest {};

// Four points: one short of the length at which an instance header closes a polyline, and exactly
// one curve segment after the starting point.
const std::vector<drw::FilePoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// Five points, enough for an instance header to close a polyline. The last point does not repeat
// the first, so a polygon can only come from the flag and not from matching ends.
const std::vector<drw::FilePoint> kFive = {{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}};

// Gives the points (i, 2i). All differ and, after the first, x differs from y, so a lost,
// reordered or axis-swapped point shows. The casts hold up to n = 16384, where 2i reaches 32766.
std::vector<drw::FilePoint> firstPoints(size_t n) {
    std::vector<drw::FilePoint> points;
    for (size_t i = 0; i < n; ++i)
        points.push_back({static_cast<int16_t>(i), static_cast<int16_t>(2 * i)});
    return points;
}

// The record's origin is added to each point in more than 16 bits, unlike the nested symbol
// offsets, which wrap. For the first list (10, 20) + (100, 50) = (110, 70), read back as (110,
// -70). For the second, 30000 + 30000 stays 60000.
TEST_F(PointListsTest, PointsAreRelativeToTheOriginWithoutWrap) {
    drw::ObjectRecord record = pointListRecord(drw::kFilePolyline, 3);
    withOrigin(record, 100, 50);
    drw::ObjectRecord far = pointListRecord(drw::kFilePolyline, 3);
    withOrigin(far, 30000, -30000);
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4)
                                                  .object(record)
                                                  .points({{10, 20}, {0, 0}, {-100, -50}})
                                                  .object(far)
                                                  .points({{30000, -30000}, {0, 0}, {1, 1}})
                                                  .end()
                                                  .bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_POLYLINE, VEC_POLYLINE}));
    const auto& p = drawing.objects[0].points;
    ASSERT_EQ(p.size(), 3u);
    expectPoint(p[0], 110, -70);
    expectPoint(p[1], 100, -50);
    expectPoint(p[2], 0, 0);
    expectPoint(drawing.objects[1].points[0], 60000, 60000);
}

// Two points make a plain line whether the file calls the list a polygon or a polyline, since they
// enclose no area. Curves become a polydraw path at either length, even with two points.
TEST_F(PointListsTest, VectorKindByFileKindAndCount) {
    struct Case {
        uint8_t kind;
        uint16_t count;
        uint32_t vectorKind;
    };
    const Case cases[] = {
        {drw::kFilePolygon, 2, VEC_LINE},      {drw::kFilePolygon, 3, VEC_POLYGON},
        {drw::kFilePolygon, 5, VEC_POLYGON},   {drw::kFilePolyline, 2, VEC_LINE},
        {drw::kFilePolyline, 3, VEC_POLYLINE}, {drw::kFilePolyline, 5, VEC_POLYLINE},
        {drw::kFileCurve, 2, VEC_POLYDRAW},    {drw::kFileFilledCurve, 7, VEC_POLYDRAW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " count " << c.count);
        const std::vector<drw::FilePoint> points = firstPoints(c.count);
        const LoadedDrawing drawing =
            loadDrawing(drawingOfVersion(4)
                            .object(pointListRecord(c.kind, c.count, 0xC3, 0x00AA00))
                            .points(points)
                            .end()
                            .bytes());
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        const LoadedObject& o = drawing.objects[0];
        EXPECT_EQ(o.kind, c.vectorKind);
        // Stops here on a wrong count, because the loop below indexes the loaded points by the
        // position in the source list.
        ASSERT_EQ(o.points.size(), c.count);
        for (size_t i = 0; i < points.size(); ++i)
            expectPoint(o.points[i], points[i].x, -points[i].y, "point " + std::to_string(i));
        // The brush byte 0xC3 given above comes back as style 2 with hatch 3, together with the
        // record's own colour. It is compared for polygons only.
        if (c.vectorKind == VEC_POLYGON) {
            EXPECT_EQ(o.brush.style, 2u);
            EXPECT_EQ(o.brush.hatch, 3u);
            EXPECT_EQ(o.brush.color, 0x00AA00u);
            EXPECT_EQ(o.polygonFilled, 1u);
        }
    }
}

// A list with a count of 0 or 1 draws nothing and does not read its point record. The loop that
// reads records then meets that record and passes over it. The rectangle behind it proves that the
// load is still in step with the file.
TEST_F(PointListsTest, FewerThanTwoPointsLeaveThePointRecordToTheRecordLoop) {
    for (uint8_t kind :
         {drw::kFilePolygon, drw::kFilePolyline, drw::kFileCurve, drw::kFileFilledCurve}) {
        for (uint16_t count : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " count " << count);
            const LoadedDrawing drawing =
                loadDrawing(drawingOfVersion(4)
                                .object(pointListRecord(kind, count))
                                .points(firstPoints(count))
                                .object(frameRecord(drw::kFileRectangle, 0, 0, 1, 1))
                                .end()
                                .bytes());
            ASSERT_EQ(drawing.status, 1);
            EXPECT_EQ(kindsOf(drawing), std::vector<uint32_t>{VEC_RECTANGLE});
        }
    }
}

// After the object record the reader takes the next record as the points whatever its type, except
// that a first record of type 4 is skipped once. The record taken must have exactly the length of
// the announced four points, otherwise the load ends with -9. If the file stops before it, the
// status is -7.
TEST_F(PointListsTest, PointRecordChecks) {
    struct Case {
        const char* what;
        Bytes follow;
        int32_t status;
        // When false no end record is written, so the file really stops after the bytes in follow.
        bool complete = true; // the file goes on to its end record
    };
    const Bytes points = pointData(kSquare);
    // One byte over and one byte under the right length, to show that the length must match
    // exactly and is not just a minimum.
    Bytes longer = points;
    longer.push_back(0);
    const Bytes shorter(points.begin(), points.end() - 1);
    const Case cases[] = {
        {"any record type is taken as the point record", encodeRecord(99, points), 1},
        {"one optional record is skipped",
         join({encodeRecord(4, {1, 2, 3}), encodeRecord(6, points)}), 1},
        {"the optional record may be empty", join({encodeRecord(4, {}), encodeRecord(6, points)}),
         1},
        {"a second optional record is the point record and fails its length",
         join({encodeRecord(4, {}), encodeRecord(4, {1}), encodeRecord(6, points)}), -9},
        {"a second optional record of the right length is the point record",
         join({encodeRecord(4, {}), encodeRecord(4, points)}), 1},
        {"one byte too many", encodeRecord(6, longer), -9},
        {"one byte too few", encodeRecord(6, shorter), -9},
        {"an empty point record", encodeRecord(6, {}), -9},
        {"the file ends before the point record", {}, -7, false},
        {"the file ends after the optional record", encodeRecord(4, {}), -7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrwBuilder b = drawingOfVersion(4);
        // Added as raw bytes, so that a case can use other record types, wrong lengths or nothing
        // at all.
        b.object(pointListRecord(drw::kFilePolyline, 4)).raw(c.follow);
        if (c.complete) b.end();
        const LoadedDrawing drawing = loadDrawing(b.bytes());
        EXPECT_EQ(drawing.status, c.status);
        if (c.status == 1) {
            ASSERT_EQ(drawing.objects.size(), 1u);
            EXPECT_EQ(drawing.objects[0].points.size(), 4u);
        }
    }
}

// An instance header sets a flag that the next polyline of two or more points uses up, but only a
// list of at least five points is closed into a polygon by it. With counts 4 and 5, the first list
// clears the flag without being closed, so the second stays open too. With 1 and 5, the first list
// is ignored and draws nothing, the flag survives it and the second list becomes the only object.
TEST_F(PointListsTest, InstanceHeaderClosesTheNextLongEnoughPolyline) {
    struct Case {
        const char* what;
        std::vector<size_t> counts; // polylines after the instance header
        std::vector<uint32_t> kinds;
    };
    const Case cases[] = {
        {"five points become a polygon; the next polyline stays open",
         {5, 5},
         {VEC_POLYGON, VEC_POLYLINE}},
        {"four points stay open and still use up the flag", {4, 5}, {VEC_POLYLINE, VEC_POLYLINE}},
        {"a list of one point leaves the flag set", {1, 5}, {VEC_POLYGON}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrwBuilder b = drawingOfVersion(4);
        // A member count of 0 means that the instance places nothing, which shows that the flag
        // and the brush do not depend on it having members.
        b.object(instanceRecord(0, 0, 0, 0xC4, 0x112233));
        for (size_t count : c.counts)
            b.object(
                 pointListRecord(drw::kFilePolyline, static_cast<uint16_t>(count), 0x40, 0x999999))
                .points(firstPoints(count));
        const LoadedDrawing drawing = loadDrawing(b.end().bytes());
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(kindsOf(drawing), c.kinds);
        // The cases that give a polygon have it first; an open polyline has no fill to compare.
        if (c.kinds[0] == VEC_POLYGON) {
            // The polyline's own brush bytes are not read: the instance brush fills it.
            const VecBrush& brush = drawing.objects[0].brush;
            EXPECT_EQ(brush.style, 2u);
            EXPECT_EQ(brush.hatch, 4u);
            EXPECT_EQ(brush.color, 0x112233u);
        }
    }
}

// Only point lists use up the flag. The line and the text in between are drawn as usual, and the
// five-point polyline after them still becomes a polygon.
TEST_F(PointListsTest, ShapesBetweenTheInstanceAndThePolylineLeaveTheFlagSet) {
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4)
                                                  .object(instanceRecord(0))
                                                  .object(lineRecord(0, 0, 1, 1))
                                                  .object(textRecord(10, 0, 0))
                                                  .record(drw::kRecordString, stringData("t"))
                                                  .object(pointListRecord(drw::kFilePolyline, 5))
                                                  .points(kFive)
                                                  .end()
                                                  .bytes());
    ASSERT_EQ(drawing.status, 1);
    EXPECT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_LINE, VEC_TEXT, VEC_POLYGON}));
}

// A list that the file itself calls a polygon is not filled with the brush of a pending instance,
// unlike a polyline closed by the flag. The byte 0x40 comes back as style 0 with the record's
// colour, and none of the instance's 0xC4 or 0x112233 appears.
TEST_F(PointListsTest, ClosedPolygonKeepsItsOwnBrushAfterAnInstance) {
    drw::ObjectRecord record = pointListRecord(drw::kFilePolygon, 3, 0x40, 0x00FF00);
    withPen(record, 0x01, 20, 0x0000FF);
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4)
                                                  .object(instanceRecord(1, 0, 0, 0xC4, 0x112233))
                                                  .object(record)
                                                  .points({{0, 0}, {10, 0}, {0, 10}})
                                                  .end()
                                                  .bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    const LoadedObject& polygon = drawing.objects[0];
    EXPECT_EQ(polygon.kind, uint32_t{VEC_POLYGON});
    EXPECT_EQ(polygon.brush.style, 0u);
    EXPECT_EQ(polygon.brush.color, 0x00FF00u);
    EXPECT_EQ(polygon.pen.style, 1u); // point lists keep their own pen
    // The pen width is divided by 5 on loading: 20 in the file gives 4.
    EXPECT_EQ(polygon.pen.width, 4);
    EXPECT_EQ(polygon.pen.color, 0x0000FFu);
}

// The types follow the PolyDraw convention: 6 starts a figure, 4 is a Bezier point, and 5 is a
// Bezier point that also closes the figure. So closing changes only the last entry. The path has
// exactly one type for each file point: a list of 6 stays at 6, although a start and whole
// segments of three would need 7.
TEST_F(PointListsTest, CurvePointTypes) {
    struct Case {
        const char* what;
        bool instanceFirst;
        uint8_t kind;
        uint16_t count;
        std::vector<uint8_t> types;
    };
    const Case cases[] = {
        {"filled curve closes its figure", false, drw::kFileFilledCurve, 4, {6, 4, 4, 5}},
        {"open curve", false, drw::kFileCurve, 4, {6, 4, 4, 4}},
        {"two points", false, drw::kFileCurve, 2, {6, 4}},
        {"two points, filled", false, drw::kFileFilledCurve, 2, {6, 5}},
        {"no padding to whole segments", false, drw::kFileCurve, 6, {6, 4, 4, 4, 4, 4}},
        {"open curve after an instance header closes", true, drw::kFileCurve, 4, {6, 4, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrwBuilder b = drawingOfVersion(4);
        // The header closes the figure of a curve whose kind is the open one, through the type of
        // its last point; no point is added.
        if (c.instanceFirst) b.object(instanceRecord(1));
        b.object(pointListRecord(c.kind, c.count)).points(firstPoints(c.count));
        const LoadedDrawing drawing = loadDrawing(b.end().bytes());
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        EXPECT_EQ(drawing.objects[0].kind, uint32_t{VEC_POLYDRAW});
        EXPECT_EQ(drawing.objects[0].types, c.types);
        EXPECT_EQ(drawing.objects[0].points.size(), c.count);
    }
}

// The closing of a filled curve must be forgotten once that curve is drawn. If it stayed set, the
// open curve after it would end in type 5 instead of 4, and the five-point polyline would come out
// as a polygon.
TEST_F(PointListsTest, ClosedCurveFlagDoesNotOutliveItsCurve) {
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4)
                                                  .object(pointListRecord(drw::kFileFilledCurve, 4))
                                                  .points(kSquare)
                                                  .object(pointListRecord(drw::kFileCurve, 4))
                                                  .points(kSquare)
                                                  .object(pointListRecord(drw::kFilePolyline, 5))
                                                  .points(kFive)
                                                  .end()
                                                  .bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_POLYDRAW, VEC_POLYDRAW, VEC_POLYLINE}));
    EXPECT_EQ(drawing.objects[1].types, (std::vector<uint8_t>{6, 4, 4, 4}));
}

// A curve takes both pen and brush from a pending instance, even when it is a filled curve with a
// brush of its own. Without an instance it keeps its own pen; a filled curve then uses its own
// brush and an open one gets style 1 in white, ignoring its brush bytes. Each source has its own
// colours and widths, so the result tells which was used: 30 in the instance gives width 6 and 10
// in the curve gives 2.
TEST_F(PointListsTest, CurveBrushAndPen) {
    drw::ObjectRecord instance = instanceRecord(1, 0, 0, 0xC1, 0x445566);
    withPen(instance, 0x02, 30, 0x0A0B0C);
    drw::ObjectRecord filled = pointListRecord(drw::kFileFilledCurve, 4, 0x40, 0x00FF00);
    withPen(filled, 0x03, 10, 0x777777);
    drw::ObjectRecord open = pointListRecord(drw::kFileCurve, 4, 0x40, 0x00FF00);
    withPen(open, 0x03, 10, 0x777777);
    struct Case {
        const char* what;
        // Records placed ahead of the curve. In the last case the line uses up the instance's one
        // member, yet the curve right after it still gets the instance's pen and brush.
        std::vector<drw::ObjectRecord> before;
        drw::ObjectRecord curve;
        uint32_t brushStyle, brushColor, penStyle;
        int32_t penWidth;
        uint32_t penColor;
    };
    const Case cases[] = {
        {"filled curve: the payload brush", {}, filled, 0, 0x00FF00, 3, 2, 0x777777},
        {"open curve: no fill, white, before any instance", {}, open, 1, 0xFFFFFF, 3, 2, 0x777777},
        {"pending instance: its pen and brush", {instance}, open, 2, 0x445566, 2, 6, 0x0A0B0C},
        {"pending instance wins over the payload brush",
         {instance},
         filled,
         2,
         0x445566,
         2,
         6,
         0x0A0B0C},
        {"after the last member, before anything else, the instance is still pending",
         {instance, lineRecord(0, 0, 1, 1)},
         open,
         2,
         0x445566,
         2,
         6,
         0x0A0B0C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrwBuilder b = drawingOfVersion(4);
        for (const drw::ObjectRecord& r : c.before)
            b.object(r);
        b.object(c.curve).points(kSquare);
        const LoadedDrawing drawing = loadDrawing(b.end().bytes());
        ASSERT_EQ(drawing.status, 1);
        ASSERT_FALSE(drawing.objects.empty());
        // The curve is the last record added, so it is the last object even when a line comes
        // before it; the instance header adds no object itself.
        const LoadedObject& curve = drawing.objects.back();
        ASSERT_EQ(curve.kind, uint32_t{VEC_POLYDRAW});
        EXPECT_EQ(curve.brush.style, c.brushStyle);
        EXPECT_EQ(curve.brush.color, c.brushColor);
        EXPECT_EQ(curve.pen.style, c.penStyle);
        EXPECT_EQ(curve.pen.width, c.penWidth);
        EXPECT_EQ(curve.pen.color, c.penColor);
    }
}

// The counterpart to the pen and brush rule: once the line has used up the only member, the offset
// of 100 no longer applies, so the curve stays at 0 even though it would still take the instance's
// pen and brush.
TEST_F(PointListsTest, CurveAfterTheLastMemberTakesNoInstanceOffset) {
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4)
                                                  .object(instanceRecord(1, 100, 0))
                                                  .object(lineRecord(0, 0, 1, 1))
                                                  .object(pointListRecord(drw::kFileCurve, 4))
                                                  .points(kSquare)
                                                  .end()
                                                  .bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 2u);
    expectPoint(drawing.objects[0].points[0], 100, 0);
    expectPoint(drawing.objects[1].points[0], 0, 0);
}

// A short list after a long one must not show leftovers. The second list has negative coordinates,
// which the first never has, so a stale point would be seen, and its size must be 4 and not 10.
TEST_F(PointListsTest, LaterListsReuseTheBufferWithTheirOwnPoints) {
    const std::vector<drw::FilePoint> ten = firstPoints(10);
    const std::vector<drw::FilePoint> four = {{-1, -1}, {-2, -2}, {-3, -3}, {-4, -4}};
    const LoadedDrawing drawing = loadDrawing(drawingOfVersion(4)
                                                  .object(pointListRecord(drw::kFilePolyline, 10))
                                                  .points(ten)
                                                  .object(pointListRecord(drw::kFilePolygon, 4))
                                                  .points(four)
                                                  .end()
                                                  .bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 2u);
    ASSERT_EQ(drawing.objects[0].points.size(), 10u);
    ASSERT_EQ(drawing.objects[1].points.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        expectPoint(drawing.objects[1].points[i], four[i].x, -four[i].y);
    // The first object must still hold its own last point after the second list was read, so it
    // cannot depend on the buffer they share.
    expectPoint(drawing.objects[0].points[9], 9, -18);
}

// Compares two files with the same number of lists, 199 each. In one the lengths grow from 2 to
// 200, in the other each list has 200 points and the buffer needs its full size at once.
// Allocations made for each list appear in both counts and cancel out, which leaves the cost of
// growing.
TEST_F(PointListsTest, GrowingListsAllocateLogarithmicallyOften) {
    // Lists of 2, 3, ... 200 points: the buffer grows geometrically, so the load allocates
    // far fewer times than it reads lists.
    auto allocations = [](const Bytes& file) {
        // The file is written and the drawing made before the counter is read, so only allocations
        // made during the load are counted. Each call writes its own file and takes its own
        // difference, so it does not matter which of the two calls below runs first.
        const std::string path = writeTemp("growing.drw", file);
        TestVector vector;
        const int64_t before = krnTestAllocationCount();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_EQ(callLoadVector(path, vector.get()), 1);
        return krnTestAllocationCount() - before;
    };
    DrwBuilder growing = drawingOfVersion(4);
    for (uint16_t n = 2; n <= 200; ++n)
        growing.object(pointListRecord(drw::kFilePolyline, n)).points(firstPoints(n));
    DrwBuilder once = drawingOfVersion(4);
    for (uint16_t n = 2; n <= 200; ++n)
        once.object(pointListRecord(drw::kFilePolyline, 200)).points(firstPoints(200));
    // Growing at each new length would cost up to 198 extra allocations. Doubling from 2, for
    // example, passes 200 after seven steps, well within the limit of 10.
    const int64_t extra = allocations(growing.end().bytes()) - allocations(once.end().bytes());
    EXPECT_LE(extra, 10);
}

// Uses the highest count allowed for a file. The last point has index 16382, so the list holds
// 16383 points, and its y of 2 * 16382 = 32764 still fits a signed 16-bit coordinate.
TEST_F(PointListsTest, LargestPointRecordLoads) {
    const std::vector<drw::FilePoint> points = firstPoints(drw::kMaxFilePoints);
    const LoadedDrawing drawing =
        loadDrawing(drawingOfVersion(4)
                        .object(pointListRecord(drw::kFilePolyline, drw::kMaxFilePoints))
                        .points(points)
                        .end()
                        .bytes());
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    ASSERT_EQ(drawing.objects[0].points.size(), size_t{drw::kMaxFilePoints});
    expectPoint(drawing.objects[0].points.back(), 16382, -32764);
}

} // namespace
} // namespace drwtest
