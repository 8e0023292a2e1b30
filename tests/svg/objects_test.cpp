// Single-object drawings, one row per behaviour: each object becomes its element with the key
// attributes that make it look as the painter paints it (geometry in drawing units with y
// negated, pens and their dashes in the painter's pixels, hatches as shared patterns, text
// placed by anchor and baseline, pictures as PNG data).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "paint_support.h"
#include "svg_support.h"

namespace {

using namespace painttest;
using svgtest::Element;
using Properties = std::map<std::string, std::string>;

// Builds small drawings in memory, exports them and checks the attributes of the elements they
// become. Nearly all tests go through exportDrawing, which exports at kSide by kSide pixels,
// parses the result, derives the size of a pixel from the viewBox, finds the layer's first child
// and gathers its properties. Tables of cases feed the parameterised tests for shapes, pens,
// hatches and text, while the remaining tests build their drawings inline. Lengths the painter
// keeps in pixels are divided by Exported::pixel before they are compared. Element pointers lead
// into Exported::document, so the Exported must live as long as they are used.
constexpr int32_t kSide = 200;

// The object points into the document's own buffer. Moving the struct keeps that buffer and the
// pointer good, while a copy's pointer would still lead into the struct it was copied from.
struct Exported {
    std::vector<Element> document;
    const Element* object = nullptr; // the layer's first child
    Properties properties;
    double pixel = 1; // drawing units of one pixel
};

Exported exportDrawing(Drawing& drawing) {
    drw::SvgOptions options;
    options.width = kSide;
    options.height = kSide;
    Exported e;
    e.document = svgtest::parse(svgtest::exportSvg(drawing.get(), options));
    double x = 0, y = 0, w = 0, h = 0;
    // Expected, not asserted: ASSERT returns without a value, which a function with a result does
    // not allow.
    EXPECT_EQ(
        std::sscanf(e.document[0].attribute("viewBox").c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h),
        4);
    // A viewBox 1000 units wide on 200 pixels makes a pixel 5 units.
    e.pixel = w / kSide;
    const std::vector<const Element*> layers = svgtest::layers(e.document);
    EXPECT_EQ(layers.size(), 1u);
    for (const Element& element : e.document) {
        // The parent is tested before the cast because a negative one would become a huge index.
        // Elements stand in document order, so the first match is the first object the layer
        // wrote.
        if (element.parent >= 0 && &e.document[static_cast<size_t>(element.parent)] == layers[0]) {
            e.object = &element;
            break;
        }
    }
    // The object stays null when the layer has no child, and the properties are then empty.
    if (e.object != nullptr) e.properties = svgtest::properties(e.document, *e.object);
    return e;
}

// Reads the number at the start and stops at what follows, so "40px" gives 40; text without a
// number gives 0.
double number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Reads numbers parted by blanks and ends at the first thing that is not one: "18 6" gives both,
// "18,6" only the 18. Lists with commas have to be changed first, as listPoints does.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

// ---- shapes ----

struct ShapeCase {
    std::string name;
    // A function and not a record, since the shapes are of different types; it runs inside the
    // test, on that test's own drawing.
    std::function<void(Drawing&)> build;
    std::string element;
    Properties expected; // exact values; "*" only present; "" absent
};

// GoogleTest finds this overload by the argument's type and prints the name in its messages in
// place of the struct's raw contents.
void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class SvgShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Shared by the polyline, polygon, curve and spline tests. Their expected paths spell out these
// very points, so a change here has to be carried into those strings.
std::vector<VecPoint> zigzag = {{0, 0, 0, 0}, {50, 50, 0, 0}, {100, 0, 0, 0}, {150, 50, 0, 0}};

// The expected values are compared as strings, so these rows fix how numbers are written as well
// as where the shapes lie.
const ShapeCase kShapes[] = {
    {"Line",
     [](Drawing& d) {
         VecLine l = line({10, 20, 0, 0}, {110, 70, 0, 0}, pen(kBlue, 0));
         d.add(l);
     },
     "line",
     {{"x1", "10"}, {"y1", "-20"}, {"x2", "110"}, {"y2", "-70"}, {"stroke", "#0000ff"}}},
    {"RectangleWithItsBrush",
     [](Drawing& d) {
         // The corners come far one first, yet x and y are the smaller ones: y is -80 because the
         // side at drawing y 80 is the upper one on the page.
         VecRectangle r = rectangle({100, 80, 0, 0}, {0, 0, 0, 0}, pen(kBlack), brush(kGreen));
         d.add(r);
     },
     "rect",
     {{"x", "0"}, {"y", "-80"}, {"width", "100"}, {"height", "80"}, {"fill", "#00ff00"}}},
    {"FlatRectangleStaysVisibleAsAPath",
     [](Drawing& d) {
         // SVG does not render a rect whose height is 0, so the outline has to be written as a
         // path for its line to show.
         VecRectangle r = rectangle({0, 10, 0, 0}, {100, 10, 0, 0}, pen(kBlack), nullBrush());
         d.add(r);
     },
     "path",
     {{"d", "M0 -10 L100 -10 Z"}, {"stroke", "#000000"}}},
    {"PolylineOpenAndUnfilled",
     [](Drawing& d) {
         // The path has no closing z, and the fill must be absent, since SVG would fill an open
         // path as if it were closed.
         VecPolyline p = polyline(zigzag, pen(kRed));
         d.add(p);
     },
     "path",
     {{"d", "M0 0l50-50 50 50 50-50"}, {"stroke", "#ff0000"}, {"fill", ""}}},
    {"PolygonFilled",
     [](Drawing& d) {
         // The z brings the outline back to its first point. A null pen writes no stroke, which
         // leaves SVG's initial value of none.
         VecPolygon p = polygon(zigzag, nullPen(), brush(kBlue));
         d.add(p);
     },
     "path",
     {{"d", "M0 0l50-50 50 50 50-50z"}, {"fill", "#0000ff"}, {"stroke", ""}}},
    {"BezierCurveKeepsItsCubicSegment",
     [](Drawing& d) {
         // Four points make one segment: the start, two control points and the end, passed through
         // unchanged but for the sign of y.
         VecCurve c = curve(zigzag, pen(kBlack));
         d.add(c);
     },
     "path",
     {{"d", "M0 0 C50 -50 100 0 150 -50"}}},
    {"QuadraticCurveIsTheCubicSegmentItEquals",
     [](Drawing& d) {
         std::vector<VecPoint> p(zigzag.begin(), zigzag.begin() + 3);
         static std::vector<VecPoint> points;
         // Static, so the points are still there after this function has returned and the drawing
         // is exported.
         points = p;
         // A cubic's control points lie two thirds of the way from each end to the quadratic's
         // single one: x is 2 * 50 / 3 = 33.333 and (100 + 2 * 50) / 3 = 66.667, y is 2 * 50 / 3 =
         // 33.333 for both. The closed flag adds the Z.
         VecCurveEx c = curveEx(VEC_QUADCURVE, points, true, pen(kBlack));
         d.add(c);
     },
     "path",
     {{"d", "M0 0 C33.333 -33.333 66.667 -33.333 100 0 Z"}}},
    {"PolydrawPathOfOneClosedFigure",
     [](Drawing& d) {
         static std::vector<VecPoint> points;
         static std::vector<uint8_t> types;
         points = zigzag;
         // One type for each point; the closing flag is combined with the last one and gives the
         // path its Z.
         types = {VEC_PT_MOVETO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO,
                  VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE};
         VecPolyDraw p = polyDraw(points, types, pen(kBlack), brush(kRed));
         d.add(p);
     },
     "path",
     {{"d", "M0 0 C50 -50 100 0 150 -50 Z"}, {"fill", "#ff0000"}}},
    {"FlatRectangleGivenRightToLeftStartsAtItsLeftEnd", // where the painter starts its dashes
     [](Drawing& d) {
         VecRectangle r = rectangle({100, 10, 0, 0}, {0, 10, 0, 0}, pen(kBlack), nullBrush());
         d.add(r);
     },
     "path",
     {{"d", "M0 -10 L100 -10 Z"}}},
    // A dashed ellipse, circle or whole turn is the path the painter strokes: from its start
    // angle counter-clockwise on the page for a positive sweep (sweep flag 0). An <ellipse> or
    // <circle> would run its dashes clockwise.
    {"DashedEllipseRunsCounterClockwiseFromItsRight",
     [](Drawing& d) {
         // The negative radius counts by its size, so the path starts at 50 + 50 = 100. It takes
         // two half turns because SVG leaves out an arc that ends where it begins.
         VecEllipse e = ellipse({50, 40, 0, 0}, -50, 30, pen(kBlack, 1, VEC_PEN_DASH), nullBrush());
         d.add(e);
     },
     "path",
     {{"d", "M100 -40 A50 30 0 0 0 0 -40 A50 30 0 0 0 100 -40 Z"}, {"stroke-dasharray", "*"}}},
    {"DashedCircleRunsCounterClockwiseFromItsRight",
     [](Drawing& d) {
         VecCircle c = circle({50, 50, 0, 0}, 25, pen(kBlack, 1, VEC_PEN_DOT), nullBrush());
         d.add(c);
     },
     "path",
     {{"d", "M75 -50 A25 25 0 0 0 25 -50 A25 25 0 0 0 75 -50 Z"}}},
    {"DashedWholeTurnArcStartsAtItsStartAngle",
     [](Drawing& d) {
         // The start at 90 degrees is (10, 60), written 10 -60, and the half turn ends at (10,
         // -40), written 10 40. The negative sweep runs clockwise, hence sweep flag 1, and an arc
         // gets no Z.
         VecArc a = arc({10, 10, 0, 0}, 50, 90, -360, pen(kBlack, 1, VEC_PEN_DASHDOT));
         d.add(a);
     },
     "path",
     {{"d", "M10 -60 A50 50 0 0 1 10 40 A50 50 0 0 1 10 -60"}}},
    {"EllipseByItsRadii",
     [](Drawing& d) {
         VecEllipse e = ellipse({50, 40, 0, 0}, -50, 30, pen(kBlack), brush(kRed));
         d.add(e);
     },
     "ellipse",
     {{"cx", "50"}, {"cy", "-40"}, {"rx", "50"}, {"ry", "30"}, {"fill", "#ff0000"}}},
    {"Circle",
     [](Drawing& d) {
         VecCircle c = circle({50, 50, 0, 0}, 25, pen(kBlack), nullBrush());
         d.add(c);
     },
     "circle",
     {{"cx", "50"}, {"cy", "-50"}, {"r", "25"}}},
    {"ArcCounterClockwiseIsSweepFlagZero",
     [](Drawing& d) {
         // From (100, 0) a quarter turn leads to (0, 100), written 0 -100. The first flag after
         // the rotation is 0 because the sweep is less than half a turn.
         VecArc a = arc({0, 0, 0, 0}, 100, 0, 90, pen(kBlack));
         d.add(a);
     },
     "path",
     {{"d", "M100 0 A100 100 0 0 0 0 -100"}}},
    {"PieFromTheCentre",
     [](Drawing& d) {
         // The negative sweep ends at (0, -100), written 0 100, with sweep flag 1. The path begins
         // at the centre, so its two straight sides come from the L and the Z.
         VecFilledArc a = filledArc(VEC_PIE, {0, 0, 0, 0}, 100, 0, -90, pen(kBlack), brush(kBlue));
         d.add(a);
     },
     "path",
     {{"d", "M0 0 L100 0 A100 100 0 0 1 0 100 Z"}, {"fill", "#0000ff"}}},
    {"ChordClosedByItsLine",
     [](Drawing& d) {
         // The arc runs from 90 to 270 degrees, from (0, 100) to (0, -100). The path starts on the
         // arc and not at the centre, so the Z draws the chord.
         VecFilledArc a =
             filledArc(VEC_CHORD, {0, 0, 0, 0}, 100, 90, 180, pen(kBlack), brush(kBlue));
         d.add(a);
     },
     "path",
     {{"d", "M0 -100 A100 100 0 0 0 0 100 Z"}, {"fill", "#0000ff"}}},
    {"WholeTurnArcIsACircle",
     [](Drawing& d) {
         // With a solid pen a whole turn looks the same from every start angle, so the 45 degrees
         // leave no trace in the element.
         VecArc a = arc({10, 10, 0, 0}, 50, 45, 360, pen(kBlack));
         d.add(a);
     },
     "circle",
     {{"cx", "10"}, {"cy", "-10"}, {"r", "50"}}},
    {"PointIsADotOfItsPenColour",
     [](Drawing& d) {
         VecLine l = line({0, 0, 0, 0}, {100, 100, 0, 0}, nullPen()); // a view to put it in
         VecPointObject p = vertex({50, 50, 0, 0}, pen(kRed, 10));
         // The point goes in before the line because exportDrawing looks at the layer's first
         // child.
         d.add(p);
         d.add(l);
     },
     "circle",
     {{"cx", "50"}, {"cy", "-50"}, {"fill", "#ff0000"}}},
};

TEST_P(SvgShapeTest, BecomesItsElement) {
    const ShapeCase& c = GetParam();
    Drawing drawing;
    c.build(drawing);
    const Exported e = exportDrawing(drawing);
    ASSERT_NE(e.object, nullptr);
    EXPECT_EQ(e.object->name, c.element);
    for (const auto& [key, value] : c.expected) {
        if (value.empty()) {
            EXPECT_EQ(e.properties.count(key), 0u) << key;
            continue;
        }
        // Asserted, because at() below would throw on a missing key and hide which one it was.
        ASSERT_TRUE(e.properties.count(key)) << key;
        if (value != "*") {
            EXPECT_EQ(e.properties.at(key), value) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SvgShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return info.param.name;
                         });

// The points a path of an M and relative l steps goes through.
std::vector<std::pair<double, double>> stepPoints(const std::string& d) {
    std::vector<std::pair<double, double>> out;
    if (d.empty() || d[0] != 'M') {
        ADD_FAILURE() << d;
        return out;
    }
    const size_t l = d.find('l');
    // The text between the M and the l is the first point.
    const std::vector<double> start = numbers(d.substr(1, l - 1));
    std::string steps = d.substr(l + 1);
    if (!steps.empty() && steps.back() == 'z') steps.pop_back();
    // "50-50": a minus sign parts two numbers.
    std::string spaced;
    for (const char c : steps) {
        // "50-50" becomes "50 -50". This suits whole numbers; the minus sign of an exponent would
        // be split off as well.
        if (c == '-') spaced += ' ';
        spaced += c;
    }
    const std::vector<double> values = numbers(spaced);
    // The start takes exactly two numbers and each step two more; an odd count would read past the
    // end below.
    if (start.size() != 2 || values.size() % 2 != 0) {
        ADD_FAILURE() << d;
        return out;
    }
    out.emplace_back(start[0], start[1]);
    // Each step is added to the last sum and not to the start, so an error in one step would show
    // in all the points after it.
    for (size_t i = 0; i < values.size(); i += 2)
        out.emplace_back(out.back().first + values[i], out.back().second + values[i + 1]);
    return out;
}

// The points of a <polyline> or <polygon>.
std::vector<std::pair<double, double>> listPoints(const std::string& list) {
    std::string spaced = list;
    // numbers() stops at a comma, so the commas become blanks first.
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    const std::vector<double> values = numbers(spaced);
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        out.emplace_back(values[i], values[i + 1]);
    return out;
}

// Polylines and polygons of whole numbers are paths of steps that add up to their points
// exactly, as a client adds them (a single point a step of none); those with fractions (a
// turned shape's) or numbers too large for steps keep the element's list of points.
TEST(SvgShapes, PointListsOfWholeNumbersAreStepsThatAddUpToTheirPoints) {
    struct Case {
        std::string name;
        std::vector<VecPoint> points;
        bool polygon;
        std::string element;
    };
    std::vector<VecPoint> whole;
    std::vector<VecPoint> turned;
    for (int i = 0; i < 1000; ++i) {
        const double a = i * 0.7;
        // The divisions give the points fractions: x stays within 1333.4 of 5000 and y within
        // 571.5.
        turned.push_back({5000 + 4000 * std::cos(a) / 3, 5000 + 4000 * std::sin(a) / 7, 0, 0});
        // Rounded, and with y moved down by 5000, so that it runs from about -571 to 571 and the
        // paths hold numbers of both signs.
        whole.push_back({std::round(turned.back().x), std::round(turned.back().y) - 5000, 0, 0});
    }
    // At 1e300 neighbouring doubles lie far more than one apart, so sums of steps could not be
    // relied on to hit the points.
    const Case cases[] = {
        {"whole polyline", whole, false, "path"},
        {"whole polygon", whole, true, "path"},
        {"single point", {{20, 30, 0, 0}}, false, "path"},
        {"turned polyline", turned, false, "polyline"},
        {"turned polygon", turned, true, "polygon"},
        {"huge numbers", {{0, 0, 0, 0}, {1e300, 1e300, 0, 0}, {2e300, 0, 0, 0}}, true, "polygon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing drawing;
        std::vector<VecPoint> points = c.points;
        if (c.polygon) {
            VecPolygon p = polygon(points, pen(kBlack), brush(kRed));
            drawing.add(p);
        } else {
            VecPolyline p = polyline(points, pen(kBlack));
            drawing.add(p);
        }
        const Exported e = exportDrawing(drawing);
        ASSERT_EQ(e.object->name, c.element);
        if (c.element != "path") {
            const auto got = listPoints(e.object->attribute("points"));
            ASSERT_EQ(got.size(), points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                // The tolerance is a thousandth of a pixel. ASSERT ends the test at the first
                // wrong point, where EXPECT could report a thousand.
                ASSERT_NEAR(got[i].first, points[i].x, e.pixel / 1000) << "point " << i;
                ASSERT_NEAR(got[i].second, -points[i].y, e.pixel / 1000) << "point " << i;
            }
            continue;
        }
        const std::string d = e.object->attribute("d");
        // The closing z must be there for a polygon and missing for a polyline; one comparison
        // checks both.
        EXPECT_EQ(d.back() == 'z', c.polygon) << d;
        if (points.size() == 1) {
            // A lone M draws nothing in SVG, while a step of no length with the root's round ends
            // shows as a dot.
            EXPECT_EQ(d, "M20 -30l0 0");
            continue;
        }
        const auto got = stepPoints(d);
        ASSERT_EQ(got.size(), points.size()) << d;
        for (size_t i = 0; i < points.size(); ++i) {
            const double x = points[i].x; // the record is packed: no reference to its fields
            const double y = -points[i].y;
            // Compared without a tolerance, as whole numbers of this size add exactly in doubles.
            // A y of 0 is negated to -0.0, which still compares equal to 0.
            ASSERT_EQ(got[i].first, x) << "point " << i;
            ASSERT_EQ(got[i].second, y) << "point " << i;
        }
    }
}

TEST(SvgShapes, SplineIsWrittenAsTheCubicSegmentsThePainterDraws) {
    Drawing drawing;
    VecCurveEx s = curveEx(VEC_SPLINE, zigzag, false, pen(kBlack));
    drawing.add(s);
    const Exported e = exportDrawing(drawing);
    ASSERT_EQ(e.object->name, "path");
    const std::string d = e.object->attribute("d");
    // Counting letters works because the writer repeats the C for each segment; SVG would also
    // allow one C to carry several.
    EXPECT_EQ(std::count(d.begin(), d.end(), 'C'), 3) << d; // one segment between each pair
    EXPECT_EQ(d.rfind("M0 0 C", 0), 0u) << d;
    EXPECT_NE(d.find(" 150 -50"), std::string::npos) << "ends on the last point: " << d;
}

TEST(SvgShapes, PolydrawPathFillsOnlyItsClosedFigures) {
    Drawing drawing;
    std::vector<VecPoint> points = {
        {0, 0, 0, 0}, {100, 0, 0, 0}, {100, 100, 0, 0}, {200, 0, 0, 0}, {300, 0, 0, 0}};
    // Two figures: a triangle closed by the flag on its third point, and a line of two points left
    // open.
    std::vector<uint8_t> types = {VEC_PT_MOVETO, VEC_PT_LINETO, VEC_PT_LINETO | VEC_PT_CLOSEFIGURE,
                                  VEC_PT_MOVETO, VEC_PT_LINETO};
    VecPolyDraw p = polyDraw(points, types, pen(kBlack), brush(kRed));
    drawing.add(p);
    const Exported e = exportDrawing(drawing);
    // Fill and outline cover different figures here, so one path cannot hold both; the object
    // becomes a group of two.
    ASSERT_EQ(e.object->name, "g");
    std::vector<const Element*> paths;
    for (const Element& element : e.document)
        if (element.parent >= 0 && &e.document[static_cast<size_t>(element.parent)] == e.object)
            paths.push_back(&element);
    ASSERT_EQ(paths.size(), 2u);
    // The first path is the fill, and holds the closed triangle alone.
    EXPECT_EQ(paths[0]->attribute("d"), "M0 0 L100 0 L100 -100 Z");
    EXPECT_EQ(svgtest::properties(e.document, *paths[0]).at("fill"), "#ff0000");
    // A missing stroke and an explicit none look the same, so either passes.
    EXPECT_EQ(svgtest::properties(e.document, *paths[0]).count("stroke") == 0 ||
                  svgtest::properties(e.document, *paths[0]).at("stroke") == "none",
              true);
    // The second path strokes both figures. It comes after the fill, so the outline is painted
    // over it.
    EXPECT_EQ(paths[1]->attribute("d"), "M0 0 L100 0 L100 -100 Z M200 0 L300 0");
    EXPECT_EQ(svgtest::properties(e.document, *paths[1]).count("fill"), 0u);
}

// ---- pens ----

struct PenCase {
    std::string name;
    uint32_t style;
    int32_t width;              // drawing units
    std::vector<double> dashes; // the painter's pattern, in pixels
};

void PrintTo(const PenCase& c, std::ostream* out) {
    *out << c.name;
}

class SvgPenTest : public ::testing::TestWithParam<PenCase> {};

// The drawing below is 1000 units wide in 200 pixels: 0.192 pixels a unit.
const PenCase kPens[] = {
    {"SolidThinPenIsAPixelWide", VEC_PEN_SOLID, 1, {}},
    {"SolidWidePenKeepsItsWidth", VEC_PEN_SOLID, 50, {}},
    {"Dash", VEC_PEN_DASH, 1, {18, 6}},
    {"Dot", VEC_PEN_DOT, 1, {3, 3}},
    {"DashDot", VEC_PEN_DASHDOT, 1, {9, 6, 3, 6}},
    {"DashDotDot", VEC_PEN_DASHDOTDOT, 1, {9, 3, 3, 3, 3, 3}},
    {"DashesGrowWithPensWiderThanThreePixels", VEC_PEN_DASH, 50, {18, 6}}, // times pixels / 3
    {"NullPenDrawsNothing", VEC_PEN_NULL, 1, {}},
};

TEST_P(SvgPenTest, StrokesAsThePainter) {
    const PenCase& c = GetParam();
    Drawing drawing;
    VecLine l = line({0, 0, 0, 0}, {1000, 1000, 0, 0}, pen(kBlue, c.width, c.style));
    drawing.add(l);
    const Exported e = exportDrawing(drawing);
    const Properties& p = e.properties;
    if (c.style == VEC_PEN_NULL) { // none, SVG's initial stroke
        // The property may be missing or say none; both draw nothing.
        EXPECT_EQ(p.count("stroke") != 0 ? p.at("stroke") : "none", "none");
        return;
    }
    EXPECT_EQ(p.at("stroke"), "#0000ff");
    // Without a width of its own the line takes the root's: a pixel.
    const double width = p.count("stroke-width") ? number(p.at("stroke-width"))
                                                 : number(e.document[0].attribute("stroke-width"));
    // The inverse of e.pixel is the pixels in a unit. A pen of 1 unit comes out below one pixel
    // here and is raised to 1.
    const double pixels = std::fmax(1.0, c.width * (1 / e.pixel));
    EXPECT_NEAR(width / e.pixel, pixels, 0.02) << "stroke width in pixels";
    if (c.dashes.empty()) {
        EXPECT_EQ(p.count("stroke-dasharray"), 0u);
        EXPECT_EQ(p.count("stroke-linecap"), 0u) << "the root's round ends";
        EXPECT_EQ(e.document[0].attribute("stroke-linecap"), "round");
        return;
    }
    const std::vector<double> dashes = numbers(p.at("stroke-dasharray"));
    ASSERT_EQ(dashes.size(), c.dashes.size()) << p.at("stroke-dasharray");
    // The pattern grows only beyond 3 pixels: a pen of 9 pixels has the factor 3, so {18, 6}
    // becomes 54 and 18, while a pen of 1 pixel keeps 18 and 6.
    for (size_t i = 0; i < dashes.size(); ++i)
        EXPECT_NEAR(dashes[i] / e.pixel, c.dashes[i] * std::fmax(1.0, pixels / 3), 0.05)
            << "dash " << i << " in pixels";
    // Round ends would carry each dash on by half the pen's width at both ends and eat into the
    // gaps.
    EXPECT_EQ(p.at("stroke-linecap"), "butt");
}

INSTANTIATE_TEST_SUITE_P(Styles, SvgPenTest, ::testing::ValuesIn(kPens),
                         [](const ::testing::TestParamInfo<PenCase>& info) {
                             return info.param.name;
                         });

// ---- brushes ----

struct HatchCase {
    std::string name;
    uint32_t hatch;
    std::string path; // the tile's pixels, each run of a row a rectangle
};

void PrintTo(const HatchCase& c, std::ostream* out) {
    *out << c.name;
}

class SvgHatchTest : public ::testing::TestWithParam<HatchCase> {};

// The tiles are 8 by 8 pixels, one subpath for each run of set pixels in a row. "M3 3h2v1h-2z"
// covers columns 3 and 4 of row 3, where the two diagonals of the cross meet.
const HatchCase kHatches[] = {
    {"Horizontal", VEC_HATCH_HORIZONTAL, "M0 0h8v1h-8z"},
    {"Vertical", VEC_HATCH_VERTICAL,
     "M0 0h1v1h-1z M0 1h1v1h-1z M0 2h1v1h-1z M0 3h1v1h-1z M0 4h1v1h-1z M0 5h1v1h-1z M0 6h1v1h-1z "
     "M0 7h1v1h-1z"},
    {"ForwardDiagonalRisesToTheRight", VEC_HATCH_FDIAGONAL,
     "M7 0h1v1h-1z M6 1h1v1h-1z M5 2h1v1h-1z M4 3h1v1h-1z M3 4h1v1h-1z M2 5h1v1h-1z M1 6h1v1h-1z "
     "M0 7h1v1h-1z"},
    {"BackwardDiagonalFallsToTheRight", VEC_HATCH_BDIAGONAL,
     "M0 0h1v1h-1z M1 1h1v1h-1z M2 2h1v1h-1z M3 3h1v1h-1z M4 4h1v1h-1z M5 5h1v1h-1z M6 6h1v1h-1z "
     "M7 7h1v1h-1z"},
    {"Cross", VEC_HATCH_CROSS,
     "M0 0h8v1h-8z M0 1h1v1h-1z M0 2h1v1h-1z M0 3h1v1h-1z M0 4h1v1h-1z M0 5h1v1h-1z M0 6h1v1h-1z "
     "M0 7h1v1h-1z"},
    {"DiagonalCross", VEC_HATCH_DIAGCROSS,
     "M0 0h1v1h-1z M7 0h1v1h-1z M1 1h1v1h-1z M6 1h1v1h-1z M2 2h1v1h-1z M5 2h1v1h-1z M3 3h2v1h-2z "
     "M3 4h2v1h-2z M2 5h1v1h-1z M5 5h1v1h-1z M1 6h1v1h-1z M6 6h1v1h-1z M0 7h1v1h-1z M7 7h1v1h-1z"},
};

TEST_P(SvgHatchTest, IsASharedPatternOfThePaintersTilePixels) {
    const HatchCase& c = GetParam();
    Drawing drawing;
    // Two rectangles with the same hatch and colour, so that a pattern written for each shape
    // would show in the count below.
    for (int i = 0; i < 2; ++i) {
        VecRectangle r = rectangle({i * 60.0, 0, 0, 0}, {i * 60.0 + 50, 50, 0, 0}, pen(kBlack),
                                   brush(0x336699, VEC_BRUSH_HATCHED, c.hatch));
        drawing.add(r);
    }
    const Exported e = exportDrawing(drawing);
    const std::string id = "p0"; // the document's first pattern of a hatch and colour
    EXPECT_EQ(e.properties.at("fill"), "url(#" + id + ")");
    // The pattern of this hatch and colour, a use of the hatch's tile in that colour; its place
    // and size from the one pattern every hatch shares.
    const std::vector<const Element*> patterns = svgtest::named(e.document, "pattern");
    ASSERT_EQ(patterns.size(), 2u) << "the shared one, and one for both rectangles";
    const Element& shared = *patterns[0];
    const Element& pattern = *patterns[1];
    EXPECT_EQ(shared.attribute("id"), "h");
    EXPECT_EQ(pattern.attribute("id"), id);
    EXPECT_EQ(pattern.attribute("xlink:href"), "#h");
    // The parser lists a child straight after its parent, so the element one place further on is
    // the pattern's content.
    const Element& use = e.document[static_cast<size_t>(&pattern - e.document.data()) + 1];
    EXPECT_EQ(use.name, "use");
    // A brush keeps red in its low byte: 0x336699 has red 0x99, green 0x66 and blue 0x33.
    EXPECT_EQ(use.attribute("fill"), "#996633");
    // A tile is named after its hatch's number and holds no colour, so the patterns of several
    // colours can use the same one.
    const std::string tileId = "t" + std::to_string(c.hatch);
    EXPECT_EQ(use.attribute("xlink:href"), "#" + tileId);
    const Element* tile = nullptr;
    for (const Element* path : svgtest::named(e.document, "path"))
        if (path->attribute("id") == tileId) tile = path;
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->attribute("d"), c.path);
    EXPECT_EQ(shared.attribute("width"), "8");
    EXPECT_EQ(shared.attribute("height"), "8");
    EXPECT_EQ(shared.attribute("patternUnits"), "userSpaceOnUse");
    // Pixels to drawing units, anchored at the image's top-left corner as the painter's tiles.
    const std::string transform = shared.attribute("patternTransform");
    double a = 0, b = 0, cc = 0, d = 0, x = 0, y = 0;
    // The six numbers are a, b, c, d and the offset; the third is read into cc because c is the
    // test case.
    ASSERT_EQ(
        std::sscanf(transform.c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &a, &b, &cc, &d, &x, &y),
        6)
        << transform;
    // A hair over a pixel, so that the tile's side on the image, computed from the numbers as
    // written in double or in single precision, is never short of the whole pixels a client
    // sizes its tile in (truncating).
    EXPECT_GE(a, e.pixel);
    EXPECT_LE(a, e.pixel * (1 + 2e-6));
    // The same scale both ways keeps the tile's pixels square.
    EXPECT_EQ(d, a);
    const std::vector<double> box = numbers(e.document[0].attribute("viewBox"));
    const double width = std::stod(e.document[0].attribute("width"));
    const double side = std::stod(shared.attribute("width"));
    // The tile's side in image pixels must not fall below 8: 7.999999 would be cut to 7 and the
    // hatch would repeat too soon.
    EXPECT_GE(side * a * (width / box[2]), side);
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // The same product with the scale and the viewBox width rounded to single precision, as a
    // client that stores floats would have them.
    EXPECT_GE(side * single(a) * (width / single(box[2])), side);
    // No turn and no skew, so the tile's rows lie along the pixel rows.
    EXPECT_EQ(b, 0);
    EXPECT_EQ(cc, 0);
    // The pattern starts at the viewBox's corner, which is pixel (0, 0) of the image.
    EXPECT_NEAR(x, numbers(e.document[0].attribute("viewBox"))[0], 1e-6);
    EXPECT_NEAR(y, numbers(e.document[0].attribute("viewBox"))[1], 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Patterns, SvgHatchTest, ::testing::ValuesIn(kHatches),
                         [](const ::testing::TestParamInfo<HatchCase>& info) {
                             return info.param.name;
                         });

// A drawing of many colours has a pattern for each: every shape's pattern is its own, of its
// colour, under an id no other element has.
TEST(SvgBrushes, EveryHatchColourHasAPatternOfItsOwn) {
    Drawing drawing;
    // This makes 127 patterns: 62 ids of one digit and 65 of two.
    const int kColours = 62 * 2 + 3; // ids of one digit and of two
    for (int i = 0; i < kColours; ++i) {
        // The low byte of the colour is 3 * i modulo 256, which differs for every i below 256, so
        // no two shapes share a colour. The hatches take turns by i % 6.
        VecRectangle r =
            rectangle({i * 60.0, 0, 0, 0}, {i * 60.0 + 50, 50, 0, 0}, pen(kBlack),
                      brush(static_cast<uint32_t>(0x010203 * i), VEC_BRUSH_HATCHED, i % 6));
        drawing.add(r);
    }
    const Exported e = exportDrawing(drawing);
    std::map<std::string, const Element*> ids;
    for (const Element& element : e.document) {
        const std::string id = element.attribute("id");
        if (!id.empty()) {
            // emplace reports false when the id is already in the map, which is how a second
            // element of that id is caught. Elements without an id are passed over.
            EXPECT_TRUE(ids.emplace(id, &element).second) << "two elements " << id;
        }
    }
    const std::vector<const Element*> rects = svgtest::named(e.document, "rect");
    ASSERT_EQ(rects.size(), static_cast<size_t>(kColours) + 1); // the background first
    for (int i = 0; i < kColours; ++i) {
        const std::string fill = svgtest::properties(e.document, *rects[i + 1]).at("fill");
        ASSERT_EQ(fill.rfind("url(#", 0), 0u) << fill;
        // Cuts the id out of "url(#p12)": the text from position 5, without the closing bracket.
        const std::string id = fill.substr(5, fill.size() - 6);
        ASSERT_TRUE(ids.count(id)) << id;
        const Element& pattern = *ids.at(id);
        ASSERT_EQ(pattern.name, "pattern");
        const Element& use = e.document[static_cast<size_t>(&pattern - e.document.data()) + 1];
        EXPECT_EQ(use.attribute("xlink:href"), "#t" + std::to_string(i % 6)) << id;
        char colour[16];
        // For i = 100 the product is 0x64C92C, and with red in the low byte the fill reads
        // #2cc964.
        const auto bgr = static_cast<uint32_t>(0x010203 * i);
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF,
                      bgr >> 16);
        EXPECT_EQ(use.attribute("fill"), colour) << id;
    }
}

TEST(SvgBrushes, UnknownHatchFillsSolidAndNullBrushLeavesNoFill) {
    Drawing drawing;
    // Hatch 9 lies outside the numbers 0 to 5 used above, so it has no tile and the brush's colour
    // fills the shape.
    VecRectangle unknown =
        rectangle({0, 0, 0, 0}, {50, 50, 0, 0}, pen(kBlack), brush(kRed, VEC_BRUSH_HATCHED, 9));
    VecRectangle none = rectangle({60, 0, 0, 0}, {110, 50, 0, 0}, pen(kBlack), nullBrush());
    drawing.add(unknown);
    drawing.add(none);
    const Exported e = exportDrawing(drawing);
    const std::vector<const Element*> rects = svgtest::named(e.document, "rect");
    ASSERT_EQ(rects.size(), 3u); // the background first
    EXPECT_EQ(svgtest::properties(e.document, *rects[1]).at("fill"), "#ff0000");
    EXPECT_EQ(svgtest::properties(e.document, *rects[2]).count("fill"), 0u);
    // The shape without a brush relies on this root value: SVG's initial fill is black, and the
    // rectangle would be painted solid.
    EXPECT_EQ(e.document[0].attribute("fill"), "none");
    EXPECT_TRUE(svgtest::named(e.document, "pattern").empty());
}

TEST(SvgBrushes, RecurringStylesShareAClass) {
    Drawing drawing;
    for (int i = 0; i < 3; ++i) {
        VecRectangle r =
            rectangle({i * 60.0, 0, 0, 0}, {i * 60.0 + 50, 50, 0, 0}, pen(kBlue, 4), brush(kRed));
        drawing.add(r);
    }
    // The same pen with another brush: a class stands for the whole style, so this shape must not
    // join it.
    VecRectangle other = rectangle({0, 60, 0, 0}, {50, 110, 0, 0}, pen(kBlue, 4), brush(kGreen));
    drawing.add(other);
    const Exported e = exportDrawing(drawing);
    const std::vector<const Element*> rects = svgtest::named(e.document, "rect");
    // The background, the three alike and the odd one, in that order.
    ASSERT_EQ(rects.size(), 5u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rects[i]->attribute("class"), "s0");
        // The element itself carries just the class here, so these properties have to come from
        // the style sheet.
        EXPECT_EQ(svgtest::properties(e.document, *rects[i]).at("fill"), "#ff0000");
        EXPECT_EQ(svgtest::properties(e.document, *rects[i]).at("stroke-width"), "4");
    }
    EXPECT_FALSE(rects[4]->has("class")) << "a style used once stays on its element";
    EXPECT_EQ(rects[4]->attribute("fill"), "#00ff00");
}

// ---- text ----

struct TextCase {
    uint32_t alignment;
    int32_t escapement; // tenths of a degree
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << "alignment " << c.alignment << ", escapement " << c.escapement;
}

class SvgTextTest : public ::testing::TestWithParam<TextCase> {};

std::vector<TextCase> textCases() {
    std::vector<TextCase> cases;
    // 3 alignments across, 3 down and 4 angles make 36 cases. The vertical value 0 stands for the
    // top.
    for (uint32_t horizontal : {VEC_ALIGN_LEFT, VEC_ALIGN_RIGHT, VEC_ALIGN_CENTER})
        for (uint32_t vertical : {0u, uint32_t{VEC_ALIGN_BASELINE}, uint32_t{VEC_ALIGN_BOTTOM}})
            for (int32_t escapement : {0, 300, 900, 1800})
                cases.push_back({horizontal | vertical, escapement});
    return cases;
}

TEST_P(SvgTextTest, SitsOnItsAnchorAsThePainterPutsIt) {
    const TextCase& c = GetParam();
    Drawing drawing;
    // The line has no pen and shows nothing, but gives the view an extent of 400 by 400 units that
    // does not depend on the text.
    VecLine frame = line({0, 0, 0, 0}, {400, 400, 0, 0}, nullPen());
    drawing.add(frame);
    // Holds the characters that markup must escape, letters of two and three bytes in UTF-8, and
    // one outside the first plane, which is two units in UTF-16 and four bytes in UTF-8.
    std::u16string string = u"Ab <&> \u00e9\u4e2d \U0001F600";
    VecText t = describe<VecText>(VEC_TEXT);
    t.anchor = {200, 100, 0, 0};
    t.text = string.data();
    t.alignment = c.alignment;
    t.height = -40; // the size is its absolute value
    t.pen = pen(kRed);
    t.fontSize = sizeof(LOGFONTW);
    t.font.lfEscapement = c.escapement;
    t.font.lfWeight = 700;
    t.font.lfItalic = 1;
    t.font.lfUnderline = 1;
    const std::u16string face = u"Liberation Serif";
    std::copy(face.begin(), face.end(), t.font.lfFaceName);
    drawing.add(t);
    const Exported e = exportDrawing(drawing);
    // Looked up by name, since the frame was added first and e.object may not be the text.
    const std::vector<const Element*> texts = svgtest::named(e.document, "text");
    ASSERT_EQ(texts.size(), 1u);
    const Element& text = *texts[0];
    const Properties p = svgtest::properties(e.document, text);
    EXPECT_EQ(text.text, "Ab <&> \u00e9\u4e2d \U0001F600");
    EXPECT_EQ(p.at("font-family"), "'Liberation Serif', serif");
    EXPECT_EQ(p.at("font-size"), "40px");
    EXPECT_EQ(p.at("font-weight"), "bold");
    EXPECT_EQ(p.at("font-style"), "italic");
    EXPECT_EQ(p.at("text-decoration"), "underline");
    EXPECT_EQ(p.at("fill"), "#ff0000");

    const char* anchors[] = {"start", "end", "middle"};
    const std::string anchor = p.count("text-anchor") ? p.at("text-anchor") : "start";
    // The low two bits of the alignment index the table: 0 left, 1 right, 2 centre. A missing
    // property means start, SVG's initial value.
    EXPECT_EQ(anchor, anchors[c.alignment & 3]);
    // The start of the base line: the anchor moved along the text's own up direction (turned
    // by the escapement) by the ascent or descent, never along the base line; the rotation is
    // about that point.
    const double x = number(text.attribute("x"));
    const double y = number(text.attribute("y"));
    const double angle = c.escapement / 10.0 * std::acos(-1.0) / 180.0;
    const double du = x - 200;
    const double dv = -(y + 100); // drawing y grows upwards
    const double along = du * std::cos(angle) + dv * std::sin(angle);
    const double up = -du * std::sin(angle) + dv * std::cos(angle);
    EXPECT_NEAR(along, 0, 0.05) << x << " " << y;
    switch (c.alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        // Compared exactly: on the base line nothing is moved, so the anchor's own numbers must
        // come out.
        EXPECT_EQ(x, 200);
        EXPECT_EQ(y, -100);
        break;
    case VEC_ALIGN_BOTTOM: // the base line the descent above the anchor
        EXPECT_GT(up, 0);
        // With a size of 40 the descent may be up to 16 units.
        EXPECT_LT(up, 40 * 0.4);
        break;
    default: // the base line the ascent below it
        // The ascent must lie between 24 and 44 units; the wide bounds leave room for the metrics
        // of different fonts.
        EXPECT_LT(up, -40 * 0.6);
        EXPECT_GT(up, -40 * 1.1);
        break;
    }
    if (c.escapement == 0) {
        EXPECT_FALSE(text.has("transform"));
    } else {
        // The escapement turns counter-clockwise, while a positive SVG angle turns clockwise on
        // the page, hence the minus sign: 300 tenths become rotate(-30 ...), about the text's own
        // x and y.
        EXPECT_EQ(text.attribute("transform"), "rotate(-" + std::to_string(c.escapement / 10) +
                                                   " " + text.attribute("x") + " " +
                                                   text.attribute("y") + ")");
    }
}

// Gives names such as LeftTop0Degrees. GoogleTest needs them unique, and alignment, height and
// angle together tell the 36 cases apart.
std::string textCaseName(const ::testing::TestParamInfo<TextCase>& info) {
    static const char* const horizontal[] = {"Left", "Right", "Centre"};
    const uint32_t vertical = info.param.alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM);
    return std::string(horizontal[info.param.alignment & 3]) +
           (vertical == VEC_ALIGN_BASELINE ? "Baseline"
            : vertical == VEC_ALIGN_BOTTOM ? "Bottom"
                                           : "Top") +
           std::to_string(info.param.escapement / 10) + "Degrees";
}

INSTANTIATE_TEST_SUITE_P(AlignmentsAndAngles, SvgTextTest, ::testing::ValuesIn(textCases()),
                         textCaseName);

TEST(SvgText, FaceWithoutNameIsSansSerifAndRecurringFontsShareAClass) {
    Drawing drawing;
    std::u16string strings[] = {u"one", u"two"};
    for (std::u16string& s : strings) {
        VecText t = describe<VecText>(VEC_TEXT);
        // Comparing the address with the array's start picks the first string: "one" stands at y
        // 0, "two" at 100.
        t.anchor = {0, &s == strings ? 0.0 : 100.0, 0, 0};
        t.text = s.data();
        t.height = 20;
        t.alignment = VEC_ALIGN_BASELINE;
        t.fontSize = sizeof(LOGFONTW);
        drawing.add(t);
    }
    const Exported e = exportDrawing(drawing);
    const std::vector<const Element*> texts = svgtest::named(e.document, "text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->attribute("class"), "t0");
    EXPECT_EQ(texts[1]->attribute("class"), "t0");
    EXPECT_EQ(svgtest::properties(e.document, *texts[0]).at("font-family"), "sans-serif");
    EXPECT_EQ(texts[1]->text, "two");
}

// Fonts are numbered in the order they recur, and a font used once stays in the text's own
// style; the sheet's class gives the same declarations the style attribute would.
TEST(SvgText, FontClassesAreNumberedInTheOrderTheFontsRecur) {
    Drawing drawing;
    std::u16string word = u"word";
    const double heights[] = {10, 12, 12, 10, 14}; // 12 recurs first, then 10; 14 never
    for (size_t i = 0; i < std::size(heights); ++i) {
        VecText t = describe<VecText>(VEC_TEXT);
        t.anchor = {0, 20.0 * static_cast<double>(i), 0, 0};
        t.text = word.data();
        t.height = heights[i];
        t.alignment = VEC_ALIGN_BASELINE;
        t.fontSize = sizeof(LOGFONTW);
        t.font.lfItalic = 1;
        drawing.add(t);
    }
    const Exported e = exportDrawing(drawing);
    const std::vector<const Element*> texts = svgtest::named(e.document, "text");
    ASSERT_EQ(texts.size(), 5u);
    const char* classes[] = {"t1", "t0", "t0", "t1", ""};
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i]->attribute("class"), classes[i]);
        // The four texts whose size recurs take a class and no style; the single one of size 14 is
        // the reverse.
        EXPECT_EQ(texts[i]->has("style"), i == 4);
        const Properties p = svgtest::properties(e.document, *texts[i]);
        char size[16];
        // %g drops needless zeros, giving "10px" as the writer does, not "10.000000px".
        std::snprintf(size, sizeof size, "%gpx", heights[i]);
        EXPECT_EQ(p.at("font-size"), size);
        EXPECT_EQ(p.at("font-style"), "italic");
        EXPECT_EQ(p.at("font-family"), "sans-serif");
    }
}

// ---- pictures ----

// The RGB pixels of a picture's PNG data URI, decoded by libpng (which checks every chunk's
// CRC and the image data's Adler-32); empty, with a test failure, when it is not that.
std::vector<uint8_t> decodedPicture(const std::string& href, uint32_t width, uint32_t height) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(href.rfind(prefix, 0), 0u);
    std::string png;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = prefix.size(); i < href.size() && href[i] != '='; ++i) {
        const char c = href[i];
        // What is left over counts as 63, the value of '/'. A stray character therefore gives
        // wrong bytes, which are left to libpng's checks to catch.
        const uint32_t v = c >= 'A' && c <= 'Z'   ? c - 'A'
                           : c >= 'a' && c <= 'z' ? c - 'a' + 26
                           : c >= '0' && c <= '9' ? c - '0' + 52
                           : c == '+'             ? 62
                                                  : 63;
        bits = (bits << 6) | v;
        // Four characters of six bits make three bytes: "TWFu" has the values 19, 22, 5 and 46,
        // together 0x4D616E, the bytes of "Man".
        if (++count % 4 == 0) {
            png.push_back(static_cast<char>(bits >> 16));
            png.push_back(static_cast<char>((bits >> 8) & 0xFF));
            png.push_back(static_cast<char>(bits & 0xFF));
            bits = 0;
        }
    }
    // Two characters left over hold 12 bits, one byte and 4 bits of padding; three hold 18, two
    // bytes and 2 bits of padding.
    if (count % 4 == 2) png.push_back(static_cast<char>(bits >> 4));
    if (count % 4 == 3) {
        png.push_back(static_cast<char>(bits >> 10));
        png.push_back(static_cast<char>((bits >> 2) & 0xFF));
    }
    png_image image{};
    // libpng's simplified interface refuses an image whose version is not set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << image.message;
        return {};
    }
    // Set between the two reading calls, where libpng takes it as the wanted output; the buffer's
    // size below is computed from it, so it has to come first.
    image.format = PNG_FORMAT_RGB;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A stride of 0 means rows packed without gaps, the top one first.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return {};
    }
    return pixels;
}

TEST(SvgPicture, IsAPngOfItsPixelsTopRowFirstPlacedInItsRectangle) {
    for (const int32_t rowOrder : {KRN_ROWS_TOP_DOWN, KRN_ROWS_BOTTOM_UP}) {
        Drawing drawing;
        BitmapHandle bitmap{};
        ASSERT_EQ(
            krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 2, 2, 24, 0, 0, rowOrder, 0, 0), 1);
        // Two pixels take 6 bytes, and the row is filled up to 8; the last two bytes must not
        // reach the PNG.
        const std::vector<uint8_t> top = {0, 0, 255, 0, 255, 0, 0, 0};  // B G R: red, green
        const std::vector<uint8_t> bottom = {255, 0, 0, 0, 0, 0, 0, 0}; // blue, black
        // The picture's top row is stored row 0 in one order and row 1 in the other, so the same
        // picture is expected both times.
        const int32_t topRow = rowOrder == KRN_ROWS_TOP_DOWN ? 0 : 1;
        ASSERT_EQ(krnPutRow(&bitmap, top.data(), topRow, 8), 8);
        ASSERT_EQ(krnPutRow(&bitmap, bottom.data(), 1 - topRow, 8), 8);
        VecRaster r = describe<VecRaster>(VEC_RASTER);
        r.pointA = {100, 0, 0, 0}; // corners given the other way round: no mirroring
        r.pointB = {20, 60, 0, 0};
        r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
        r.bitmap = bitmap;
        drawing.add(r);
        // Freed before the export, so the pixels have to come from what the drawing itself holds.
        krnFreeBitmap(&bitmap);

        const Exported e = exportDrawing(drawing);
        ASSERT_EQ(e.object->name, "image");
        // x is the smaller of 100 and 20, and y is -60 because the side at drawing y 60 is the
        // upper one.
        EXPECT_EQ(e.object->attribute("x"), "20");
        EXPECT_EQ(e.object->attribute("y"), "-60");
        EXPECT_EQ(e.object->attribute("width"), "80");
        EXPECT_EQ(e.object->attribute("height"), "60");
        // Without this SVG would keep the square shape of the 2 by 2 picture and leave part of the
        // 80 by 60 rectangle empty.
        EXPECT_EQ(e.object->attribute("preserveAspectRatio"), "none");
        EXPECT_EQ(e.object->attribute("image-rendering"), "optimizeSpeed");

        const std::vector<uint8_t> pixels = decodedPicture(e.object->attribute("xlink:href"), 2, 2);
        EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}))
            << "red, green over blue, black; row order " << rowOrder;
    }
}

// Pictures of several stored blocks and image data chunks, with rows of an odd length: blocks
// that begin inside a row, a row longer than a block; every byte through the CRC and the
// Adler-32 in their long runs and their short ends.
TEST(SvgPicture, LargePicturesDecodeToTheirPixels) {
    struct Case {
        int32_t width;
        int32_t height;
    };
    // A stored deflate block holds at most 65,535 bytes. The first picture has 173 rows of 903
    // bytes and a filter byte, 156,392 in all, so at least three blocks; a row of the second is
    // 66,001 bytes, longer than one block.
    for (const Case c : {Case{301, 173}, Case{22000, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Drawing drawing;
        BitmapHandle bitmap{};
        ASSERT_EQ(krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, c.width, c.height, 24, 0, 0,
                                  KRN_ROWS_TOP_DOWN, 0, 0),
                  1);
        std::vector<uint8_t> expected;
        uint32_t seed = 29;
        for (int32_t y = 0; y < c.height; ++y) {
            // bytesPerRow can be more than three bytes a pixel; the extra bytes stay zero and are
            // not among the expected ones.
            std::vector<uint8_t> row(static_cast<size_t>(bitmap.bytesPerRow));
            for (int32_t x = 0; x < c.width; ++x) {
                for (int k = 0; k < 3; ++k) {
                    // A generator with a fixed start gives the same noise on each run, so a byte
                    // out of place shows. The byte is taken from the high bits because the low
                    // bits of such a generator repeat after a few steps.
                    seed = seed * 1103515245u + 12345u;
                    row[static_cast<size_t>(3 * x + k)] = static_cast<uint8_t>(seed >> 23);
                }
                for (int k = 2; k >= 0; --k) // stored B G R, decoded R G B
                    expected.push_back(row[static_cast<size_t>(3 * x + k)]);
            }
            ASSERT_EQ(krnPutRow(&bitmap, row.data(), y, bitmap.bytesPerRow), bitmap.bytesPerRow);
        }
        VecRaster r = describe<VecRaster>(VEC_RASTER);
        r.pointA = {0, 0, 0, 0};
        r.pointB = {100, 60, 0, 0};
        r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
        r.bitmap = bitmap;
        drawing.add(r);
        krnFreeBitmap(&bitmap);
        const Exported e = exportDrawing(drawing);
        ASSERT_EQ(e.object->name, "image");
        EXPECT_EQ(decodedPicture(e.object->attribute("xlink:href"), c.width, c.height), expected);
    }
}

TEST(SvgPicture, BitmapsThePainterCannotDrawAreLeftOut) {
    Drawing drawing;
    BitmapHandle bitmap{};
    // Eight bits a pixel, where the tests above use 24. The bitmap itself must be created without
    // error, so that it is the export that leaves it out.
    ASSERT_EQ(
        krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, 2, 2, 8, 0, 0, KRN_ROWS_TOP_DOWN, 0, 0),
        1);
    VecRaster r = describe<VecRaster>(VEC_RASTER);
    r.pointA = {0, 0, 0, 0};
    r.pointB = {10, 10, 0, 0};
    r.bitmapSize = sizeof(uint32_t) + sizeof(BitmapHandle);
    r.bitmap = bitmap;
    drawing.add(r);
    krnFreeBitmap(&bitmap);
    const Exported e = exportDrawing(drawing);
    // The document is still written, and exportDrawing has checked that it has its layer; the
    // picture alone is missing.
    EXPECT_TRUE(svgtest::named(e.document, "image").empty());
}

} // namespace
