// Shapes: each kind of object as an outline in drawing units with its pen and fill. Arcs and
// ellipses become cubic Bezier segments within a tenth of a device pixel of the curve at the
// scale. A polygon is filled whenever its brush fills (its `filled` field is carried for the
// file, not read here). A polydraw path fills only its closed figures and strokes all of them.
#include <cmath>
#include <numbers>

#include "geometry.h"

namespace geo {

void Outline::clear() {
    ops_.clear();
    points_.clear();
    exact_.clear();
}

void Outline::move(Point p, bool exact) {
    ops_.push_back(Move);
    points_.push_back(p);
    exact_.push_back(exact);
}

void Outline::line(Point p, bool exact) {
    ops_.push_back(ops_.empty() ? Move : Line);
    points_.push_back(p);
    exact_.push_back(exact);
}

void Outline::cubic(Point c1, Point c2, Point p, bool exactControls, bool exactEnd) {
    if (ops_.empty()) move(c1, exactControls);
    ops_.push_back(Cubic);
    points_.insert(points_.end(), {c1, c2, p});
    exact_.insert(exact_.end(), {exactControls, exactControls, exactEnd});
}

void Outline::close() {
    if (!ops_.empty() && ops_.back() != Close) ops_.push_back(Close);
}

Box Outline::bounds() const {
    Box box;
    for (const Point& p : points_)
        box.add(p.x, p.y);
    return box;
}

namespace {

constexpr double kCurveTolerance = 0.1; // device pixels
constexpr int kMaxArcSegments = 4096;

Point at(const VecPoint& p) {
    return {p.x, p.y};
}

bool finite(double a, double b = 0, double c = 0, double d = 0) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

bool finitePoints(const VecPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!finite(points[i].x, points[i].y)) return false;
    return true;
}

// An elliptical arc about (cx, cy) as cubic Bezier segments of at most 90 degrees, short enough
// to stay within a tenth of a pixel at `scale`; angles in degrees, counter-clockwise. The first
// point is moved to, or joined by a line when `join` is set. False for non-finite input.
bool addArc(Outline& out, double scale, double cx, double cy, double rx, double ry,
            double startDegrees, double sweepDegrees, bool join) {
    if (!finite(cx, cy, rx, ry) || !finite(startDegrees, sweepDegrees)) return false;
    const double sweep = std::fmax(-360.0, std::fmin(360.0, sweepDegrees));
    const double start = std::fmod(startDegrees, 360.0);
    // A cubic segment of a quarter circle strays up to 2.7e-4 of the radius, and the error
    // falls with the sixth power of the angle.
    const double radiusPixels = std::fmax(rx, ry) * scale;
    double maxStep = 90.0;
    if (radiusPixels * 2.7e-4 > kCurveTolerance) {
        maxStep = 90.0 * std::pow(kCurveTolerance / (radiusPixels * 2.7e-4), 1.0 / 6.0);
    }
    const double wanted = std::ceil(std::fabs(sweep) / maxStep);
    const int segments =
        wanted > 1 ? (wanted < kMaxArcSegments ? static_cast<int>(wanted) : kMaxArcSegments) : 1;
    const double step = sweep / segments * (std::numbers::pi / 180.0);
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    double angle = start * (std::numbers::pi / 180.0);
    auto on = [&](double a) { return Point{cx + rx * std::cos(a), cy + ry * std::sin(a)}; };
    Point current = on(angle);
    if (join) {
        out.line(current, false);
    } else {
        out.move(current, false);
    }
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const Point end = on(next);
        const Point c1{current.x - rx * std::sin(angle) * k, current.y + ry * std::cos(angle) * k};
        const Point c2{end.x + rx * std::sin(next) * k, end.y - ry * std::cos(next) * k};
        out.cubic(c1, c2, end, false, false);
        current = end;
        angle = next;
    }
    return true;
}

void polyline(Outline& out, const VecPoint* p, int32_t n, bool close) {
    out.move(at(p[0]));
    for (int32_t i = 1; i < n; ++i)
        out.line(at(p[i]));
    if (n == 1) out.line(at(p[0])); // a single point still shows as a dot under round caps
    if (close) out.close();
}

// Point 0, then groups of three (control, control, end); left-over points by lines.
void cubicChain(Outline& out, const VecPoint* p, int32_t n) {
    out.move(at(p[0]));
    int32_t i = 1;
    for (; i + 2 < n; i += 3)
        out.cubic(at(p[i]), at(p[i + 1]), at(p[i + 2]));
    for (; i < n; ++i)
        out.line(at(p[i]));
    if (n == 1) out.line(at(p[0]));
}

// Point 0, then pairs (control, end), each quadratic segment raised to the cubic it equals; a
// left-over point by a line.
void quadraticChain(Outline& out, const VecPoint* p, int32_t n, bool close) {
    out.move(at(p[0]));
    Point current = at(p[0]);
    int32_t i = 1;
    for (; i + 1 < n; i += 2) {
        const Point q = at(p[i]);
        const Point end = at(p[i + 1]);
        const Point c1{current.x + (q.x - current.x) * (2.0 / 3.0),
                       current.y + (q.y - current.y) * (2.0 / 3.0)};
        const Point c2{end.x + (q.x - end.x) * (2.0 / 3.0), end.y + (q.y - end.y) * (2.0 / 3.0)};
        out.cubic(c1, c2, end, false);
        current = end;
    }
    for (; i < n; ++i)
        out.line(at(p[i]));
    if (n == 1) out.line(at(p[0]));
    if (close) out.close();
}

// A uniform Catmull-Rom spline through every point, as cubic Bezier segments. An open spline
// repeats its end points as the outer neighbours; a closed one wraps around.
void spline(Outline& out, const VecPoint* p, int32_t n, bool close) {
    out.move(at(p[0]));
    if (n == 1) {
        out.line(at(p[0]));
        return;
    }
    auto point = [&](int64_t i) {
        if (close) return at(p[((i % n) + n) % n]);
        if (i < 0) return at(p[0]);
        if (i >= n) return at(p[n - 1]);
        return at(p[i]);
    };
    const int64_t segments = close ? n : n - 1;
    for (int64_t s = 0; s < segments; ++s) {
        const Point p0 = point(s - 1);
        const Point p1 = point(s);
        const Point p2 = point(s + 1);
        const Point p3 = point(s + 2);
        out.cubic({p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0},
                  {p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0}, p2, false);
    }
    if (close) out.close();
}

// Polydraw points: move to, line to, Bezier (control, control, end), each with the close flag
// closing the figure after it. A Bezier group cut short by the end of the points, and unknown
// types, are joined by lines; a figure going on after a close starts again where the closed one
// started.
void polyDraw(Outline& out, const VecPoint* p, int32_t n, const uint8_t* types) {
    Point figureStart = at(p[0]);
    bool afterClose = false;
    int32_t i = 0;
    while (i < n) {
        const uint8_t type = types[i];
        const uint8_t base = static_cast<uint8_t>(type & ~VEC_PT_CLOSEFIGURE);
        bool close = (type & VEC_PT_CLOSEFIGURE) != 0;
        if (base == VEC_PT_MOVETO) {
            out.move(at(p[i]));
            figureStart = at(p[i]);
            afterClose = false;
            ++i;
            continue; // a figure of one point has nothing to close
        }
        if (out.empty()) {
            out.move(at(p[i]));
            figureStart = at(p[i]);
        } else if (afterClose) {
            out.move(figureStart);
        }
        afterClose = false;
        if (base == VEC_PT_BEZIERTO && i + 2 < n) {
            out.cubic(at(p[i]), at(p[i + 1]), at(p[i + 2]));
            close = (types[i + 2] & VEC_PT_CLOSEFIGURE) != 0;
            i += 3;
        } else {
            out.line(at(p[i]));
            ++i;
        }
        if (close) {
            out.close();
            afterClose = true;
        }
    }
}

// The figures of `in` that end with Close.
void closedFigures(const Outline& in, Outline& out) {
    out.clear();
    const auto& ops = in.ops();
    const auto& points = in.points();
    const auto& exact = in.exact();
    size_t figureOp = 0;
    size_t figurePoint = 0;
    size_t k = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == Outline::Move) {
            figureOp = i;
            figurePoint = k;
        }
        k += static_cast<size_t>(opPoints(ops[i]));
        if (ops[i] != Outline::Close) continue;
        size_t q = figurePoint;
        for (size_t j = figureOp; j < i; ++j) {
            if (ops[j] == Outline::Cubic) {
                out.cubic(points[q], points[q + 1], points[q + 2], exact[q] != 0,
                          exact[q + 2] != 0);
                q += 3;
            } else {
                (ops[j] == Outline::Move ? out.move(points[q], exact[q] != 0)
                                         : out.line(points[q], exact[q] != 0));
                ++q;
            }
        }
        out.close();
        figureOp = i + 1;
        figurePoint = k;
    }
}

void stroked(Shape& shape, const VecPen& pen, const VecBrush* brush, double scale) {
    shape.pen = resolvePen(pen, scale);
    if (brush != nullptr) shape.fill = resolveBrush(*brush);
}

bool pointShape(const VecPoint& c, const VecPen& pen, double scale, Shape& shape) {
    if (pen.style == VEC_PEN_NULL || !finite(c.x, c.y)) return false;
    const double r = penPixels(scale, pen) / 2.0 / scale;
    if (!addArc(shape.outline, scale, c.x, c.y, r, r, 0, 360, false)) return false;
    shape.outline.close();
    shape.fill.kind = Fill::Solid;
    shape.fill.color = pen.color & 0xFFFFFFu;
    return true;
}

bool curveShape(uint32_t kind, const VecAnyObject& d, double scale, Shape& shape) {
    const VecPoint* points = kind == VEC_CURVE ? d.curve.points : d.curveEx.points;
    const int32_t count = kind == VEC_CURVE ? d.curve.pointCount : d.curveEx.pointCount;
    if (!finitePoints(points, count)) return false;
    if (kind == VEC_CURVE) {
        cubicChain(shape.outline, points, count);
    } else if (kind == VEC_QUADCURVE) {
        quadraticChain(shape.outline, points, count, d.curveEx.closed != 0);
    } else {
        spline(shape.outline, points, count, d.curveEx.closed != 0);
    }
    stroked(shape, kind == VEC_CURVE ? d.curve.pen : d.curveEx.pen, nullptr, scale);
    return true;
}

bool polyDrawShape(const VecPolyDraw& p, double scale, Shape& shape) {
    if (!finitePoints(p.points, p.pointCount) || p.pointTypes == nullptr) return false;
    polyDraw(shape.outline, p.points, p.pointCount, p.pointTypes);
    stroked(shape, p.pen, nullptr, scale);
    if (p.brush.style == VEC_BRUSH_NULL) return true;
    closedFigures(shape.outline, shape.fillOutline);
    if (shape.fillOutline.empty()) return true;
    shape.fill = resolveBrush(p.brush);
    shape.fillClosedOnly = shape.fillOutline.ops().size() != shape.outline.ops().size();
    return true;
}

bool arcShape(uint32_t kind, const VecAnyObject& d, double scale, Shape& shape) {
    Outline& out = shape.outline;
    switch (kind) {
    case VEC_ELLIPSE: // negative radii give the same ellipse
        if (!addArc(out, scale, d.ellipse.center.x, d.ellipse.center.y,
                    std::fabs(d.ellipse.radiusX), std::fabs(d.ellipse.radiusY), 0, 360, false))
            return false;
        out.close();
        stroked(shape, d.ellipse.pen, &d.ellipse.brush, scale);
        return true;
    case VEC_CIRCLE: {
        const double r = std::fabs(d.circle.radius);
        if (!addArc(out, scale, d.circle.center.x, d.circle.center.y, r, r, 0, 360, false))
            return false;
        out.close();
        stroked(shape, d.circle.pen, &d.circle.brush, scale);
        return true;
    }
    case VEC_ARC: {
        const double r = std::fabs(d.arc.radius);
        if (!addArc(out, scale, d.arc.center.x, d.arc.center.y, r, r, d.arc.startAngle,
                    d.arc.sweepAngle, false))
            return false;
        stroked(shape, d.arc.pen, nullptr, scale);
        return true;
    }
    default: { // pie, chord
        const VecFilledArc& a = d.filledArc;
        const double r = std::fabs(a.radius);
        if (!finite(a.center.x, a.center.y)) return false;
        if (kind == VEC_PIE) out.move(at(a.center));
        if (!addArc(out, scale, a.center.x, a.center.y, r, r, a.startAngle, a.sweepAngle,
                    kind == VEC_PIE))
            return false;
        out.close();
        stroked(shape, a.pen, &a.brush, scale);
        return true;
    }
    }
}

} // namespace

bool buildShape(uint32_t kind, const VecAnyObject& d, double scale, Shape& shape) {
    shape.outline.clear();
    shape.fillOutline.clear();
    shape.fillClosedOnly = false;
    shape.pen = Pen{};
    shape.fill = Fill{};
    Outline& out = shape.outline;
    switch (kind) {
    case VEC_POINT:
        return pointShape(d.point.position, d.point.pen, scale, shape);
    case VEC_LINE: {
        const VecPoint& a = d.line.pointA;
        const VecPoint& b = d.line.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return false;
        out.move(at(a));
        out.line(at(b));
        stroked(shape, d.line.pen, nullptr, scale);
        return true;
    }
    case VEC_RECTANGLE: {
        // Whatever order the corners are given in, from the top-left corner clockwise on the
        // page, as SVG's <rect> goes: the dashes of every output start there.
        const VecPoint& a = d.rectangle.pointA;
        const VecPoint& b = d.rectangle.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return false;
        const double left = std::fmin(a.x, b.x);
        const double right = std::fmax(a.x, b.x);
        const double bottom = std::fmin(a.y, b.y);
        const double top = std::fmax(a.y, b.y);
        out.move({left, top});
        out.line({right, top});
        out.line({right, bottom});
        out.line({left, bottom});
        out.close();
        stroked(shape, d.rectangle.pen, &d.rectangle.brush, scale);
        return true;
    }
    case VEC_POLYLINE:
    case VEC_POLYGON: {
        const bool polygon = kind == VEC_POLYGON;
        const VecPoint* p = polygon ? d.polygon.points : d.polyline.points;
        const int32_t n = polygon ? d.polygon.pointCount : d.polyline.pointCount;
        if (!finitePoints(p, n)) return false;
        polyline(out, p, n, polygon);
        stroked(shape, polygon ? d.polygon.pen : d.polyline.pen,
                polygon ? &d.polygon.brush : nullptr, scale);
        return true;
    }
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return curveShape(kind, d, scale, shape);
    case VEC_POLYDRAW:
        return polyDrawShape(d.polyDraw, scale, shape);
    case VEC_ELLIPSE:
    case VEC_CIRCLE:
    case VEC_ARC:
    case VEC_PIE:
    case VEC_CHORD:
        return arcShape(kind, d, scale, shape);
    default:
        return false; // text, raster objects and kinds the kernel does not define
    }
}

// Index of the source sample for the device pixel centre `centre` of the span start..end.
int32_t sampleIndex(double centre, double start, double end, int32_t count) {
    const double u = (centre - start) / (end - start) * count;
    if (!(u > 0)) return 0;
    if (u >= count) return count - 1;
    return static_cast<int32_t>(u);
}

// The bytes of the image's row `row` (0 at the top), whatever the storage order.
const uint8_t* storageRow(const BitmapHandle& bitmap, int32_t row) {
    const int32_t stored = bitmap.rowOrder == KRN_ROWS_TOP_DOWN ? row : bitmap.height - 1 - row;
    return bitmap.pixels + static_cast<size_t>(stored) * static_cast<size_t>(bitmap.bytesPerRow);
}

bool drawableBitmap(const BitmapHandle& bitmap) {
    if (bitmap.bitsPerPixel != 24 || bitmap.width <= 0 || bitmap.height <= 0) return false;
    if (bitmap.pixels == nullptr || bitmap.bytesPerRow <= 0) return false;
    if (static_cast<uint64_t>(bitmap.bytesPerRow) < static_cast<uint64_t>(bitmap.width) * 3u) {
        return false;
    }
    return static_cast<uint64_t>(bitmap.bytesPerRow) * static_cast<uint64_t>(bitmap.height) <=
           bitmap.sizeInBytes;
}

Box inkBounds(const Shape& shape, double scale) {
    Box box = shape.outline.bounds();
    if (!shape.pen.visible || !(scale > 0)) return box;
    return box.grown(shape.pen.reach() / scale);
}

} // namespace geo
