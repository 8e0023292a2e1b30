// Symbols and instances: which objects they hold, how far they move them, how they scale
// them; and the rotation of placed objects.
//
// Members are marked by position: a symbol here sits at x 1000 (or 10000 when nested) and an
// instance at x 100, so a line's start x tells which groups moved it.
#include <gtest/gtest.h>

#include <cmath>

#include "import_support.h"

namespace drwtest {
namespace {

// Builds small drawings record by record, loads them through the filter and checks where each
// object lands in vector coordinates, where the file's y axis is negated. Tests that need only
// object records go through loadRecords, and those about group membership reduce the result to
// start x values with startXs. A file with point lists, strings or bitmap rows is built inside its
// test, because the data must directly follow its object record. The order of records matters
// throughout: a symbol or instance header acts on the objects that come after it.
class PlacementTest : public FilterTest {};

// A line from (0, 0) to (10, 0) in file units.
drw::ObjectRecord marker() {
    // Starts at x 0, so the start x read back is exactly the sum of the offsets that were applied
    // to it.
    return lineRecord(0, 0, 10, 0);
}

// An object without points gives NAN, which compares unequal even to itself, so such a list can
// never match an expected one and the comparison fails instead of reading past an empty vector.
std::vector<double> startXs(const LoadedDrawing& drawing) {
    std::vector<double> xs;
    for (const LoadedObject& o : drawing.objects)
        xs.push_back(o.points.empty() ? NAN : o.points[0].x);
    return xs;
}

using Records = std::vector<drw::ObjectRecord>;

// Adds object records only. A kind that needs a following record, such as a point list or a text,
// cannot be loaded through here.
LoadedDrawing loadRecords(const Records& records) {
    DrwBuilder b = drawingOfVersion(4);
    for (const drw::ObjectRecord& r : records)
        b.object(r);
    return loadDrawing(b.end().bytes());
}

// A symbol whose slots are used up stays open until the next object arrives and closes it. An
// inner symbol costs its parent one slot in all, whatever it holds. With an outer count of 2 and
// an inner count of 1, the first marker is moved by both (1000 + 10 = 1010), the second takes the
// outer symbol's remaining slot (1000) and the third is outside (0).
TEST_F(PlacementTest, SymbolCountDown) {
    struct Case {
        const char* what;
        Records records;
        // A skipped kind has no entry here, so this list can be shorter than the number of
        // non-header records.
        std::vector<double> xs; // start x of each line, in order
    };
    const drw::ObjectRecord m = marker();
    // Loads as no object at all; it shows only in how many of the markers after it the symbol
    // still moves.
    const drw::ObjectRecord skipped = objectRecord(4);
    const Case cases[] = {
        {"three members, the fourth object outside",
         {symbolRecord(3, 1000), m, m, m, m},
         {1000, 1000, 1000, 0}},
        {"memberCount 0: the next object closes the symbol at once",
         {symbolRecord(0, 1000), m, m},
         {0, 0}},
        {"memberCount 0 inside a symbol: the closing object is charged to the parent",
         {symbolRecord(2, 1000), symbolRecord(0, 10), m, m},
         {1000, 0}},
        {"the object that closes an inner symbol uses a slot of its parent",
         {symbolRecord(2, 1000), symbolRecord(1, 10), m, m, m},
         {1010, 1000, 0}},
        {"an inner symbol closing while its parent has no slot left closes both",
         {symbolRecord(1, 1000), symbolRecord(1, 10), m, m},
         {1010, 0}},
        {"a skipped kind uses a slot", {symbolRecord(2, 1000), skipped, m, m}, {1000, 0}},
        {"nested offsets add up", {symbolRecord(1, 1000), symbolRecord(1, 9000), m}, {10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadRecords(c.records);
        ASSERT_EQ(drawing.status, 1);
        EXPECT_EQ(startXs(drawing), c.xs);
    }
}

// The offsets add up on each axis: x is 10 + 5 = 15, and y is 0 + 5 = 5 down the file's axis,
// which reads back as -5. The line's end keeps its distance of 10 and lands at 25.
TEST_F(PlacementTest, NestedSymbolOffsetsMoveMembersInBothAxes) {
    const LoadedDrawing drawing =
        loadRecords({symbolRecord(1, 10, 0), symbolRecord(1, 5, 5), marker()});
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    expectPoint(drawing.objects[0].points[0], 15, -5);
    expectPoint(drawing.objects[0].points[1], 25, -5);
}

// The sum of nested offsets is kept as a signed 16-bit number: 30000 + 30000 = 60000 becomes
// -5536.
TEST_F(PlacementTest, SymbolOffsetWrapsAtSixteenBits) {
    const LoadedDrawing drawing =
        loadRecords({symbolRecord(1, 30000, 0), symbolRecord(1, 30000, 0), marker()});
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    expectPoint(drawing.objects[0].points[0], 60000 - 65536, 0);
}

// While an instance is pending, its members are charged to the instance, and the whole group costs
// the symbol around it one slot. In the first case the symbol has 2 slots: the instance with its
// three markers (1000 + 100) takes one, the fourth marker takes the other (1000) and the fifth is
// outside. A second header replaces the first and does not add to it: the marker after it is at
// 200, not 300, and the four members still owed to the first are dropped.
TEST_F(PlacementTest, InstanceWithItsMembersUsesOneSlot) {
    struct Case {
        const char* what;
        Records records;
        std::vector<double> xs;
    };
    const drw::ObjectRecord m = marker();
    // Costs neither group anything here: two markers still reach 1100 and the symbol still has a
    // slot for the one at 1000.
    const drw::ObjectRecord skipped = objectRecord(7);
    const Case cases[] = {
        {"three members, then an object of the symbol, then one outside",
         {symbolRecord(2, 1000), instanceRecord(3, 100), m, m, m, m, m},
         {1100, 1100, 1100, 1000, 0}},
        {"outside any symbol the instance moves exactly its members",
         {instanceRecord(2, 100), m, m, m},
         {100, 100, 0}},
        {"memberCount 0: the next object is placed without the instance",
         {instanceRecord(0, 100), m},
         {0}},
        {"a skipped kind inside a pending instance gives its slot back",
         {symbolRecord(2, 1000), instanceRecord(2, 100), skipped, m, m, m, m},
         {1100, 1100, 1000, 0}},
        {"a new instance header replaces a pending one",
         {instanceRecord(5, 100), m, instanceRecord(1, 200), m, m},
         {100, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadRecords(c.records);
        ASSERT_EQ(drawing.status, 1);
        EXPECT_EQ(startXs(drawing), c.xs);
    }
}

TEST_F(PlacementTest, TextAndBitmapTakeTheOffsetsWithoutUsingAMember) {
    // The instance has one member: the text and the bitmap before the line are moved by it
    // but do not use it up, so the line is its member too.
    const Bytes file = drawingOfVersion(4)
                           .object(symbolRecord(4, 1000))
                           .object(instanceRecord(1, 100))
                           .object(textRecord(10, 0, 0))
                           .record(drw::kRecordString, stringData("x"))
                           .object(bitmapRecord(0, 0, 4, 4, 1, 1))
                           .record(6, bitmapRowData(1, 1, {1, 2, 3}))
                           .object(marker())
                           .object(marker())
                           .end()
                           .bytes();
    const LoadedDrawing drawing = loadDrawing(file);
    ASSERT_EQ(drawing.status, 1);
    EXPECT_EQ(kindsOf(drawing), (std::vector<uint32_t>{VEC_TEXT, VEC_RASTER, VEC_LINE, VEC_LINE}));
    // For the text this is the anchor, for the bitmap its first corner. The last marker comes
    // after the instance's only member, so just the symbol moves it.
    EXPECT_EQ(startXs(drawing), (std::vector<double>{1100, 1100, 1100, 1000}));
}

// The symbol's count equals the number of objects, so each of them must be moved. The frames from
// (0, 0) to (20, 20) have their centre at (10, 10), which the offset (1000, 100) takes to (1010,
// 110) in the file and (1010, -110) in the vector drawing.
TEST_F(PlacementTest, EveryPlacedKindTakesTheSymbolOffset) {
    // The chord (file kind 13) moves like every other member.
    const Bytes file = drawingOfVersion(4)
                           .object(symbolRecord(6, 1000, 100))
                           .object(arcRecord(drw::kFileFilledArc2, 0, 0, 20, 20, 20, 10, 10, 0))
                           .object(arcRecord(drw::kFileFilledArc, 0, 0, 20, 20, 20, 10, 10, 0))
                           .object(arcRecord(drw::kFileArc, 0, 0, 20, 20, 20, 10, 10, 0))
                           .object(frameRecord(drw::kFileEllipse, 0, 0, 20, 20))
                           .object(frameRecord(drw::kFileRectangle, 0, 0, 20, 20))
                           .object(pointListRecord(drw::kFilePolygon, 3))
                           .points({{0, 0}, {20, 0}, {20, 20}})
                           .end()
                           .bytes();
    const LoadedDrawing drawing = loadDrawing(file);
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 6u);
    // The first four objects are the arcs and the ellipse, whose only comparable point is the
    // centre; the other two are compared by their first corner.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectPoint(drawing.objects[i].points[0], 1010, -110, "centre");
    }
    expectPoint(drawing.objects[4].points[0], 1000, -100, "rectangle");
    expectPoint(drawing.objects[5].points[0], 1000, -100, "polygon");
}

// The record holds tenths of a degree, and the fraction is dropped, not rounded: 455 turns by 45
// and -15 by -1. Values of 9 and -9 therefore leave the line where it is. A positive angle turns
// counterclockwise with y pointing up, so at 900 the start (10, 0) goes to (0, 10).
TEST_F(PlacementTest, RotationTurnsByWholeDegreesTruncatedTowardZero) {
    // A line from (10, 0) to (20, 0) turned about the origin.
    struct Case {
        int16_t rotation;
        // The angle after truncation, which is what the expected points are computed from.
        double degrees;
    };
    const Case cases[] = {{0, 0},    {9, 0},    {-9, 0},       {455, 45},  {-15, -1},
                          {900, 90}, {905, 90}, {-1799, -179}, {3600, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation);
        drw::ObjectRecord record = lineRecord(10, 0, 20, 0);
        record.rotation = c.rotation;
        const LoadedDrawing drawing = loadRecords({record});
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        const double a = c.degrees * M_PI / 180.0;
        const LoadedObject& line = drawing.objects[0];
        EXPECT_NEAR(line.points[0].x, 10 * std::cos(a), 1e-6);
        EXPECT_NEAR(line.points[0].y, 10 * std::sin(a), 1e-6);
        EXPECT_NEAR(line.points[1].x, 20 * std::cos(a), 1e-6);
        EXPECT_NEAR(line.points[1].y, 20 * std::sin(a), 1e-6);
    }
}

TEST_F(PlacementTest, RotationCentreMovesWithTheGroupOffsets) {
    // Turned a quarter about its own record's centre (the origin), wherever the symbol and the
    // instance put the object: the centre moves with it, down the file's y axis as the
    // object does.
    struct Case {
        const char* what;
        Records records;
        double cx, cy; // vector centre the object turned about
    };
    drw::ObjectRecord line = lineRecord(10, 0, 20, 0);
    line.rotation = 900;
    drw::ObjectRecord polygon = pointListRecord(drw::kFilePolygon, 3);
    polygon.rotation = 900;
    const Case cases[] = {
        {"line in a symbol", {symbolRecord(1, 1000, 100), line}, 1000, -100},
        {"line in an instance", {instanceRecord(1, 100, 30), line}, 100, -30},
        {"line in an instance in a symbol",
         {symbolRecord(1, 1000, 100), instanceRecord(1, 100, 30), line},
         1100,
         -130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadRecords(c.records);
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        // (x, y) about (cx, cy) by 90 degrees: (cx - (y - cy), cy + (x - cx)).
        expectPoint(drawing.objects[0].points[0], c.cx, c.cy + 10);
        expectPoint(drawing.objects[0].points[1], c.cx, c.cy + 20);
    }
    // The polygon's centre moves the same way.
    const Bytes file = drawingOfVersion(4)
                           .object(symbolRecord(1, 1000, 100))
                           .object(polygon)
                           .points({{10, 0}, {20, 0}, {20, 10}})
                           .end()
                           .bytes();
    // Relative to the centre the vector points are (10, 0), (20, 0) and (20, -10). A quarter turn
    // makes them (0, 10), (0, 20) and (10, 20), and the centre (1000, -100) is then added.
    const LoadedDrawing drawing = loadDrawing(file);
    ASSERT_EQ(drawing.status, 1);
    ASSERT_EQ(drawing.objects.size(), 1u);
    ASSERT_EQ(drawing.objects[0].points.size(), 3u);
    expectPoint(drawing.objects[0].points[0], 1000, -90);
    expectPoint(drawing.objects[0].points[1], 1000, -80);
    expectPoint(drawing.objects[0].points[2], 1010, -80);
}

// On each axis the factor is extent / (extent + delta), with extent and sum both kept in signed 16
// bits. A delta of 100 on an extent of 100 gives 100 / 200 = 0.5, and -50 gives 100 / 50 = 2. An
// extent of 0 is taken as 1, so a delta of 3 gives 1 / 4. A sum of 0 would divide by zero and
// leaves the factor at 1. An extent of 60000 wraps to -5536, and with a delta of -5536 the factor
// is -5536 / -11072 = 0.5.
TEST_F(PlacementTest, FrameScaleFactors) {
    // A rectangle from (0, 0) to (100, 50) scaled by its own frame about its top-left corner;
    // the second corner shows the factors.
    struct Case {
        const char* what;
        int16_t left, top, right, bottom, dx, dy;
        double fx, fy;
    };
    const Case cases[] = {
        {"all zero, as saved", 0, 0, 0, 0, 0, 0, 1, 1},
        {"delta halves x", 0, 0, 100, 50, 100, 0, 0.5, 1},
        {"delta halves y", 0, 0, 100, 50, 0, 50, 1, 0.5},
        {"negative delta doubles", 0, 0, 100, 50, -50, -25, 2, 2},
        {"empty frame counts as 1", 20, 20, 20, 20, 0, 0, 1, 1},
        {"empty frame with a delta", 20, 20, 20, 20, 1, 3, 0.5, 0.25},
        {"delta cancelling the extent leaves the axis unscaled", 0, 0, 100, 50, -100, -50, 1, 1},
        {"extent wraps at 16 bits", -30000, 0, 30000, 50, -5536, 0, 0.5, 1},
        {"sum wrapping to zero leaves the axis unscaled", -30000, 0, 30000, 50, 5536, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drw::ObjectRecord record = frameRecord(drw::kFileRectangle, 0, 0, 100, 50);
        withFrame(record, c.left, c.top, c.right, c.bottom, c.dx, c.dy);
        const LoadedDrawing drawing = loadRecords({record});
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        ASSERT_EQ(drawing.objects[0].kind, uint32_t{VEC_RECTANGLE});
        expectPoint(drawing.objects[0].points[0], 0, 0);
        expectPoint(drawing.objects[0].points[1], 100 * c.fx, -50 * c.fy);
    }
}

// The line's own frame, the pending instance's and the innermost symbol's each contribute a
// factor, and the factors multiply: 80 * 0.5 * 0.5 * 0.5 = 10. Unlike offsets, the scale of an
// outer symbol is not inherited: with a plain symbol nested in a halving one, the length is 40 and
// not 20.
TEST_F(PlacementTest, OwnInstanceAndInnermostSymbolFramesMultiply) {
    auto halving = [](drw::ObjectRecord r) {
        return withFrame(r, 0, 0, 100, 100, 100, 0); // x factor 0.5
    };
    // Already carries its own halving frame, so 40 is the length when no group adds a factor.
    drw::ObjectRecord line = halving(lineRecord(0, 0, 80, 0));
    struct Case {
        const char* what;
        Records records;
        double length;
    };
    const Case cases[] = {
        {"own frame", {line}, 40},
        {"own and instance frames", {halving(instanceRecord(1)), line}, 20},
        {"own, instance and symbol frames",
         {halving(symbolRecord(2)), halving(instanceRecord(1)), line},
         10},
        {"only the innermost symbol scales", {halving(symbolRecord(1)), symbolRecord(1), line}, 40},
        {"the instance no longer scales once its members are placed",
         {halving(instanceRecord(0)), line},
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedDrawing drawing = loadRecords(c.records);
        ASSERT_EQ(drawing.status, 1);
        ASSERT_EQ(drawing.objects.size(), 1u);
        expectPoint(drawing.objects[0].points[0], 0, 0);
        expectPoint(drawing.objects[0].points[1], c.length, 0);
    }
}

} // namespace
} // namespace drwtest
