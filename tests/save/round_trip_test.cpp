// Saving and loading again: random drawings of every kind that has a writer come back with
// the kinds the format maps them to and their coordinates truncated as the format truncates;
// a drawing without arcs saves again to the same bytes.
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "save_support.h"

namespace savetest {
namespace {

// What the format keeps of a vector coordinate: file x is x truncated, file y is -y
// truncated, and the loader turns the file point back into (x, -y).
double keptX(double x) {
    return std::trunc(x);
}
double keptY(double y) {
    return -std::trunc(-y);
}
VecPoint kept(const VecPoint& p) {
    return point(keptX(p.x), keptY(p.y));
}

struct PenModel {
    uint32_t style;
    int32_t width;
    uint32_t color;
};

struct BrushModel {
    uint32_t style;
    uint32_t color;
    uint32_t hatch; // checked for hatched brushes only
};

PenModel keptPen(const VecPen& pen) {
    return {pen.style <= 4 ? pen.style : 5u, pen.width, pen.color};
}

// The brush byte carries solid, hatched with its pattern, or nothing.
BrushModel keptBrush(const VecBrush& brush) {
    if (brush.style == VEC_BRUSH_SOLID) return {VEC_BRUSH_SOLID, brush.color, 0};
    if (brush.style == VEC_BRUSH_HATCHED)
        return {VEC_BRUSH_HATCHED, brush.color, brush.hatch < 5 ? brush.hatch : 5u};
    return {VEC_BRUSH_NULL, brush.color, 0};
}

// One object as the loaded drawing should hold it.
struct Expected {
    uint32_t kind = 0;
    PenModel pen{};
    BrushModel brush{};
    std::vector<VecPoint> points; // line and rectangle: A, B; lists: all; shapes: centre
    double radiusX = 0, radiusY = 0;
    double tolerance = 0; // for Bezier points and the arc family
    // Arc family: the original arc.
    double startAngle = 0, sweepAngle = 0;
    std::u16string text;
    double height = 0;
    uint32_t alignment = 0;
};

class RoundTripTest : public SaveTest {
  public:
    std::mt19937 random{20240607u};

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    double real(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }
    uint32_t word() { return static_cast<uint32_t>(random()); }

    // A coordinate, now and then a whole number or negative zero's neighbour.
    double coordinate() {
        switch (between(0, 5)) {
        case 0:
            return between(-3000, 3000);
        case 1:
            return real(-1, 1);
        default:
            return real(-3000, 3000);
        }
    }
    VecPoint anyPoint() { return point(coordinate(), coordinate()); }

    VecPen anyPen() {
        const uint32_t style = chance(0.1) ? 9u : static_cast<uint32_t>(between(0, 5));
        const uint32_t color = word() & 0x00FFFFFFu;
        const int32_t width = between(1, 50);
        return pen(color, width, style);
    }
    VecBrush anyBrush() {
        const auto hatch = static_cast<uint32_t>(between(0, 5));
        const uint32_t color = word() & 0x00FFFFFFu;
        const auto style = static_cast<uint32_t>(between(0, 2));
        return brush(color, style, hatch);
    }

    // Expected objects for a list of points written as a polyline (no brush) or polygon:
    // the loader makes a line of two points and drops a single point.
    void expectList(std::vector<Expected>& out, const std::vector<VecPoint>& points,
                    const VecPen& p, const VecBrush* b, double tolerance = 0) {
        if (points.size() < 2) return;
        Expected e;
        e.pen = keptPen(p);
        e.tolerance = tolerance;
        if (points.size() == 2) {
            e.kind = VEC_LINE;
        } else {
            e.kind = b != nullptr ? VEC_POLYGON : VEC_POLYLINE;
            if (b != nullptr) e.brush = keptBrush(*b);
        }
        for (const VecPoint& q : points)
            e.points.push_back(tolerance > 0 ? q : kept(q));
        out.push_back(std::move(e));
    }

    std::vector<VecPoint> anyPoints(int low, int high) {
        std::vector<VecPoint> points;
        const int count = between(low, high);
        for (int i = 0; i < count; ++i)
            points.push_back(anyPoint());
        return points;
    }

    // The cubic segment at t = k / 10, in its own (Bernstein) form.
    static VecPoint bezierAt(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2,
                             const VecPoint& p3, double t) {
        const double u = 1 - t;
        return point(
            u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y);
    }

    // A polydraw path of one or more figures, and the figures it should come back as.
    void addPath(std::vector<Expected>& out, bool sameBytesAgain) {
        std::vector<VecPoint> points;
        std::vector<uint8_t> types;
        const VecPen p = anyPen();
        const VecBrush b = anyBrush();
        const int figures = sameBytesAgain ? 1 : between(1, 3);
        for (int f = 0; f < figures; ++f) {
            const VecPoint start = point(keptX(coordinate()), keptY(coordinate()));
            points.push_back(start);
            types.push_back(VEC_PT_MOVETO);
            std::vector<VecPoint> figure;
            VecPoint previous = start;
            const int segments = between(sameBytesAgain ? 2 : 1, 4);
            for (int s = 0; s < segments; ++s) {
                if (chance(0.5)) {
                    // Line-to points are whole numbers, so that they come back exactly.
                    const VecPoint q = point(between(-3000, 3000), between(-3000, 3000));
                    points.push_back(q);
                    types.push_back(VEC_PT_LINETO);
                    figure.push_back(previous);
                    figure.push_back(q);
                    previous = q;
                } else {
                    const VecPoint c1 = anyPoint(), c2 = anyPoint();
                    const VecPoint end = point(between(-3000, 3000), between(-3000, 3000));
                    points.insert(points.end(), {c1, c2, end});
                    types.insert(types.end(), {VEC_PT_BEZIERTO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO});
                    figure.push_back(previous);
                    for (int k = 0; k <= 10; ++k) {
                        const VecPoint q = bezierAt(previous, c1, c2, end, k / 10.0);
                        figure.push_back(q);
                        if (k < 10) figure.push_back(q);
                    }
                    previous = end;
                }
            }
            const bool closed = chance(0.4);
            if (closed) types.back() |= VEC_PT_CLOSEFIGURE;
            // Bezier points are computed differently here, so they may differ by a unit.
            expectList(out, figure, p, closed ? &b : nullptr, 1.0);
        }
        // A single figure of Bezier segments only goes out as a curve record and comes back
        // as the same path, unflattened.
        bool curve = figures == 1;
        for (size_t i = 1; i < types.size(); ++i)
            curve = curve && (types[i] & ~VEC_PT_CLOSEFIGURE) == VEC_PT_BEZIERTO;
        if (curve) {
            out.pop_back();
            Expected e;
            e.kind = VEC_POLYDRAW;
            e.pen = keptPen(p);
            // The loader's placement moves a curve by the rounding of its bounds.
            e.tolerance = 1e-6;
            for (const VecPoint& q : points)
                e.points.push_back(kept(q));
            out.push_back(std::move(e));
        }
        auto path = vecdesc::polyDraw(points, types, p, b);
        add(path);
    }

    // Adds one random object of a kind with a writer; `sameBytesAgain` keeps to what a
    // second save writes identically: no arcs, no text extra, lists of three points or more,
    // single-figure paths and no centred text.
    void addAnyObject(std::vector<Expected>& out, bool sameBytesAgain) {
        static const uint32_t kKinds[] = {VEC_POINT, VEC_LINE,      VEC_RECTANGLE, VEC_POLYLINE,
                                          VEC_CURVE, VEC_POLYGON,   VEC_ELLIPSE,   VEC_CIRCLE,
                                          VEC_ARC,   VEC_PIE,       VEC_CHORD,     VEC_POLYDRAW,
                                          VEC_TEXT,  VEC_QUADCURVE, VEC_SPLINE};
        uint32_t kind = 0;
        do {
            kind = kKinds[between(0, 14)];
            // Arcs, pies and chords have tables of their own (arc_round_trip_test.cpp), which
            // compare what is drawn rather than the descriptions.
        } while (kind == VEC_ARC || kind == VEC_PIE || kind == VEC_CHORD);
        const int minimumList = sameBytesAgain ? 3 : 1;
        Expected e;
        switch (kind) {
        case VEC_POINT: {
            auto d = vecdesc::vertex(anyPoint(), anyPen());
            add(d);
            e.kind = VEC_LINE;
            e.pen = keptPen(d.pen);
            e.points = {kept(d.position), kept(d.position)};
            out.push_back(e);
            break;
        }
        case VEC_LINE: {
            auto d = vecdesc::line(anyPoint(), anyPoint(), anyPen());
            add(d);
            e.kind = VEC_LINE;
            e.pen = keptPen(d.pen);
            e.points = {kept(d.pointA), kept(d.pointB)};
            out.push_back(e);
            break;
        }
        case VEC_RECTANGLE: {
            auto d = vecdesc::rectangle(anyPoint(), anyPoint(), anyPen(), anyBrush());
            add(d);
            e.kind = VEC_RECTANGLE;
            e.pen = keptPen(d.pen);
            e.brush = keptBrush(d.brush);
            e.points = {kept(d.pointA), kept(d.pointB)};
            out.push_back(e);
            break;
        }
        case VEC_POLYLINE: {
            std::vector<VecPoint> points = anyPoints(minimumList, 12);
            auto d = vecdesc::polyline(points, anyPen());
            add(d);
            expectList(out, points, d.pen, nullptr);
            break;
        }
        case VEC_POLYGON: {
            std::vector<VecPoint> points = anyPoints(minimumList, 12);
            auto d = vecdesc::polygon(points, anyPen(), anyBrush());
            add(d);
            expectList(out, points, d.pen, &d.brush);
            break;
        }
        case VEC_CURVE:
        case VEC_QUADCURVE:
        case VEC_SPLINE: {
            std::vector<VecPoint> control = anyPoints(4, 10);
            VecCurveEx ex = vecdesc::curveEx(kind, control, chance(0.5) ? 1 : 0, anyPen());
            VecCurve cubic = vecdesc::curve(control, ex.pen);
            VecObjectHeader* d = kind == VEC_CURVE ? &cubic.header : &ex.header;
            addObject(d);
            VecPointList list{};
            ASSERT_EQ(vecObjectToPoints(d, &list), 1);
            std::vector<VecPoint> points(list.points, list.points + list.count);
            vecFreePoints(&list);
            expectList(out, points, ex.pen, nullptr);
            break;
        }
        case VEC_ELLIPSE:
        case VEC_CIRCLE: {
            const VecPoint centre = anyPoint();
            const double rx = real(-500, 500);
            const double ry = kind == VEC_CIRCLE ? rx : real(-500, 500);
            if (kind == VEC_CIRCLE) {
                auto d = vecdesc::circle(centre, rx, anyPen(), anyBrush());
                add(d);
                e.pen = keptPen(d.pen);
                e.brush = keptBrush(d.brush);
            } else {
                auto d = vecdesc::ellipse(centre, rx, ry, anyPen(), anyBrush());
                add(d);
                e.pen = keptPen(d.pen);
                e.brush = keptBrush(d.brush);
            }
            // The frame's edges are the centre minus and plus the radii, rounded (halves
            // upwards); the loader takes the frame's middle and half its sides.
            const double left = std::floor(centre.x - rx + 0.5);
            const double right = std::floor(centre.x + rx + 0.5);
            const double top = std::floor(-centre.y - ry + 0.5);
            const double bottom = std::floor(-centre.y + ry + 0.5);
            e.kind = VEC_ELLIPSE;
            e.radiusX = 0.5 * (right - left);
            e.radiusY = 0.5 * (bottom - top);
            e.points = {point(left + e.radiusX, -(top + e.radiusY))};
            out.push_back(e);
            break;
        }
        case VEC_POLYDRAW:
            addPath(out, sameBytesAgain);
            break;
        case VEC_TEXT: {
            static const char16_t kAlphabet[] = u"AAAbcxyz 0129.-+\u00E9\u00FF\u20AC";
            std::u16string text;
            const int length = between(0, 20);
            for (int i = 0; i < length; ++i)
                text.push_back(kAlphabet[between(0, 18)]);
            uint32_t alignment = static_cast<uint32_t>(between(0, 15));
            if (sameBytesAgain && (alignment & 3u) == VEC_ALIGN_CENTER) alignment &= ~3u;
            auto d = vecdesc::text(text, anyPoint(), real(-300, 300), alignment, anyPen());
            d.textExtra = sameBytesAgain ? 0.0 : real(-100, 100);
            add(d);
            e.kind = VEC_TEXT;
            e.pen = keptPen(d.pen);
            e.points = {kept(d.anchor)};
            e.text = text;
            e.height = std::trunc(std::fabs(d.height));
            // Right alignment comes back; centred text loads as left-aligned. The vertical
            // flags come back unless both are set.
            const uint32_t vertical = alignment & 12u;
            e.alignment = ((alignment & 3u) == VEC_ALIGN_RIGHT ? 1u : 0u) |
                          (vertical == 4u || vertical == 8u ? vertical : 0u);
            out.push_back(e);
            break;
        }
        default:
            break;
        }
    }
};

struct LoadedLayer {
    LayerHandle handle;
    std::vector<ObjectHandle> objects;
};

int32_t collectObject(VectorHandle*, ObjectHandle* object, void* userData) {
    static_cast<std::vector<ObjectHandle>*>(userData)->push_back(*object);
    return 1;
}

int32_t collectLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    auto& layers = *static_cast<std::vector<LoadedLayer>*>(userData);
    layers.push_back({*layer, {}});
    return vecEnumObjects(vector, layer, collectObject, &layers.back().objects, 0);
}

union AnyObject {
    VecObjectHeader header;
    VecLine line;
    VecRectangle rectangle;
    VecPolyline polyline;
    VecPolygon polygon;
    VecEllipse ellipse;
    VecArc arc;
    VecFilledArc filledArc;
    VecText text;
    VecPolyDraw polyDraw;
};

uint32_t descriptionSize(uint32_t kind) {
    switch (kind) {
    case VEC_LINE:
        return sizeof(VecLine);
    case VEC_RECTANGLE:
        return sizeof(VecRectangle);
    case VEC_POLYLINE:
        return sizeof(VecPolyline);
    case VEC_POLYGON:
        return sizeof(VecPolygon);
    case VEC_ELLIPSE:
        return sizeof(VecEllipse);
    case VEC_ARC:
        return sizeof(VecArc);
    case VEC_PIE:
    case VEC_CHORD:
        return sizeof(VecFilledArc);
    case VEC_TEXT:
        return sizeof(VecText);
    case VEC_POLYDRAW:
        return sizeof(VecPolyDraw);
    default:
        return 0;
    }
}

// The kernel's records are packed to 4 bytes, so their doubles are copied out before they
// are compared.
void expectNear(const VecPoint& actual, const VecPoint& expected, double tolerance,
                const char* what) {
    const double x = actual.x, y = actual.y, wantX = expected.x, wantY = expected.y;
    if (tolerance == 0) {
        EXPECT_EQ(x, wantX) << what;
        EXPECT_EQ(y, wantY) << what;
    } else {
        EXPECT_NEAR(x, wantX, tolerance) << what;
        EXPECT_NEAR(y, wantY, tolerance) << what;
    }
}

void expectPen(const VecPen& pen, const PenModel& model) {
    VecPenInfo info{};
    ASSERT_EQ(vecGetPenInfo(&pen, &info), 1);
    EXPECT_EQ(info.style, model.style);
    EXPECT_EQ(info.width, model.width);
    EXPECT_EQ(info.color, model.color);
}

void expectBrush(const VecBrush& brush, const BrushModel& model) {
    EXPECT_EQ(brush.style, model.style);
    EXPECT_EQ(brush.color, model.color);
    if (model.style == VEC_BRUSH_HATCHED) {
        EXPECT_EQ(brush.hatch, model.hatch);
    }
}

void expectPoints(const VecPoint* points, int32_t count, const Expected& e) {
    ASSERT_EQ(static_cast<size_t>(count), e.points.size());
    for (int32_t i = 0; i < count; ++i)
        expectNear(points[i], e.points[static_cast<size_t>(i)], e.tolerance, "list point");
}

// The point at `angle` degrees on a circle.
VecPoint onCircle(const VecPoint& centre, double radius, double angle) {
    const double a = angle * 3.14159265358979323846 / 180.0;
    return point(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
}

void expectArc(const VecPoint& centre, double radius, double start, double sweep,
               const Expected& e) {
    expectNear(centre, e.points[0], e.tolerance, "arc centre");
    EXPECT_NEAR(radius, e.radiusX, 1.0) << "arc radius";
    // The end points are truncated on the way out and the angles taken from them again.
    expectNear(onCircle(centre, radius, start), onCircle(e.points[0], e.radiusX, e.startAngle), 3.0,
               "arc start");
    expectNear(onCircle(centre, radius, start + sweep),
               onCircle(e.points[0], e.radiusX, e.startAngle + e.sweepAngle), 3.0, "arc end");
}

void expectObject(VectorHandle* vector, const ObjectHandle& handle, const Expected& e) {
    ASSERT_EQ(handle.kind, e.kind);
    AnyObject d;
    std::memset(&d, 0, sizeof d);
    d.header.size = descriptionSize(e.kind);
    d.header.objectKind = e.kind;
    ASSERT_EQ(vecGetObject(vector, &handle, e.kind, &d.header), 1);
    switch (e.kind) {
    case VEC_LINE:
        expectPen(d.line.pen, e.pen);
        expectNear(d.line.pointA, e.points[0], e.tolerance, "line start");
        expectNear(d.line.pointB, e.points[1], e.tolerance, "line end");
        break;
    case VEC_RECTANGLE:
        expectPen(d.rectangle.pen, e.pen);
        expectBrush(d.rectangle.brush, e.brush);
        expectNear(d.rectangle.pointA, e.points[0], 0, "first corner");
        expectNear(d.rectangle.pointB, e.points[1], 0, "second corner");
        break;
    case VEC_POLYLINE:
        expectPen(d.polyline.pen, e.pen);
        expectPoints(d.polyline.points, d.polyline.pointCount, e);
        break;
    case VEC_POLYGON:
        expectPen(d.polygon.pen, e.pen);
        expectBrush(d.polygon.brush, e.brush);
        expectPoints(d.polygon.points, d.polygon.pointCount, e);
        break;
    case VEC_ELLIPSE:
        expectPen(d.ellipse.pen, e.pen);
        expectBrush(d.ellipse.brush, e.brush);
        expectNear(d.ellipse.center, e.points[0], 0, "ellipse centre");
        EXPECT_EQ(val(d.ellipse.radiusX), e.radiusX);
        EXPECT_EQ(val(d.ellipse.radiusY), e.radiusY);
        break;
    case VEC_ARC:
        expectPen(d.arc.pen, e.pen);
        expectArc(d.arc.center, d.arc.radius, d.arc.startAngle, d.arc.sweepAngle, e);
        break;
    case VEC_PIE:
    case VEC_CHORD:
        expectPen(d.filledArc.pen, e.pen);
        expectBrush(d.filledArc.brush, e.brush);
        expectArc(d.filledArc.center, d.filledArc.radius, d.filledArc.startAngle,
                  d.filledArc.sweepAngle, e);
        break;
    case VEC_POLYDRAW:
        expectPen(d.polyDraw.pen, e.pen);
        expectPoints(d.polyDraw.points, d.polyDraw.pointCount, e);
        break;
    case VEC_TEXT:
        expectPen(d.text.pen, e.pen);
        expectNear(d.text.anchor, e.points[0], 0, "anchor");
        EXPECT_EQ(std::u16string(d.text.text != nullptr ? d.text.text : u""), e.text);
        EXPECT_EQ(val(d.text.height), e.height);
        EXPECT_EQ(d.text.alignment, e.alignment);
        break;
    default:
        ADD_FAILURE() << "unexpected kind " << e.kind;
    }
    EXPECT_EQ(vecFreeObject(e.kind, &d.header), 1);
}

// Objects beyond 16 bits with fractional coordinates: each is written relative to an origin
// that follows from its values in whole units (truncated toward zero as everywhere), so the
// loaded drawing saves to the same bytes, origins included, and every value comes back as
// its whole unit, whatever the origin.
TEST_F(RoundTripTest, FractionalObjectsFarOutSaveAgainToTheSameBytes) {
    static std::vector<VecPoint> outline{point(-40000.9, 10.5), point(20000.2, -0.7),
                                         point(-0.6, 30000.9), point(-39999.5, 29999.5)};
    static const std::u16string far = u"far";
    addLayer();
    auto line = vecdesc::line(point(0.9, 0), point(40000, -0.9));
    add(line);
    auto negative = vecdesc::line(point(-0.9, 5.9), point(-40000.5, -35000.1));
    add(negative);
    auto polygon = vecdesc::polygon(outline);
    add(polygon);
    auto text = vecdesc::text(far, point(-40000.7, 100.2), 12);
    add(text);
    auto rectangle = vecdesc::rectangle(point(39999.9, -0.5), point(-0.5, 0.5));
    add(rectangle);
    const Bytes first = saveOk("first.drw");

    drwtest::TestVector loaded;
    ASSERT_EQ(drwtest::callLoadVector(drwtest::tempPath("first.drw"), loaded.get()), 1);
    const std::string path = drwtest::tempPath("second.drw");
    ASSERT_EQ(drwtest::callSave(loaded.get(), path), 1);
    EXPECT_EQ(drwtest::readFile(path), first) << "saving the loaded drawing again";

    std::vector<LoadedLayer> layers;
    ASSERT_EQ(vecEnumLayers(loaded.get(), collectLayer, &layers), 1);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].objects.size(), 5u);
    VecLine back;
    back.header.size = sizeof back;
    ASSERT_EQ(vecGetObject(loaded.get(), &layers[0].objects[1], VEC_LINE, &back.header), 1);
    EXPECT_EQ(val(back.pointA.x), 0); // -0.9 truncated toward zero
    EXPECT_EQ(val(back.pointA.y), 5);
    EXPECT_EQ(val(back.pointB.x), -40000);
    EXPECT_EQ(val(back.pointB.y), -35000);
    vecFreeObject(VEC_LINE, &back.header);
    vecEmpty(loaded.get());
}

TEST_F(RoundTripTest, RandomDrawingsComeBackAsTheFormatKeepsThem) {
    for (int drawing = 0; drawing < 200; ++drawing) {
        SCOPED_TRACE(testing::Message() << "drawing " << drawing);
        const bool sameBytesAgain = drawing % 2 == 0;
        vecEmpty(vector.get());
        hasLayer = false;
        vector.get()->drawingWord = word();
        std::vector<uint32_t> attributes;
        std::vector<std::vector<Expected>> expected;
        const int layers = between(0, 4);
        for (int l = 0; l < layers; ++l) {
            attributes.push_back(word());
            attributes.push_back(word());
            addLayer(attributes[attributes.size() - 2], attributes.back());
            expected.emplace_back();
            const int objects = between(0, 8);
            for (int o = 0; o < objects; ++o)
                addAnyObject(expected.back(), sameBytesAgain);
        }
        const Bytes first = saveOk("first.drw");

        drwtest::TestVector loaded;
        ASSERT_EQ(drwtest::callLoadVector(drwtest::tempPath("first.drw"), loaded.get()), 1);
        EXPECT_EQ(loaded.get()->drawingWord, vector.get()->drawingWord);
        std::vector<LoadedLayer> loadedLayers;
        ASSERT_EQ(vecEnumLayers(loaded.get(), collectLayer, &loadedLayers), 1);
        ASSERT_EQ(loadedLayers.size(), static_cast<size_t>(layers));
        for (int l = 0; l < layers; ++l) {
            SCOPED_TRACE(testing::Message() << "layer " << l);
            LayerDescription description;
            std::memset(&description, 0, sizeof description);
            description.size = sizeof description;
            ASSERT_EQ(vecGetLayer(loaded.get(), &loadedLayers[l].handle, &description), 1);
            EXPECT_EQ(description.primaryAttribute, attributes[2 * l] & 0xFFFFu);
            EXPECT_EQ(description.secondaryAttribute, attributes[2 * l + 1] & 0xFFFFu);
            vecFreeLayer(&description);
            const std::vector<ObjectHandle>& objects = loadedLayers[l].objects;
            ASSERT_EQ(objects.size(), expected[l].size());
            for (size_t o = 0; o < objects.size(); ++o) {
                SCOPED_TRACE(testing::Message() << "object " << o);
                expectObject(loaded.get(), objects[o], expected[l][o]);
            }
        }

        if (sameBytesAgain) {
            int32_t status = 0;
            const std::string path = drwtest::tempPath("second.drw");
            status = drwtest::callSave(loaded.get(), path);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(drwtest::readFile(path), first) << "saving the loaded drawing again";
        }
        vecEmpty(loaded.get());
        if (HasFailure()) break;
    }
}

} // namespace
} // namespace savetest
