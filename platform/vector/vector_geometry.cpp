// Geometry of the vector kernel's objects, and the small point, pen and brush operations.

#include <cmath>
#include <cstring>

#include "vector_geometry.h"
#include "vector_store.h"

namespace vec {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Steps of each curve segment when a curve is turned into points.
constexpr int kCurveSteps = 16;

// A growing bounding box.
struct Box {
    Extents e{0, 0, 0, 0};
    bool any = false;

    void add(double x, double y) {
        if (x != x || y != y) return; // a NaN coordinate has no place in the bounds
        if (!any) {
            e = Extents{x, y, x, y};
            any = true;
            return;
        }
        // Plain comparisons: std::fmin and std::fmax are library calls, and this runs for
        // every point of every object.
        if (x < e.minX) e.minX = x;
        if (y < e.minY) e.minY = y;
        if (x > e.maxX) e.maxX = x;
        if (y > e.maxY) e.maxY = y;
    }
    void add(const VecPoint& p) { add(p.x, p.y); }
};

VecPoint pointAt(double x, double y, double z) {
    VecPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.flags = 0;
    return p;
}

double cubic(double p0, double p1, double p2, double p3, double t) {
    double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

VecPoint cubicAt(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2, const VecPoint& p3,
                 double t) {
    return pointAt(cubic(p0.x, p1.x, p2.x, p3.x, t), cubic(p0.y, p1.y, p2.y, p3.y, t),
                   cubic(p0.z, p1.z, p2.z, p3.z, t));
}

double quadratic(double p0, double p1, double p2, double t) {
    double u = 1 - t;
    return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

VecPoint quadraticAt(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2, double t) {
    return pointAt(quadratic(p0.x, p1.x, p2.x, t), quadratic(p0.y, p1.y, p2.y, t),
                   quadratic(p0.z, p1.z, p2.z, t));
}

// Uniform Catmull-Rom between p1 and p2.
double catmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

VecPoint catmullRomAt(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2,
                      const VecPoint& p3, double t) {
    return pointAt(catmullRom(p0.x, p1.x, p2.x, p3.x, t), catmullRom(p0.y, p1.y, p2.y, p3.y, t),
                   catmullRom(p0.z, p1.z, p2.z, p3.z, t));
}

// Walks the points a curve description (kinds 5, 18, 19) flattens to, calling emit(point)
// for each. Segment end points are the description's own points, unchanged.
template <class Emit>
void flattenCurve(uint32_t kind, const VecPoint* p, int32_t n, bool closed, Emit&& emit) {
    if (n <= 0) return;
    emit(p[0]);
    int32_t i = 1;
    if (kind == VEC_CURVE) {
        // Point 0, then (control, control, end) per segment; what is left over is joined by
        // straight lines.
        for (; n - i >= 3; i += 3) {
            for (int k = 1; k < kCurveSteps; ++k)
                emit(cubicAt(p[i - 1], p[i], p[i + 1], p[i + 2], double(k) / kCurveSteps));
            emit(p[i + 2]);
        }
        for (; i < n; ++i)
            emit(p[i]);
    } else if (kind == VEC_QUADCURVE) {
        for (; n - i >= 2; i += 2) {
            for (int k = 1; k < kCurveSteps; ++k)
                emit(quadraticAt(p[i - 1], p[i], p[i + 1], double(k) / kCurveSteps));
            emit(p[i + 1]);
        }
        for (; i < n; ++i)
            emit(p[i]);
        if (closed && n > 1) emit(p[0]);
    } else if (kind == VEC_SPLINE) {
        // Through every point; an open spline repeats its end points as outer neighbours, a
        // closed one wraps around and ends where it began.
        int64_t count = n;
        int64_t segments = closed && n > 1 ? count : count - 1;
        auto at = [&](int64_t j) -> const VecPoint& {
            if (closed) return p[((j % count) + count) % count];
            return p[j < 0 ? 0 : (j >= count ? count - 1 : j)];
        };
        for (int64_t s = 0; s < segments; ++s) {
            const VecPoint& end = at(s + 1);
            for (int k = 1; k < kCurveSteps; ++k)
                emit(catmullRomAt(at(s - 1), at(s), end, at(s + 2), double(k) / kCurveSteps));
            emit(end);
        }
    }
}

// Adds the extreme points of the cubic Bezier segment p0..p3 in one coordinate.
template <class Coordinate>
void addCubicExtremes(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2,
                      const VecPoint& p3, Coordinate coordinate, Box& box) {
    double a = coordinate(p1) - coordinate(p0);
    double b = coordinate(p2) - coordinate(p1);
    double c = coordinate(p3) - coordinate(p2);
    // The derivative is proportional to A t^2 + B t + C.
    double qa = a - 2 * b + c;
    double qb = 2 * (b - a);
    double qc = a;
    double roots[2];
    int count = 0;
    if (std::fabs(qa) < 1e-12 * (std::fabs(a) + std::fabs(b) + std::fabs(c))) {
        if (qb != 0) roots[count++] = -qc / qb;
    } else {
        double discriminant = qb * qb - 4 * qa * qc;
        if (discriminant >= 0) {
            double root = std::sqrt(discriminant);
            roots[count++] = (-qb + root) / (2 * qa);
            roots[count++] = (-qb - root) / (2 * qa);
        }
    }
    for (int r = 0; r < count; ++r)
        if (roots[r] > 0 && roots[r] < 1) box.add(cubicAt(p0, p1, p2, p3, roots[r]));
}

void addCubic(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2, const VecPoint& p3,
              Box& box) {
    box.add(p0);
    box.add(p3);
    addCubicExtremes(
        p0, p1, p2, p3, [](const VecPoint& p) { return p.x; }, box);
    addCubicExtremes(
        p0, p1, p2, p3, [](const VecPoint& p) { return p.y; }, box);
}

// A path's bounds: its points, with each Bezier segment (three points after the point
// before them) bounded by its curve.
void addPath(const VecPoint* p, const uint8_t* types, int32_t n, Box& box) {
    for (int32_t i = 0; i < n;) {
        int type = types[i] & ~VEC_PT_CLOSEFIGURE;
        if (type == VEC_PT_BEZIERTO && i > 0 && n - i >= 3) {
            addCubic(p[i - 1], p[i], p[i + 1], p[i + 2], box);
            i += 3;
        } else {
            box.add(p[i]);
            i += 1;
        }
    }
}

void addPoints(const VecPoint* p, int32_t n, Box& box) {
    for (int32_t i = 0; i < n; ++i)
        box.add(p[i]);
}

// The circular arc (cx + r cos a, cy + r sin a) for a from start through start + sweep: its
// end points and the points where it reaches its extremes.
void addArc(double cx, double cy, double r, double start, double sweep, Box& box) {
    if (!std::isfinite(start) || !std::isfinite(sweep) || std::fabs(sweep) >= 360) {
        box.add(cx - std::fabs(r), cy - std::fabs(r));
        box.add(cx + std::fabs(r), cy + std::fabs(r));
        return;
    }
    double s, c;
    sinCosDegrees(start, s, c);
    box.add(cx + r * c, cy + r * s);
    sinCosDegrees(start + sweep, s, c);
    box.add(cx + r * c, cy + r * s);
    double from = std::fmod(start, 360.0);
    double lo = std::fmin(from, from + sweep);
    double hi = std::fmax(from, from + sweep);
    for (double a = std::ceil(lo / 90) * 90; a <= hi; a += 90) {
        sinCosDegrees(a, s, c);
        box.add(cx + r * c, cy + r * s);
    }
}

size_t textLength(const char16_t* text) {
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != 0)
            ++length;
    return length;
}

// An estimate of the text's box: its height, and an average advance of 0.6 of the height
// per character, placed by its alignment and turned by the font's escapement about the
// anchor.
void addText(const VecText& text, Box& box) {
    double h = std::fabs(text.height);
    if (h == 0) h = std::fabs(static_cast<double>(text.font.lfHeight));
    double w = 0.6 * h * static_cast<double>(textLength(text.text));
    double left = 0;
    switch (text.alignment & 3u) {
    case VEC_ALIGN_RIGHT:
        left = -w;
        break;
    case VEC_ALIGN_CENTER:
        left = -w / 2;
        break;
    default:
        left = 0;
        break;
    }
    double bottom = -h;
    switch (text.alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        bottom = -0.2 * h;
        break;
    case VEC_ALIGN_BOTTOM:
        bottom = 0;
        break;
    default:
        bottom = -h;
        break;
    }
    double s, c;
    sinCosDegrees(text.font.lfEscapement / 10.0, s, c);
    const double xs[2] = {left, left + w};
    const double ys[2] = {bottom, bottom + h};
    for (double x : xs)
        for (double y : ys)
            box.add(text.anchor.x + x * c - y * s, text.anchor.y + x * s + y * c);
}

} // namespace

void sinCosDegrees(double degrees, double& sine, double& cosine) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    if (r == 0) {
        sine = 0, cosine = 1;
    } else if (r == 90) {
        sine = 1, cosine = 0;
    } else if (r == 180) {
        sine = 0, cosine = -1;
    } else if (r == 270) {
        sine = -1, cosine = 0;
    } else {
        double radians = r * (kPi / 180);
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
}

bool descriptionBounds(uint32_t kind, const VecObjectHeader* description, Extents& extents) {
    const auto* any = reinterpret_cast<const AnyDescription*>(description);
    Box box;
    switch (kind) {
    case VEC_POINT:
        box.add(any->point.position);
        break;
    case VEC_LINE:
        box.add(any->line.pointA);
        box.add(any->line.pointB);
        break;
    case VEC_RECTANGLE:
        box.add(any->rectangle.pointA);
        box.add(any->rectangle.pointB);
        break;
    case VEC_RASTER:
        box.add(any->raster.pointA);
        box.add(any->raster.pointB);
        break;
    case VEC_POLYLINE:
        addPoints(any->polyline.points, any->polyline.pointCount, box);
        break;
    case VEC_POLYGON:
        addPoints(any->polygon.points, any->polygon.pointCount, box);
        break;
    case VEC_POLYDRAW:
        addPath(any->polyDraw.points, any->polyDraw.pointTypes, any->polyDraw.pointCount, box);
        break;
    case VEC_CURVE:
        flattenCurve(kind, any->curve.points, any->curve.pointCount, false,
                     [&](const VecPoint& p) { box.add(p); });
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        flattenCurve(kind, any->curveEx.points, any->curveEx.pointCount, any->curveEx.closed != 0,
                     [&](const VecPoint& p) { box.add(p); });
        break;
    case VEC_ELLIPSE: {
        const VecEllipse& e = any->ellipse;
        box.add(e.center.x - std::fabs(e.radiusX), e.center.y - std::fabs(e.radiusY));
        box.add(e.center.x + std::fabs(e.radiusX), e.center.y + std::fabs(e.radiusY));
        break;
    }
    case VEC_CIRCLE: {
        const VecCircle& e = any->circle;
        box.add(e.center.x - std::fabs(e.radius), e.center.y - std::fabs(e.radius));
        box.add(e.center.x + std::fabs(e.radius), e.center.y + std::fabs(e.radius));
        break;
    }
    case VEC_ARC: {
        const VecArc& a = any->arc;
        addArc(a.center.x, a.center.y, a.radius, a.startAngle, a.sweepAngle, box);
        break;
    }
    case VEC_PIE:
    case VEC_CHORD: {
        const VecFilledArc& a = any->filledArc;
        addArc(a.center.x, a.center.y, a.radius, a.startAngle, a.sweepAngle, box);
        // A pie's straight edges meet at the centre; a chord's stay between the arc's ends.
        if (kind == VEC_PIE) box.add(a.center);
        break;
    }
    case VEC_TEXT:
        addText(any->text, box);
        break;
    default:
        return false;
    }
    if (!box.any) return false;
    extents = box.e;
    return true;
}

size_t arcSegments(double sweepDegrees) {
    double span = std::fabs(sweepDegrees);
    if (!(span <= 360)) span = 360; // beyond one turn (or not a number): one turn
    size_t segments = static_cast<size_t>(std::ceil(span / 90));
    return segments == 0 ? 1 : segments;
}

size_t arcBezierPoints(double cx, double cy, double rx, double ry, double startDegrees,
                       double sweepDegrees, VecPoint* out) {
    double sweep = sweepDegrees;
    if (!std::isfinite(sweep)) sweep = 360;
    if (sweep > 360) sweep = 360;
    if (sweep < -360) sweep = -360;
    if (!std::isfinite(startDegrees)) startDegrees = 0;
    size_t segments = arcSegments(sweep);
    double step = sweep / static_cast<double>(segments);
    // Control points lie along the tangents at distance k of the unit derivative.
    double k = 4.0 / 3.0 * std::tan(step * (kPi / 180) / 4);
    double s0, c0;
    sinCosDegrees(startDegrees, s0, c0);
    size_t n = 0;
    out[n++] = pointAt(cx + rx * c0, cy + ry * s0, 0);
    for (size_t i = 0; i < segments; ++i) {
        double s1, c1;
        sinCosDegrees(startDegrees + step * static_cast<double>(i + 1), s1, c1);
        out[n++] = pointAt(cx + rx * c0 - k * rx * s0, cy + ry * s0 + k * ry * c0, 0);
        out[n++] = pointAt(cx + rx * c1 + k * rx * s1, cy + ry * s1 - k * ry * c1, 0);
        out[n++] = pointAt(cx + rx * c1, cy + ry * s1, 0);
        s0 = s1;
        c0 = c1;
    }
    return n;
}

} // namespace vec

using namespace vec;

extern "C" {

DRW_VECTOR_API int32_t vecFreePoints(VecPointList* list) {
    if (list == nullptr) return kInvalid;
    releaseBlock(list->points);
    list->points = nullptr;
    list->count = 0;
    return kOk;
}

DRW_VECTOR_API void vecCopyPoint(VecPoint* destination, const VecPoint* source) {
    if (destination == nullptr || source == nullptr || destination == source) return;
    std::memcpy(destination, source, sizeof *destination);
}

DRW_VECTOR_API double vecPointAngle(const VecPoint* centre, const VecPoint* point) {
    if (centre == nullptr || point == nullptr) return 0;
    return std::atan2(point->y - centre->y, point->x - centre->x) * (180 / kPi);
}

DRW_VECTOR_API int32_t vecGetPenInfo(const VecPen* pen, VecPenInfo* info) {
    if (pen == nullptr || info == nullptr) return kInvalid;
    info->style = pen->style;
    info->width = pen->width;
    info->reserved0 = 0;
    info->color = pen->color;
    info->reserved1 = 0;
    return kOk;
}

DRW_VECTOR_API int32_t vecGetBrushInfo(const VecBrush* brush, VecBrushInfo* info) {
    if (brush == nullptr || info == nullptr) return kInvalid;
    info->style = brush->style;
    info->color = brush->color;
    info->hatch = brush->hatch;
    return kOk;
}

// A curve (kinds 5, 18, 19) as points: each curve segment in 16 steps, its end points
// exactly the description's. The list's points are the kernel's until vecFreePoints; a curve
// without points gives an empty list.
DRW_VECTOR_API int32_t vecObjectToPoints(const VecObjectHeader* description, VecPointList* list) {
    if (description == nullptr || list == nullptr) return kInvalid;
    uint32_t kind = description->objectKind;
    if (kind != VEC_CURVE && kind != VEC_QUADCURVE && kind != VEC_SPLINE) return kInvalid;
    if (checkDescription(kind, description) != kOk) return kInvalid;
    AnyDescription copy;
    std::memcpy(&copy, description, descriptionSize(kind));
    const VecPoint* points = kind == VEC_CURVE ? copy.curve.points : copy.curveEx.points;
    int32_t count = kind == VEC_CURVE ? copy.curve.pointCount : copy.curveEx.pointCount;
    bool closed = kind != VEC_CURVE && copy.curveEx.closed != 0;
    size_t total = 0;
    flattenCurve(kind, points, count, closed, [&](const VecPoint&) { ++total; });
    if (total > static_cast<size_t>(INT32_MAX)) return kInvalid;
    return guarded([&] {
        VecPoint* out = allocateArray<VecPoint>(total);
        size_t n = 0;
        flattenCurve(kind, points, count, closed, [&](const VecPoint& p) { out[n++] = p; });
        list->count = static_cast<int32_t>(n);
        list->points = out;
        return kOk;
    });
}

} // extern "C"
