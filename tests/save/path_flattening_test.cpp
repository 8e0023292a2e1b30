// Polydraw paths: figures split at move-to points, Bezier segments flattened into 22 points,
// closed figures written as polygons, and the paths that are refused.
#include <utility>

#include "save_support.h"

namespace savetest {
namespace {

using drw::FilePoint;
using drw::ObjectRecord;

constexpr uint8_t M = VEC_PT_MOVETO;
constexpr uint8_t L = VEC_PT_LINETO;
constexpr uint8_t B = VEC_PT_BEZIERTO;
constexpr uint8_t C = VEC_PT_CLOSEFIGURE;

struct Figure {
    uint8_t kind;
    std::vector<std::pair<int, int>> points;
    bool operator==(const Figure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figure& figure) {
    out << "kind " << int(figure.kind) << ":";
    for (const auto& p : figure.points)
        out << " (" << p.first << ", " << p.second << ")";
    return out;
}

// A path of one figure of Bezier points after a plain move-to goes out as a curve record
// (CurveRecordShapedPaths below); the close mark on the move-to, which changes nothing that
// is drawn, keeps the paths of the flattening tests off that route.
constexpr uint8_t MC = VEC_PT_MOVETO | VEC_PT_CLOSEFIGURE;

// The worked example: after a move-to to (0, 0), the segment (0, 10), (10, 10), (10, 0).
const std::vector<std::pair<int, int>> kArch = {
    {0, 0},  {0, 0},  {0, 0},  {0, -2}, {0, -2}, {1, -4}, {1, -4}, {2, -6},
    {2, -6}, {3, -7}, {3, -7}, {5, -7}, {5, -7}, {6, -7}, {6, -7}, {7, -6},
    {7, -6}, {8, -4}, {8, -4}, {9, -2}, {9, -2}, {10, 0}};

class PathTest : public SaveTest {
  protected:
    // Saves one path; the object records come back as figures.
    int32_t savePath(std::vector<VecPoint> points, std::vector<uint8_t> types,
                     std::vector<Figure>& figures, VecBrush fill = brush()) {
        vecEmpty(vector.get());
        hasLayer = false;
        auto path = vecdesc::polyDraw(points, types, pen(0x00345678, 2, VEC_PEN_DASHDOT), fill);
        add(path);
        int32_t status = 0;
        records = objectRecords(save(status));
        figures.clear();
        for (size_t i = 0; i + 1 < records.size(); i += 2) {
            const ObjectRecord r = asObject(records[i]);
            EXPECT_EQ(val(r.penStyle), 3);
            EXPECT_EQ(val(r.penWidth), 10);
            EXPECT_EQ(val(r.penColor), 0x00345678u);
            Figure figure{r.kind, {}};
            for (const FilePoint& p : asPoints(records[i + 1]))
                figure.points.emplace_back(p.x, p.y);
            EXPECT_EQ(val(r.payload.pointList.pointCount), figure.points.size());
            figures.push_back(std::move(figure));
        }
        EXPECT_EQ(records.size() % 2, 0u);
        return status;
    }

    std::vector<SavedRecord> records;
};

TEST_F(PathTest, BezierSegmentFlattensToTheWorkedExample) {
    std::vector<Figure> figures;
    ASSERT_EQ(
        savePath({point(0, 0), point(0, 10), point(10, 10), point(10, 0)}, {MC, B, B, B}, figures),
        1);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0], (Figure{drw::kFilePolyline, kArch}));
}

TEST_F(PathTest, FiguresSplitAtMoveTos) {
    const std::vector<VecPoint> five{point(0, 0), point(10, 0), point(10, 10), point(20, 20),
                                     point(30, 20)};
    const Figure square{drw::kFilePolyline, {{0, 0}, {10, 0}, {10, 0}, {10, -10}}};
    const Figure closedSquare{drw::kFilePolygon, square.points};
    const Figure tail{drw::kFilePolyline, {{20, -20}, {30, -20}}};
    struct Case {
        const char* name;
        std::vector<uint8_t> types;
        std::vector<Figure> figures;
    };
    const std::vector<Case> cases = {
        {"two figures of four and two points", {M, L, L, M, L}, {square, tail}},
        {"only move-tos write nothing", {M, M, M, M + C, M}, {}},
        {"a move-to at the end adds nothing", {M, L, L, M, M}, {square}},
        {"a closing line-to makes a polygon", {M, L, L + C, M, L}, {closedSquare, tail}},
        {"a close mark before the last point does not count", {M, L + C, L, M, L}, {square, tail}},
        {"a closing move-to does not close", {M + C, L, L, M + C, L}, {square, tail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Figure> figures;
        EXPECT_EQ(savePath(five, c.types, figures), 1);
        EXPECT_EQ(figures, c.figures);
    }
}

TEST_F(PathTest, ClosedFigureIsAPolygonWithThePathsBrush) {
    std::vector<Figure> figures;
    ASSERT_EQ(savePath({point(0, 0), point(0, 10), point(10, 10), point(10, 0)}, {MC, B, B, B + C},
                       figures, brush(0x00ABCDEF, VEC_BRUSH_HATCHED)),
              1);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0], (Figure{drw::kFilePolygon, kArch}));
    const ObjectRecord r = asObject(records[0]);
    EXPECT_EQ(val(r.payload.pointList.brush.style), drw::kBrushByteHatched);
    EXPECT_EQ(val(r.payload.pointList.brush.color), 0x00ABCDEFu);
}

TEST_F(PathTest, OpenFigureCarriesNoBrush) {
    std::vector<Figure> figures;
    ASSERT_EQ(
        savePath({point(0, 0), point(5, 5)}, {M, L}, figures, brush(0x00FFFFFF, VEC_BRUSH_SOLID)),
        1);
    ASSERT_EQ(figures.size(), 1u);
    const ObjectRecord r = asObject(records[0]);
    EXPECT_EQ(val(r.payload.pointList.brush.style), 0);
    EXPECT_EQ(val(r.payload.pointList.brush.color), 0u);
}

TEST_F(PathTest, SegmentsAfterABezierStartAtItsEndPointInThePath) {
    // The curve's last computed point is (9.999999999999996, 10). Changed with the rounding:
    // a value within a millionth of a unit is that unit, so it is written as 10 (it was
    // truncated to 9); the segment's end point (10, 10) follows it either way.
    const std::vector<VecPoint> curve{point(0, 0), point(0, 10), point(0, 10), point(10, 10)};
    {
        SCOPED_TRACE("two Bezier segments");
        std::vector<VecPoint> points = curve;
        points.insert(points.end(), {point(20, 10), point(20, 20), point(30, 20)});
        std::vector<Figure> figures;
        ASSERT_EQ(savePath(points, {MC, B, B, B, B, B, B}, figures), 1);
        ASSERT_EQ(figures.size(), 1u);
        ASSERT_EQ(figures[0].points.size(), 44u);
        EXPECT_EQ(figures[0].points[21], std::make_pair(10, -10));
        EXPECT_EQ(figures[0].points[22], std::make_pair(10, -10));
        EXPECT_EQ(figures[0].points[23], std::make_pair(10, -10));
    }
    {
        SCOPED_TRACE("a line after a Bezier segment");
        std::vector<VecPoint> points = curve;
        points.push_back(point(40, 10));
        std::vector<Figure> figures;
        ASSERT_EQ(savePath(points, {M, B, B, B, L}, figures), 1);
        ASSERT_EQ(figures.size(), 1u);
        ASSERT_EQ(figures[0].points.size(), 24u);
        EXPECT_EQ(figures[0].points[21], std::make_pair(10, -10));
        EXPECT_EQ(figures[0].points[22], std::make_pair(10, -10));
        EXPECT_EQ(figures[0].points[23], std::make_pair(40, -10));
    }
}

TEST_F(PathTest, PathsWithoutMeaningAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::vector<uint8_t> types;
    };
    const std::vector<Case> cases = {
        {"type 0", {M, L, L, M, 0}},
        {"type 1", {M, L, 1, M, L}},
        {"type 8", {M, L, L, M, 8}},
        {"type 255", {M, 255, L, M, L}},
        {"first point a line-to", {L, L, L, M, L}},
        {"first point a Bezier point", {B, B, B, M, L}},
        {"Bezier segment with two points left", {M, L, M, B, B}},
        {"Bezier segment with one point left", {M, L, L, M, B}},
    };
    const std::vector<VecPoint> five{point(0, 0), point(10, 0), point(10, 10), point(20, 20),
                                     point(30, 20)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Figure> figures;
        EXPECT_EQ(savePath(five, c.types, figures), -9);
        EXPECT_TRUE(records.empty());
    }
}

TEST_F(PathTest, PointOutOfRangeInALaterFigureRefusesTheWholePath) {
    std::vector<Figure> figures;
    ASSERT_EQ(savePath({point(0, 0), point(0, 30000), point(0, 35000), point(5, 5)}, {M, B, B, B},
                       figures),
              1)
        << "a curve inside the range whose control points are not";
    // Each figure is written relative to an origin of its own: this curve reaches y = 75000,
    // beyond 16 bits of any origin.
    EXPECT_EQ(savePath({point(0, 0), point(10, 0), point(0, 0), point(0, 100000), point(0, 100000),
                        point(5, 5)},
                       {M, L, M, B, B, B}, figures),
              -9);
    EXPECT_TRUE(records.empty());
}

TEST_F(PathTest, LongFiguresSplitWhenOpenAndAreRefusedWhenClosed) {
    // A move-to and 8192 line-tos give a figure of 16384 points.
    std::vector<VecPoint> points{point(0, 0)};
    std::vector<uint8_t> types{M};
    for (int i = 1; i <= 8192; ++i) {
        points.push_back(point(i % 100, i / 100));
        types.push_back(L);
    }
    std::vector<Figure> figures;
    ASSERT_EQ(savePath(points, types, figures), 1);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].points.size(), 16383u);
    ASSERT_EQ(figures[1].points.size(), 2u);
    EXPECT_EQ(figures[1].points[0], figures[0].points.back());

    types.back() = L + C;
    EXPECT_EQ(savePath(points, types, figures), -9);
    EXPECT_TRUE(records.empty());
}

// What the loader makes of a curve record (a move-to, then Bezier points only, the last one
// closing a filled curve) goes back out as that record with the path's own points, so the
// curve is not flattened; any other shape, or control points beyond 16 bits, is flattened.
TEST_F(PathTest, CurveRecordShapedPathsAreWrittenAsCurves) {
    const std::vector<VecPoint> five{point(0, 0), point(0, 10), point(10, 10), point(10, 0),
                                     point(20, 5)};
    const std::vector<std::pair<int, int>> filePoints{
        {0, 0}, {0, -10}, {10, -10}, {10, 0}, {20, -5}};
    struct Case {
        const char* what;
        std::vector<uint8_t> types;
        uint8_t kind;
    };
    const Case cases[] = {
        {"open curve", {M, B, B, B, B}, drw::kFileCurve},
        {"closed curve", {M, B, B, B, B + C}, drw::kFileFilledCurve},
        {"points left over after the last whole segment", {M, B, B, B, B}, drw::kFileCurve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Figure> figures;
        ASSERT_EQ(savePath(five, c.types, figures, brush(0x00ABCDEF, VEC_BRUSH_SOLID)), 1);
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0], (Figure{c.kind, filePoints}));
        const ObjectRecord r = asObject(records[0]);
        if (c.kind == drw::kFileFilledCurve) {
            EXPECT_EQ(val(r.payload.pointList.brush.style), drw::kBrushByteSolid);
            EXPECT_EQ(val(r.payload.pointList.brush.color), 0x00ABCDEFu);
        }
    }
    std::vector<Figure> figures;
    ASSERT_EQ(savePath(five, {M, B, B, B, L}, figures), 1);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].kind, drw::kFilePolyline) << "a line-to inside: flattened";
}

TEST_F(PathTest, PathWithoutPointsWritesNothing) {
    std::vector<Figure> figures;
    EXPECT_EQ(savePath({}, {}, figures), 1);
    EXPECT_TRUE(records.empty());
}

} // namespace
} // namespace savetest
