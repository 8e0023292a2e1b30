// vecPaint: paints every layer and object of a drawing, in order, into a drawing context.
//
// Objects are copied out through the public operations (vecEnumLayers, vecEnumObjects,
// vecGetObject, vecFreeObject) and turned into device paths. On an image surface (every
// bitmap context) fills and strokes are painted straight into its pixels (paint_scan.cpp);
// on other surfaces, and for text and raster objects, through cairo. Painting is clipped to
// the viewport. How things look:
//  - pens: solid (round caps and joins), dash, dot, dash-dot, dash-dot-dot (straight ends,
//    the pattern growing with the pen), none. The width is in drawing units, never under a
//    pixel.
//  - brushes: solid, none, hatched with one-pixel lines 8 device pixels apart in the brush
//    colour over a transparent background. Unknown brush styles and hatch patterns fill solid.
//  - filled figures use the even-odd rule. A polygon is filled whenever its brush fills; its
//    `filled` field is carried for the file, not read here. A polydraw path fills only its
//    closed figures and strokes all of them.
//  - a point is a dot as wide as its pen; text and raster objects: paint_text.cpp and
//    paint_raster.cpp. Kinds the kernel does not define are skipped.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "paint_internal.h"
#include "raster_cairo.h"
#include "vector_internal.h"

namespace vec::paint {

namespace {

constexpr double kFitMargin = 0.02; // of the viewport, each side
constexpr double kMaxPenPixels = 65536.0;
constexpr int32_t kMaxSurfaceSide = 1 << 21; // keeps the clipping guard within cairo's range
constexpr int kHatchSpacing = 8;
constexpr double kCurveTolerance = 0.1; // device pixels
constexpr int kMaxArcSegments = 4096;

// Room for the description of any kind the painter copies out.
using ObjectBuffer = VecAnyObject;

// ---- pens and brushes ----

double penPixels(const Painter& painter, const VecPen& pen) {
    const double width = pen.width > 0 ? static_cast<double>(pen.width) * painter.view.scale : 0;
    if (!(width >= 1.0)) return 1.0; // also NaN
    return width < kMaxPenPixels ? width : kMaxPenPixels;
}

// The pen's dash pattern in device pixels, growing with pens wider than 3 pixels; 0 entries
// for a solid pen.
int dashPattern(uint32_t style, double widthPixels, double (&dashes)[6]) {
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    const double* pattern = nullptr;
    int count = 0;
    switch (style) {
    case VEC_PEN_DASH:
        pattern = kDash;
        count = 2;
        break;
    case VEC_PEN_DOT:
        pattern = kDot;
        count = 2;
        break;
    case VEC_PEN_DASHDOT:
        pattern = kDashDot;
        count = 4;
        break;
    case VEC_PEN_DASHDOTDOT:
        pattern = kDashDotDot;
        count = 6;
        break;
    default:
        return 0;
    }
    const double unit = widthPixels > 3.0 ? widthPixels / 3.0 : 1.0;
    for (int i = 0; i < count; ++i)
        dashes[i] = pattern[i] * unit;
    return count;
}

void applyPen(cairo_t* cairo, const VecPen& pen, double widthPixels) {
    setSourceColor(cairo, pen.color);
    cairo_set_line_width(cairo, widthPixels);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    double dashes[6];
    const int count = dashPattern(pen.style, widthPixels, dashes);
    cairo_set_dash(cairo, count > 0 ? dashes : nullptr, count, 0);
    cairo_set_line_cap(cairo, count > 0 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
}

bool brushFills(const VecBrush& brush) {
    return brush.style != VEC_BRUSH_NULL;
}

// The rows of the 8 x 8 hatch tile (bit x of row y set where the line is); false for patterns
// the kernel does not define.
bool hatchRows(uint32_t hatch, uint8_t (&rows)[kHatchSpacing]) {
    if (hatch > VEC_HATCH_DIAGCROSS) return false;
    std::memset(rows, 0, sizeof rows);
    const int last = kHatchSpacing - 1;
    auto put = [&](int x, int y) { rows[y] = static_cast<uint8_t>(rows[y] | (1u << x)); };
    for (int i = 0; i < kHatchSpacing; ++i) {
        if (hatch == VEC_HATCH_HORIZONTAL || hatch == VEC_HATCH_CROSS) put(i, 0);
        if (hatch == VEC_HATCH_VERTICAL || hatch == VEC_HATCH_CROSS) put(0, i);
        // Device y grows downwards: a line rising to the right falls in row order.
        if (hatch == VEC_HATCH_FDIAGONAL || hatch == VEC_HATCH_DIAGCROSS) put(i, last - i);
        if (hatch == VEC_HATCH_BDIAGONAL || hatch == VEC_HATCH_DIAGCROSS) put(i, i);
    }
    return true;
}

uint32_t opaqueArgb(uint32_t color) {
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

// The hatch tile as a repeating cairo pattern, reused while pattern and colour stay.
cairo_pattern_t* hatchPattern(Painter& painter, uint32_t hatch, uint32_t color) {
    uint8_t rows[kHatchSpacing];
    if (!hatchRows(hatch, rows)) return nullptr;
    if (painter.hatchPattern != nullptr && painter.hatchKey == hatch &&
        painter.hatchColor == color) {
        return painter.hatchPattern;
    }
    if (painter.hatchPattern != nullptr) {
        cairo_pattern_destroy(painter.hatchPattern);
        painter.hatchPattern = nullptr;
    }
    cairo_surface_t* tile =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHatchSpacing, kHatchSpacing);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        painter.status = -1;
        return nullptr;
    }
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    const uint32_t argb = opaqueArgb(color);
    for (int y = 0; y < kHatchSpacing; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < kHatchSpacing; ++x)
            row[x] = (rows[y] >> x) & 1u ? argb : 0;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        painter.status = -1;
        return nullptr;
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    painter.hatchPattern = pattern;
    painter.hatchKey = hatch;
    painter.hatchColor = color;
    return pattern;
}

void applyBrush(Painter& painter, const VecBrush& brush) {
    if (brush.style == VEC_BRUSH_HATCHED) {
        cairo_pattern_t* pattern = hatchPattern(painter, brush.hatch, brush.color);
        if (pattern != nullptr) {
            cairo_set_source(painter.cairo, pattern);
            return;
        }
    }
    setSourceColor(painter.cairo, brush.color);
}

void cairoFill(Painter& painter, const DevicePath& fill, const VecBrush& brush) {
    if (emitPath(painter.cairo, fill, painter.visible, 1.0, true, painter.scratch) ==
        EmitResult::Skipped) {
        return;
    }
    applyBrush(painter, brush);
    cairo_fill(painter.cairo);
}

void cairoStroke(Painter& painter, const DevicePath& stroke, const VecPen& pen) {
    const double width = penPixels(painter, pen);
    const double margin = width / 2 + 2;
    double dashes[6];
    const int count = dashPattern(pen.style, width, dashes);
    DevRect box;
    if (count > 0 && pathBounds(stroke, box) && !painter.visible.grown(margin).contains(box)) {
        applyPen(painter.cairo, pen, width);
        strokeDashedBeyond(painter.cairo, stroke, painter.visible, margin, painter.scratch, dashes,
                           count);
        return;
    }
    if (emitPath(painter.cairo, stroke, painter.visible, margin, false, painter.scratch) ==
        EmitResult::Skipped) {
        return;
    }
    applyPen(painter.cairo, pen, width);
    cairo_stroke(painter.cairo);
}

// Fills `fill` with the brush, then strokes `stroke` with the pen; either may be null.
void drawPaths(Painter& painter, const DevicePath* fill, const DevicePath* stroke,
               const VecPen* pen, const VecBrush* brush) {
    if (fill != nullptr && (brush == nullptr || !brushFills(*brush))) fill = nullptr;
    if (stroke != nullptr && (pen == nullptr || pen->style == VEC_PEN_NULL)) stroke = nullptr;
    if (fill != nullptr) cairoFill(painter, *fill, *brush);
    if (stroke != nullptr) cairoStroke(painter, *stroke, *pen);
}

void drawShape(Painter& painter, const VecPen& pen, const VecBrush* brush) {
    drawPaths(painter, brush != nullptr ? &painter.path : nullptr, &painter.path, &pen, brush);
}

// ---- geometry ----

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

void paintObject(Painter& painter, uint32_t kind, const ObjectBuffer& d) {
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

// ---- enumeration ----

struct ObjectCopy {
    uint32_t kind;
    ObjectBuffer buffer;
    bool held = false;
    ~ObjectCopy() {
        if (held) vecFreeObject(kind, &buffer.header);
    }
};

int32_t onObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    Painter& painter = *static_cast<Painter*>(userData);
    try {
        const uint32_t size = vecDescriptionSize(object->kind);
        if (size == 0) return 1;
        ObjectCopy copy;
        copy.kind = object->kind;
        std::memset(&copy.buffer, 0, sizeof copy.buffer);
        copy.buffer.header.size = size;
        copy.buffer.header.objectKind = copy.kind;
        const int32_t status = vecGetObject(vector, object, copy.kind, &copy.buffer.header);
        if (status == -1) {
            painter.status = -1;
            return -1;
        }
        if (status != 1) return 1; // not paintable: skipped
        copy.held = true;
        paintObject(painter, copy.kind, copy.buffer);
    } catch (...) {
        painter.status = -1; // out of memory in the painter's buffers
    }
    if (painter.status == 1 && cairo_status(painter.cairo) == CAIRO_STATUS_NO_MEMORY) {
        painter.status = -1;
    }
    return painter.status;
}

int32_t onLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    const int32_t status = vecEnumObjects(vector, layer, onObject, userData, 0);
    Painter& painter = *static_cast<Painter*>(userData);
    return painter.status != 1 ? painter.status : status;
}

// Extents from the objects' bounds, for a drawing whose model reports none (a single point,
// or objects on one line) but that still has objects to show.
struct BoundsScan {
    Extents extents{};
    bool any = false;
};

int32_t onBoundsObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    BoundsScan& scan = *static_cast<BoundsScan*>(userData);
    VecPoint a{};
    VecPoint b{};
    if (vecGetObjectBounds(vector, object, &a, &b, 1) != 1) return 1;
    for (const VecPoint* p : {&a, &b}) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y)) return 1;
    }
    const Extents e{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                    std::fmax(a.y, b.y)};
    if (!scan.any) {
        scan.extents = e;
        scan.any = true;
    } else {
        scan.extents.minX = std::fmin(scan.extents.minX, e.minX);
        scan.extents.minY = std::fmin(scan.extents.minY, e.minY);
        scan.extents.maxX = std::fmax(scan.extents.maxX, e.maxX);
        scan.extents.maxY = std::fmax(scan.extents.maxY, e.maxY);
    }
    return 1;
}

// The scan is a fallback for the view only: a layer it cannot go through adds no extents.
int32_t onBoundsLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onBoundsObject, userData, 0);
    return 1;
}

bool findExtents(VectorHandle* vector, Extents& extents) {
    if (drawingExtents(vector, extents)) return true;
    BoundsScan scan;
    (void)vecEnumLayers(vector, onBoundsLayer, &scan); // what was found is all there is
    extents = scan.extents;
    return scan.any;
}

// Fit mode: the extents centred in the viewport, keeping the aspect ratio, with a margin on
// each side. An extent of zero in one axis is fitted by the other; a drawing of one point
// keeps one unit per pixel.
View fitView(VectorHandle* vector, const RECT& viewport, const ViewState& state) {
    View view;
    const double width = static_cast<double>(viewport.right) - viewport.left;
    const double height = static_cast<double>(viewport.bottom) - viewport.top;
    view.originX = viewport.left + width / 2 + state.panX;
    view.originY = viewport.top + height / 2 + state.panY;
    Extents e{};
    if (!findExtents(vector, e)) return view;
    const double spanX = e.maxX - e.minX;
    const double spanY = e.maxY - e.minY;
    const double availableX = width * (1 - 2 * kFitMargin);
    const double availableY = height * (1 - 2 * kFitMargin);
    double scale = 1;
    if (spanX > 0 && spanY > 0) {
        scale = std::fmin(availableX / spanX, availableY / spanY);
    } else if (spanX > 0) {
        scale = availableX / spanX;
    } else if (spanY > 0) {
        scale = availableY / spanY;
    }
    view.scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    view.centreX = e.minX * 0.5 + e.maxX * 0.5;
    view.centreY = e.minY * 0.5 + e.maxY * 0.5;
    if (!std::isfinite(view.centreX)) view.centreX = 0;
    if (!std::isfinite(view.centreY)) view.centreY = 0;
    return view;
}

// Whether the painting goes into an image (a bitmap), where text sizes may be rounded so
// that glyphs are rendered once per size.
bool paintsIntoImage(cairo_t* cairo) {
    return cairo_surface_get_type(cairo_get_target(cairo)) == CAIRO_SURFACE_TYPE_IMAGE;
}

int32_t paintDrawing(KrnDC context, VectorHandle* vector) {
    ViewState state{};
    if (!viewState(vector, state)) return -9;
    cairo_t* cairo = krnDCCairo(context);
    if (cairo == nullptr) return -9;
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) return -1;

    const int64_t surfaceWidth = std::min<int64_t>(krnDCWidth(context), kMaxSurfaceSide);
    const int64_t surfaceHeight = std::min<int64_t>(krnDCHeight(context), kMaxSurfaceSide);
    const RECT& viewport = vector->viewport;
    const int64_t left = std::max<int64_t>(viewport.left, 0);
    const int64_t top = std::max<int64_t>(viewport.top, 0);
    const int64_t right = std::min<int64_t>(viewport.right, surfaceWidth);
    const int64_t bottom = std::min<int64_t>(viewport.bottom, surfaceHeight);
    if (left >= right || top >= bottom) return 1; // nothing of the viewport is on the surface

    Painter painter;
    painter.cairo = cairo;
    painter.vector = vector;
    painter.visible = {static_cast<double>(left), static_cast<double>(top),
                       static_cast<double>(right), static_cast<double>(bottom)};
    if (state.fitMode != 0) {
        painter.view = fitView(vector, viewport, state);
    } else {
        // Without fit mode one drawing unit is one pixel, from the viewport's top-left corner.
        painter.view.originX = static_cast<double>(viewport.left) + state.panX;
        painter.view.originY = static_cast<double>(viewport.top) + state.panY;
    }

    cairo_save(cairo);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, painter.visible.left, painter.visible.top,
                    painter.visible.right - painter.visible.left,
                    painter.visible.bottom - painter.visible.top);
    if (vector->paintOver != 1) {
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_fill_preserve(cairo);
    }
    cairo_clip(cairo);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
    painter.imageTarget = paintsIntoImage(cairo);

    const int32_t status = vecEnumLayers(vector, onLayer, &painter);

    cairo_restore(cairo);
    if (painter.hatchPattern != nullptr) cairo_pattern_destroy(painter.hatchPattern);
    releaseTextCache(painter.textCache);
    if (painter.status != 1) return painter.status;
    const cairo_status_t cairoStatus = cairo_status(cairo);
    if (cairoStatus == CAIRO_STATUS_NO_MEMORY) return -1;
    if (cairoStatus != CAIRO_STATUS_SUCCESS) return -9;
    return status < 0 ? status : 1;
}

} // namespace

} // namespace vec::paint

extern "C" DRW_VECTOR_API int32_t vecPaint(KrnDC context, VectorHandle* vector, int32_t flags) {
    (void)flags; // the one mode there is: paint everything
    if (context == nullptr || vector == nullptr) return -9;
    try {
        return vec::paint::paintDrawing(context, vector);
    } catch (...) {
        return -1;
    }
}
