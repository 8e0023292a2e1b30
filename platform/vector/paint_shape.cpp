// Shapes: each kind of object as device paths, a fill (with its brush) and an outline (with its
// pen), in device pixels through the view. Arcs and ellipses become cubic Bezier segments
// within a tenth of a pixel of the curve. Filled figures use the even-odd rule. A polygon is
// filled whenever its brush fills; its `filled` field is carried for the file, not read here.
// A polydraw path fills only its closed figures and strokes all of them. A point is a dot as
// wide as its pen.

#include <cmath>
#include <numbers>

#include "paint_internal.h"

namespace vec::paint {

namespace {

constexpr double kCurveTolerance = 0.1; // device pixels
constexpr int kMaxArcSegments = 4096;

// Appends an elliptical arc about (cx, cy) in drawing units as cubic Bezier segments of at
// most 90 degrees; angles in degrees, counter-clockwise in the drawing. The first point is
// moved to, or joined by a line when `join` is set. False for non-finite input.
bool addArc(DevicePath& path, const View& view, double cx, double cy, double rx, double ry,
            double startDegrees, double sweepDegrees, bool join) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry) ||
        !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) {
        return false;
    }
    const double sweep = std::fmax(-360.0, std::fmin(360.0, sweepDegrees));
    const double start = std::fmod(startDegrees, 360.0);
    // A cubic segment of a quarter circle strays up to 2.7e-4 of the radius, and the error
    // falls with the sixth power of the angle: segments short enough to stay within a tenth
    // of a pixel on the device.
    const double radiusPixels = std::fmax(rx, ry) * view.scale;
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
    auto at = [&](double a) { return view.map(cx + rx * std::cos(a), cy + ry * std::sin(a)); };
    // Derivative scaled by k, mapped as a direction (the view flips y).
    auto handle = [&](double a, double sign) {
        const double s = view.scale * k * sign;
        return DevPoint{-rx * std::sin(a) * s, -ry * std::cos(a) * s};
    };
    DevPoint current = at(angle);
    if (join) {
        path.lineTo(current);
    } else {
        path.moveTo(current);
    }
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const DevPoint end = at(next);
        const DevPoint h0 = handle(angle, 1.0);
        const DevPoint h1 = handle(next, -1.0);
        path.curveTo({current.x + h0.x, current.y + h0.y}, {end.x + h1.x, end.y + h1.y}, end);
        current = end;
        angle = next;
    }
    return true;
}

void mapPoints(const View& view, const VecPoint* points, int32_t count,
               std::vector<DevPoint>& out) {
    out.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = view.map(points[i]);
}

void addPolyline(DevicePath& path, const std::vector<DevPoint>& points, bool close) {
    path.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    // A single point still shows as a dot under round caps.
    if (points.size() == 1) path.lineTo(points[0]);
    if (close) path.close();
}

// Point 0, then groups of three (control, control, end); left-over points by lines.
void addCubicChain(DevicePath& path, const std::vector<DevPoint>& p) {
    path.moveTo(p[0]);
    size_t i = 1;
    for (; i + 2 < p.size(); i += 3) {
        path.curveTo(p[i], p[i + 1], p[i + 2]);
    }
    for (; i < p.size(); ++i)
        path.lineTo(p[i]);
    if (p.size() == 1) path.lineTo(p[0]);
}

// Point 0, then pairs (control, end) as quadratic segments; a left-over point by a line.
void addQuadraticChain(DevicePath& path, const std::vector<DevPoint>& p, bool close) {
    path.moveTo(p[0]);
    DevPoint current = p[0];
    size_t i = 1;
    for (; i + 1 < p.size(); i += 2) {
        const DevPoint q = p[i];
        const DevPoint end = p[i + 1];
        const DevPoint c1{current.x + (q.x - current.x) * (2.0 / 3.0),
                          current.y + (q.y - current.y) * (2.0 / 3.0)};
        const DevPoint c2{end.x + (q.x - end.x) * (2.0 / 3.0), end.y + (q.y - end.y) * (2.0 / 3.0)};
        path.curveTo(c1, c2, end);
        current = end;
    }
    for (; i < p.size(); ++i)
        path.lineTo(p[i]);
    if (p.size() == 1) path.lineTo(p[0]);
    if (close) path.close();
}

// A uniform Catmull-Rom spline through every point, as cubic Bezier segments. An open spline
// repeats its end points as the outer neighbours; a closed one wraps around.
void addSpline(DevicePath& path, const std::vector<DevPoint>& p, bool close) {
    const size_t n = p.size();
    path.moveTo(p[0]);
    if (n == 1) {
        path.lineTo(p[0]);
        return;
    }
    auto point = [&](ptrdiff_t i) {
        const ptrdiff_t count = static_cast<ptrdiff_t>(n);
        if (close) return p[static_cast<size_t>(((i % count) + count) % count)];
        if (i < 0) return p[0];
        if (i >= count) return p[n - 1];
        return p[static_cast<size_t>(i)];
    };
    const size_t segments = close ? n : n - 1;
    for (size_t s = 0; s < segments; ++s) {
        const ptrdiff_t i = static_cast<ptrdiff_t>(s);
        const DevPoint p0 = point(i - 1);
        const DevPoint p1 = point(i);
        const DevPoint p2 = point(i + 1);
        const DevPoint p3 = point(i + 2);
        path.curveTo({p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0},
                     {p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0}, p2);
    }
    if (close) path.close();
}

// The figures of `in` that end with Close (each starts with its own MoveTo).
void closedFigures(const DevicePath& in, DevicePath& out) {
    out.clear();
    const std::vector<DevicePath::Op>& ops = in.ops();
    const std::vector<DevPoint>& points = in.points();
    size_t figureOp = 0;
    size_t figurePoint = 0;
    size_t k = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        switch (ops[i]) {
        case DevicePath::MoveTo:
            figureOp = i;
            figurePoint = k;
            ++k;
            break;
        case DevicePath::LineTo:
            ++k;
            break;
        case DevicePath::CurveTo:
            k += 3;
            break;
        case DevicePath::Close: {
            size_t q = figurePoint;
            for (size_t j = figureOp; j < i; ++j) {
                switch (ops[j]) {
                case DevicePath::MoveTo:
                    out.moveTo(points[q++]);
                    break;
                case DevicePath::LineTo:
                    out.lineTo(points[q++]);
                    break;
                case DevicePath::CurveTo:
                    out.curveTo(points[q], points[q + 1], points[q + 2]);
                    q += 3;
                    break;
                case DevicePath::Close:
                    break;
                }
            }
            out.close();
            figureOp = i + 1;
            figurePoint = k;
            break;
        }
        }
    }
}

// Polydraw points: 6 move to, 2 line to, 4 Bezier (three points: control, control, end), each
// with 1 added to close the figure after that point. A Bezier group cut short by the end of
// the points, and unknown types, are joined by lines.
void addPolyDraw(DevicePath& path, const std::vector<DevPoint>& p, const uint8_t* types) {
    const size_t n = p.size();
    DevPoint figureStart = p[0];
    bool afterClose = false;
    size_t i = 0;
    while (i < n) {
        const uint8_t type = types[i];
        const uint8_t base = static_cast<uint8_t>(type & ~VEC_PT_CLOSEFIGURE);
        bool close = (type & VEC_PT_CLOSEFIGURE) != 0;
        if (base == VEC_PT_MOVETO) {
            path.moveTo(p[i]);
            figureStart = p[i];
            afterClose = false;
            ++i;
            continue; // a figure of one point has nothing to close
        }
        if (path.empty()) {
            path.moveTo(p[i]);
            figureStart = p[i];
        } else if (afterClose) {
            // A figure going on after a close starts again where the closed one started.
            path.moveTo(figureStart);
        }
        afterClose = false;
        if (base == VEC_PT_BEZIERTO && i + 2 < n) {
            path.curveTo(p[i], p[i + 1], p[i + 2]);
            close = (types[i + 2] & VEC_PT_CLOSEFIGURE) != 0;
            i += 3;
        } else {
            path.lineTo(p[i]);
            ++i;
        }
        if (close) {
            path.close();
            afterClose = true;
        }
    }
}

bool validPoints(const VecPoint* points, int32_t count) {
    return points != nullptr && count > 0;
}

} // namespace

bool buildShape(const View& view, uint32_t kind, const VecAnyObject& d, ShapeBuffers& buffers,
                Shape& shape) {
    DevicePath& path = buffers.path;
    path.clear();
    std::vector<DevPoint>& mapped = buffers.mapped;
    shape = Shape{};
    // The usual shape: one path, filled when there is a brush, outlined with the pen.
    auto outline = [&](const VecPen& pen, const VecBrush* brush) {
        shape.stroke = &path;
        shape.pen = pen;
        if (brush != nullptr) {
            shape.fill = &path;
            shape.brush = *brush;
        }
        return true;
    };
    switch (kind) {
    case VEC_POINT: {
        const VecPen& pen = d.point.pen;
        if (pen.style == VEC_PEN_NULL) return false;
        const DevPoint centre = view.map(d.point.position);
        const double r = penPixels(view.scale, pen) / 2.0;
        const double k = 0.5522847498307936 * r;
        path.moveTo({centre.x + r, centre.y});
        path.curveTo({centre.x + r, centre.y + k}, {centre.x + k, centre.y + r},
                     {centre.x, centre.y + r});
        path.curveTo({centre.x - k, centre.y + r}, {centre.x - r, centre.y + k},
                     {centre.x - r, centre.y});
        path.curveTo({centre.x - r, centre.y - k}, {centre.x - k, centre.y - r},
                     {centre.x, centre.y - r});
        path.curveTo({centre.x + k, centre.y - r}, {centre.x + r, centre.y - k},
                     {centre.x + r, centre.y});
        path.close();
        shape.fill = &path;
        shape.brush.style = VEC_BRUSH_SOLID;
        shape.brush.color = pen.color;
        return true;
    }
    case VEC_LINE:
        path.moveTo(view.map(d.line.pointA));
        path.lineTo(view.map(d.line.pointB));
        return outline(d.line.pen, nullptr);
    case VEC_RECTANGLE: {
        const VecPoint& a = d.rectangle.pointA;
        const VecPoint& b = d.rectangle.pointB;
        path.moveTo(view.map(a.x, a.y));
        path.lineTo(view.map(b.x, a.y));
        path.lineTo(view.map(b.x, b.y));
        path.lineTo(view.map(a.x, b.y));
        path.close();
        return outline(d.rectangle.pen, &d.rectangle.brush);
    }
    case VEC_POLYLINE:
        if (!validPoints(d.polyline.points, d.polyline.pointCount)) return false;
        mapPoints(view, d.polyline.points, d.polyline.pointCount, mapped);
        addPolyline(path, mapped, false);
        return outline(d.polyline.pen, nullptr);
    case VEC_POLYGON:
        if (!validPoints(d.polygon.points, d.polygon.pointCount)) return false;
        mapPoints(view, d.polygon.points, d.polygon.pointCount, mapped);
        addPolyline(path, mapped, true);
        return outline(d.polygon.pen, &d.polygon.brush);
    case VEC_CURVE:
        if (!validPoints(d.curve.points, d.curve.pointCount)) return false;
        mapPoints(view, d.curve.points, d.curve.pointCount, mapped);
        addCubicChain(path, mapped);
        return outline(d.curve.pen, nullptr);
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        if (!validPoints(d.curveEx.points, d.curveEx.pointCount)) return false;
        mapPoints(view, d.curveEx.points, d.curveEx.pointCount, mapped);
        if (kind == VEC_QUADCURVE) {
            addQuadraticChain(path, mapped, d.curveEx.closed != 0);
        } else {
            addSpline(path, mapped, d.curveEx.closed != 0);
        }
        return outline(d.curveEx.pen, nullptr);
    case VEC_POLYDRAW: {
        if (!validPoints(d.polyDraw.points, d.polyDraw.pointCount)) return false;
        if (d.polyDraw.pointTypes == nullptr) return false;
        mapPoints(view, d.polyDraw.points, d.polyDraw.pointCount, mapped);
        addPolyDraw(path, mapped, d.polyDraw.pointTypes);
        // Only the closed figures are filled; every figure is outlined.
        DevicePath& fill = buffers.fillPath;
        fill.clear();
        if (d.polyDraw.brush.style != VEC_BRUSH_NULL) closedFigures(path, fill);
        outline(d.polyDraw.pen, fill.empty() ? nullptr : &d.polyDraw.brush);
        if (shape.fill != nullptr) shape.fill = &fill;
        return true;
    }
    case VEC_ELLIPSE:
        // Negative radii give the same ellipse.
        if (!addArc(path, view, d.ellipse.center.x, d.ellipse.center.y,
                    std::fabs(d.ellipse.radiusX), std::fabs(d.ellipse.radiusY), 0, 360, false)) {
            return false;
        }
        path.close();
        return outline(d.ellipse.pen, &d.ellipse.brush);
    case VEC_CIRCLE: {
        const double r = std::fabs(d.circle.radius);
        if (!addArc(path, view, d.circle.center.x, d.circle.center.y, r, r, 0, 360, false)) {
            return false;
        }
        path.close();
        return outline(d.circle.pen, &d.circle.brush);
    }
    case VEC_ARC: {
        const double r = std::fabs(d.arc.radius);
        if (!addArc(path, view, d.arc.center.x, d.arc.center.y, r, r, d.arc.startAngle,
                    d.arc.sweepAngle, false)) {
            return false;
        }
        return outline(d.arc.pen, nullptr);
    }
    case VEC_PIE:
    case VEC_CHORD: {
        const VecFilledArc& a = d.filledArc;
        const double r = std::fabs(a.radius);
        if (kind == VEC_PIE) path.moveTo(view.map(a.center));
        if (!addArc(path, view, a.center.x, a.center.y, r, r, a.startAngle, a.sweepAngle,
                    kind == VEC_PIE)) {
            return false;
        }
        path.close();
        return outline(a.pen, &a.brush);
    }
    default:
        return false; // text, raster objects and kinds the kernel does not define
    }
}

} // namespace vec::paint
