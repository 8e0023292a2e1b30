// Shapes: every kind of object as device paths.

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
bool addArc(Painter& painter, double cx, double cy, double rx, double ry, double startDegrees,
            double sweepDegrees, bool join) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry) ||
        !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) {
        return false;
    }
    const double sweep = std::fmax(-360.0, std::fmin(360.0, sweepDegrees));
    const double start = std::fmod(startDegrees, 360.0);
    // A cubic segment of a quarter circle strays up to 2.7e-4 of the radius, and the error
    // falls with the sixth power of the angle: segments short enough to stay within a tenth
    // of a pixel on the device.
    const double radiusPixels = std::fmax(rx, ry) * painter.view.scale;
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
    auto at = [&](double a) {
        return painter.view.map(cx + rx * std::cos(a), cy + ry * std::sin(a));
    };
    // Derivative scaled by k, mapped as a direction (the view flips y).
    auto handle = [&](double a, double sign) {
        const double s = painter.view.scale * k * sign;
        return DevPoint{-rx * std::sin(a) * s, -ry * std::cos(a) * s};
    };
    DevPoint current = at(angle);
    if (join) {
        painter.path.lineTo(current);
    } else {
        painter.path.moveTo(current);
    }
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const DevPoint end = at(next);
        const DevPoint h0 = handle(angle, 1.0);
        const DevPoint h1 = handle(next, -1.0);
        painter.path.curveTo({current.x + h0.x, current.y + h0.y}, {end.x + h1.x, end.y + h1.y},
                             end);
        current = end;
        angle = next;
    }
    return true;
}

void mapPoints(const Painter& painter, const VecPoint* points, int32_t count,
               std::vector<DevPoint>& out) {
    out.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = painter.view.map(points[i]);
}

void addPolyline(Painter& painter, const std::vector<DevPoint>& points, bool close) {
    painter.path.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        painter.path.lineTo(points[i]);
    // A single point still shows as a dot under round caps.
    if (points.size() == 1) painter.path.lineTo(points[0]);
    if (close) painter.path.close();
}

// Point 0, then groups of three (control, control, end); left-over points by lines.
void addCubicChain(Painter& painter, const std::vector<DevPoint>& p) {
    painter.path.moveTo(p[0]);
    size_t i = 1;
    for (; i + 2 < p.size(); i += 3) {
        painter.path.curveTo(p[i], p[i + 1], p[i + 2]);
    }
    for (; i < p.size(); ++i)
        painter.path.lineTo(p[i]);
    if (p.size() == 1) painter.path.lineTo(p[0]);
}

// Point 0, then pairs (control, end) as quadratic segments; a left-over point by a line.
void addQuadraticChain(Painter& painter, const std::vector<DevPoint>& p, bool close) {
    painter.path.moveTo(p[0]);
    DevPoint current = p[0];
    size_t i = 1;
    for (; i + 1 < p.size(); i += 2) {
        const DevPoint q = p[i];
        const DevPoint end = p[i + 1];
        const DevPoint c1{current.x + (q.x - current.x) * (2.0 / 3.0),
                          current.y + (q.y - current.y) * (2.0 / 3.0)};
        const DevPoint c2{end.x + (q.x - end.x) * (2.0 / 3.0), end.y + (q.y - end.y) * (2.0 / 3.0)};
        painter.path.curveTo(c1, c2, end);
        current = end;
    }
    for (; i < p.size(); ++i)
        painter.path.lineTo(p[i]);
    if (p.size() == 1) painter.path.lineTo(p[0]);
    if (close) painter.path.close();
}

// A uniform Catmull-Rom spline through every point, as cubic Bezier segments. An open spline
// repeats its end points as the outer neighbours; a closed one wraps around.
void addSpline(Painter& painter, const std::vector<DevPoint>& p, bool close) {
    const size_t n = p.size();
    painter.path.moveTo(p[0]);
    if (n == 1) {
        painter.path.lineTo(p[0]);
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
        painter.path.curveTo({p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0},
                             {p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0}, p2);
    }
    if (close) painter.path.close();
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
void addPolyDraw(Painter& painter, const std::vector<DevPoint>& p, const uint8_t* types) {
    const size_t n = p.size();
    DevPoint figureStart = p[0];
    bool afterClose = false;
    size_t i = 0;
    while (i < n) {
        const uint8_t type = types[i];
        const uint8_t base = static_cast<uint8_t>(type & ~VEC_PT_CLOSEFIGURE);
        bool close = (type & VEC_PT_CLOSEFIGURE) != 0;
        if (base == VEC_PT_MOVETO) {
            painter.path.moveTo(p[i]);
            figureStart = p[i];
            afterClose = false;
            ++i;
            continue; // a figure of one point has nothing to close
        }
        if (painter.path.empty()) {
            painter.path.moveTo(p[i]);
            figureStart = p[i];
        } else if (afterClose) {
            // A figure going on after a close starts again where the closed one started.
            painter.path.moveTo(figureStart);
        }
        afterClose = false;
        if (base == VEC_PT_BEZIERTO && i + 2 < n) {
            painter.path.curveTo(p[i], p[i + 1], p[i + 2]);
            close = (types[i + 2] & VEC_PT_CLOSEFIGURE) != 0;
            i += 3;
        } else {
            painter.path.lineTo(p[i]);
            ++i;
        }
        if (close) {
            painter.path.close();
            afterClose = true;
        }
    }
}

bool validPoints(const VecPoint* points, int32_t count) {
    return points != nullptr && count > 0;
}

} // namespace

void paintObject(Painter& painter, uint32_t kind, const VecAnyObject& d) {
    DevicePath& path = painter.path;
    path.clear();
    std::vector<DevPoint>& mapped = painter.mapped;
    switch (kind) {
    case VEC_POINT: {
        const VecPen& pen = d.point.pen;
        if (pen.style == VEC_PEN_NULL) return;
        const DevPoint centre = painter.view.map(d.point.position);
        const double r = penPixels(painter, pen) / 2.0;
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
        VecBrush dot{};
        dot.style = VEC_BRUSH_SOLID;
        dot.color = pen.color;
        drawPaths(painter, &path, nullptr, nullptr, &dot);
        return;
    }
    case VEC_LINE:
        path.moveTo(painter.view.map(d.line.pointA));
        path.lineTo(painter.view.map(d.line.pointB));
        drawShape(painter, d.line.pen, nullptr);
        return;
    case VEC_RECTANGLE: {
        const VecPoint& a = d.rectangle.pointA;
        const VecPoint& b = d.rectangle.pointB;
        path.moveTo(painter.view.map(a.x, a.y));
        path.lineTo(painter.view.map(b.x, a.y));
        path.lineTo(painter.view.map(b.x, b.y));
        path.lineTo(painter.view.map(a.x, b.y));
        path.close();
        drawShape(painter, d.rectangle.pen, &d.rectangle.brush);
        return;
    }
    case VEC_POLYLINE:
        if (!validPoints(d.polyline.points, d.polyline.pointCount)) return;
        mapPoints(painter, d.polyline.points, d.polyline.pointCount, mapped);
        addPolyline(painter, mapped, false);
        drawShape(painter, d.polyline.pen, nullptr);
        return;
    case VEC_POLYGON:
        if (!validPoints(d.polygon.points, d.polygon.pointCount)) return;
        mapPoints(painter, d.polygon.points, d.polygon.pointCount, mapped);
        addPolyline(painter, mapped, true);
        drawShape(painter, d.polygon.pen, &d.polygon.brush);
        return;
    case VEC_CURVE:
        if (!validPoints(d.curve.points, d.curve.pointCount)) return;
        mapPoints(painter, d.curve.points, d.curve.pointCount, mapped);
        addCubicChain(painter, mapped);
        drawShape(painter, d.curve.pen, nullptr);
        return;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        if (!validPoints(d.curveEx.points, d.curveEx.pointCount)) return;
        mapPoints(painter, d.curveEx.points, d.curveEx.pointCount, mapped);
        if (kind == VEC_QUADCURVE) {
            addQuadraticChain(painter, mapped, d.curveEx.closed != 0);
        } else {
            addSpline(painter, mapped, d.curveEx.closed != 0);
        }
        drawShape(painter, d.curveEx.pen, nullptr);
        return;
    case VEC_POLYDRAW: {
        if (!validPoints(d.polyDraw.points, d.polyDraw.pointCount)) return;
        if (d.polyDraw.pointTypes == nullptr) return;
        mapPoints(painter, d.polyDraw.points, d.polyDraw.pointCount, mapped);
        addPolyDraw(painter, mapped, d.polyDraw.pointTypes);
        DevicePath& fill = painter.fillPath;
        fill.clear();
        if (brushFills(d.polyDraw.brush)) closedFigures(path, fill);
        drawPaths(painter, fill.empty() ? nullptr : &fill, &path, &d.polyDraw.pen,
                  &d.polyDraw.brush);
        return;
    }
    case VEC_ELLIPSE:
        // Negative radii give the same ellipse.
        if (!addArc(painter, d.ellipse.center.x, d.ellipse.center.y, std::fabs(d.ellipse.radiusX),
                    std::fabs(d.ellipse.radiusY), 0, 360, false)) {
            return;
        }
        path.close();
        drawShape(painter, d.ellipse.pen, &d.ellipse.brush);
        return;
    case VEC_CIRCLE: {
        const double r = std::fabs(d.circle.radius);
        if (!addArc(painter, d.circle.center.x, d.circle.center.y, r, r, 0, 360, false)) return;
        path.close();
        drawShape(painter, d.circle.pen, &d.circle.brush);
        return;
    }
    case VEC_ARC: {
        const double r = std::fabs(d.arc.radius);
        if (!addArc(painter, d.arc.center.x, d.arc.center.y, r, r, d.arc.startAngle,
                    d.arc.sweepAngle, false)) {
            return;
        }
        drawShape(painter, d.arc.pen, nullptr);
        return;
    }
    case VEC_PIE:
    case VEC_CHORD: {
        const VecFilledArc& a = d.filledArc;
        const double r = std::fabs(a.radius);
        if (kind == VEC_PIE) path.moveTo(painter.view.map(a.center));
        if (!addArc(painter, a.center.x, a.center.y, r, r, a.startAngle, a.sweepAngle,
                    kind == VEC_PIE)) {
            return;
        }
        path.close();
        drawShape(painter, a.pen, &a.brush);
        return;
    }
    case VEC_TEXT:
        paintText(painter, d.text);
        return;
    case VEC_RASTER:
        paintRaster(painter, d.raster);
        return;
    default:
        return;
    }
}

} // namespace vec::paint
