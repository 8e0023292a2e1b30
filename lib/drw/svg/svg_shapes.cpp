// The structured SVG writer's elements (see svg_writer.h): one element per object.
//
// Shapes map to their SVG elements: lines to <line>, rectangles to <rect>, ellipses and circles
// to <ellipse> and <circle>, polylines and polygons to <polyline> and <polygon>, Bezier curves
// to paths of C segments (quadratic ones of Q segments), splines to the C segments the painter
// draws them with, polydraw paths to paths of their own figures, arcs, pies and chords to paths
// of A segments. Points become dots as wide as their pen. Like the painter, a polydraw path
// fills only its closed figures: one with open and closed figures and a brush that fills is a
// group of two paths, the filled closed figures and the stroke of all of them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "svg_document.h"

namespace drw::svg {

// Point 0, then groups of three (control, control, end); left-over points by lines.
void cubicChain(PathData& path, const VecPoint* p, int32_t n) {
    path.move(modelPoint(p[0]));
    int32_t i = 1;
    for (; i + 2 < n; i += 3)
        path.cubic(modelPoint(p[i]), modelPoint(p[i + 1]), modelPoint(p[i + 2]));
    for (; i < n; ++i)
        path.line(modelPoint(p[i]));
    if (n == 1) path.line(modelPoint(p[0]));
}

// Point 0, then pairs (control, end); a left-over point by a line.
void quadraticChain(PathData& path, const VecPoint* p, int32_t n, bool close) {
    path.move(modelPoint(p[0]));
    int32_t i = 1;
    for (; i + 1 < n; i += 2)
        path.quad(modelPoint(p[i]), modelPoint(p[i + 1]));
    for (; i < n; ++i)
        path.line(modelPoint(p[i]));
    if (n == 1) path.line(modelPoint(p[0]));
    if (close) path.close();
}

// The painter's uniform Catmull-Rom spline as cubic segments: an open spline repeats its end
// points as the outer neighbours, a closed one wraps around.
void spline(PathData& path, const VecPoint* p, int32_t n, bool close) {
    path.move(modelPoint(p[0]));
    if (n == 1) {
        path.line(modelPoint(p[0]));
        return;
    }
    auto point = [&](int64_t i) {
        if (close) return modelPoint(p[((i % n) + n) % n]);
        if (i < 0) return modelPoint(p[0]);
        if (i >= n) return modelPoint(p[n - 1]);
        return modelPoint(p[i]);
    };
    const int64_t segments = close ? n : n - 1;
    for (int64_t s = 0; s < segments; ++s) {
        const Pt p0 = point(s - 1);
        const Pt p1 = point(s);
        const Pt p2 = point(s + 1);
        const Pt p3 = point(s + 2);
        path.cubic({p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0, true},
                   {p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0, true}, p2);
    }
    if (close) path.close();
}

// Polydraw points: move to, line to, Bezier (control, control, end), each with the close flag
// closing the figure after it, as the painter reads them. A Bezier group cut short by the end of
// the points, and unknown types, are joined by lines; a figure going on after a close starts
// again where the closed one started.
void polyDraw(PathData& path, const VecPoint* p, int32_t n, const uint8_t* types) {
    Pt figureStart = modelPoint(p[0]);
    bool afterClose = false;
    int32_t i = 0;
    while (i < n) {
        const uint8_t type = types[i];
        const uint8_t base = static_cast<uint8_t>(type & ~VEC_PT_CLOSEFIGURE);
        bool close = (type & VEC_PT_CLOSEFIGURE) != 0;
        if (base == VEC_PT_MOVETO) {
            path.move(modelPoint(p[i]));
            figureStart = modelPoint(p[i]);
            afterClose = false;
            ++i;
            continue;
        }
        if (path.ops.empty()) {
            path.move(modelPoint(p[i]));
            figureStart = modelPoint(p[i]);
        } else if (afterClose) {
            path.move(figureStart);
        }
        afterClose = false;
        if (base == VEC_PT_BEZIERTO && i + 2 < n) {
            path.cubic(modelPoint(p[i]), modelPoint(p[i + 1]), modelPoint(p[i + 2]));
            close = (types[i + 2] & VEC_PT_CLOSEFIGURE) != 0;
            i += 3;
        } else {
            path.line(modelPoint(p[i]));
            ++i;
        }
        if (close) {
            path.close();
            afterClose = true;
        }
    }
}

void Writer::point(const Pt& p) {
    if (p.computed) {
        out_.derived(p.x);
        out_.put(' ');
        out_.derived(p.y);
    } else {
        out_.exact(p.x);
        out_.put(' ');
        out_.exact(p.y);
    }
}

// The path's d attribute content; with `closedOnly` only the figures that end closed.
void Writer::pathData(const PathData& path, bool closedOnly) {
    size_t k = 0;
    bool first = true;
    bool keep = true;
    for (size_t i = 0; i < path.ops.size(); ++i) {
        const PathData::Op op = path.ops[i];
        if (op == PathData::Move && closedOnly) {
            size_t j = i + 1;
            while (j < path.ops.size() && path.ops[j] != PathData::Move)
                ++j;
            keep = path.ops[j - 1] == PathData::Close;
        }
        const size_t used = op == PathData::Cubic   ? 3
                            : op == PathData::Quad  ? 2
                            : op == PathData::Close ? 0
                                                    : 1;
        if (keep) {
            if (!first) out_.put(' ');
            first = false;
            switch (op) {
            case PathData::Move:
                out_.put('M');
                break;
            case PathData::Line:
                out_.put('L');
                break;
            case PathData::Cubic:
                out_.put('C');
                break;
            case PathData::Quad:
                out_.put('Q');
                break;
            case PathData::Close:
                out_.put('Z');
                break;
            }
            for (size_t n = 0; n < used; ++n) {
                if (n > 0) out_.put(' ');
                point(path.points[k + n]);
            }
        }
        k += used;
    }
}

void Writer::pointList(const VecPoint* points, int32_t count) {
    out_.raw(" points=\"");
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) out_.put(' ');
        out_.exact(points[i].x);
        out_.put(',');
        out_.exact(-points[i].y);
    }
    if (count == 1) { // a single point still shows as a dot under round caps
        out_.put(' ');
        out_.exact(points[0].x);
        out_.put(',');
        out_.exact(-points[0].y);
    }
    out_.put('"');
}

// An arc, pie or chord: pieces of at most 180 degrees, counter-clockwise in the drawing for a
// positive sweep (which is counter-clockwise on the page too: the sweep flag 0). A whole turn
// that shows as a plain circle (an arc or a chord, a pie without a pen to draw its radius) is
// a <circle>.
void Writer::arcPath(const VecPoint& c, double radius, double startDegrees, double sweepDegrees,
                     uint32_t kind, bool strokedRadius) {
    const double r = std::fabs(radius);
    const double sweep = std::fmax(-360.0, std::fmin(360.0, sweepDegrees));
    const double start = std::fmod(startDegrees, 360.0);
    if (std::fabs(sweep) == 360.0 && (kind != VEC_PIE || !strokedRadius)) {
        out_.raw("<circle cx=\"");
        out_.exact(c.x);
        out_.raw("\" cy=\"");
        out_.exact(-c.y);
        out_.raw("\" r=\"");
        out_.exact(r);
        out_.put('"');
        return;
    }
    const double toRadians = std::numbers::pi / 180.0;
    auto at = [&](double degrees) {
        const double a = degrees * toRadians;
        return Pt{c.x + r * std::cos(a), -(c.y + r * std::sin(a)), true};
    };
    out_.raw("<path d=\"");
    if (kind == VEC_PIE) {
        out_.put('M');
        point(modelPoint(c));
        out_.put(' ');
        out_.put('L');
    } else {
        out_.put('M');
    }
    point(at(start));
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 180.0)));
    if (sweep == 0) {
        out_.raw(" L");
        point(at(start));
    }
    for (int i = 1; i <= pieces && sweep != 0; ++i) {
        out_.raw(" A");
        out_.derived(r);
        out_.put(' ');
        out_.derived(r);
        out_.raw(sweep > 0 ? " 0 0 0 " : " 0 0 1 ");
        point(at(start + sweep * i / pieces));
    }
    if (kind != VEC_ARC) out_.raw(" Z");
    out_.put('"');
}

void Writer::raster(const VecRaster& raster) {
    // The record is packed: the bitmap's handle is copied out to where its fields are aligned.
    BitmapHandle bitmap;
    std::memcpy(&bitmap, &raster.bitmap, sizeof bitmap);
    if (!drawableBitmap(bitmap)) return;
    const VecPoint& a = raster.pointA;
    const VecPoint& b = raster.pointB;
    if (!finite(a.x, a.y, b.x, b.y)) return;
    const double left = std::fmin(a.x, b.x);
    const double top = std::fmax(a.y, b.y);
    const double width = std::fabs(b.x - a.x);
    const double height = std::fabs(b.y - a.y);
    if (!(width > 0 && height > 0)) return;
    // Nearest pixels, as the painter picks them, rather than a smoothed picture.
    out_.raw("<image x=\"");
    out_.exact(left);
    out_.raw("\" y=\"");
    out_.exact(-top);
    out_.raw("\" width=\"");
    out_.exact(width);
    out_.raw("\" height=\"");
    out_.exact(height);
    out_.raw("\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
             "style=\"image-rendering:pixelated\" xlink:href=\"");
    std::string error;
    if (!writePngDataUri(out_, bitmap, error)) {
        fail(DRW_ERR_MEMORY, error);
        return;
    }
    out_.raw("\"/>\n");
}

void Writer::shape(uint32_t kind, const VecAnyObject& d) {
    PathData& path = path_;
    path.clear();
    StyleKey keys[2];
    const int styles = objectStyles(kind, d, path, keys); // a polydraw path's figures too
    switch (kind) {
    case VEC_POINT: {
        const VecPoint& p = d.point.position;
        if (!finite(p.x, p.y)) return;
        out_.raw("<circle cx=\"");
        out_.exact(p.x);
        out_.raw("\" cy=\"");
        out_.exact(-p.y);
        out_.raw("\" r=\"");
        out_.derived(penPixels(view_, d.point.pen) / 2 * view_.pixel());
        out_.put('"');
        if (d.point.pen.style != VEC_PEN_NULL) {
            out_.raw(" fill=\"");
            out_.color(d.point.pen.color);
            out_.put('"');
        }
        out_.raw("/>\n");
        return;
    }
    case VEC_LINE: {
        const VecPoint& a = d.line.pointA;
        const VecPoint& b = d.line.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return;
        out_.raw("<line x1=\"");
        out_.exact(a.x);
        out_.raw("\" y1=\"");
        out_.exact(-a.y);
        out_.raw("\" x2=\"");
        out_.exact(b.x);
        out_.raw("\" y2=\"");
        out_.exact(-b.y);
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_RECTANGLE: {
        const VecPoint& a = d.rectangle.pointA;
        const VecPoint& b = d.rectangle.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return;
        if (a.x == b.x || a.y == b.y) { // a flat rectangle: SVG would show no <rect> at all
            out_.raw("<path d=\"M");
            point(modelPoint(a));
            out_.raw(" L");
            point(modelPoint(b));
            out_.raw(" Z\"");
        } else {
            out_.raw("<rect x=\"");
            out_.exact(std::fmin(a.x, b.x));
            out_.raw("\" y=\"");
            out_.exact(-std::fmax(a.y, b.y));
            out_.raw("\" width=\"");
            out_.exact(std::fabs(b.x - a.x));
            out_.raw("\" height=\"");
            out_.exact(std::fabs(b.y - a.y));
            out_.put('"');
        }
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_POLYLINE:
        if (!finitePoints(d.polyline.points, d.polyline.pointCount)) return;
        out_.raw("<polyline");
        pointList(d.polyline.points, d.polyline.pointCount);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    case VEC_POLYGON:
        if (!finitePoints(d.polygon.points, d.polygon.pointCount)) return;
        out_.raw("<polygon");
        pointList(d.polygon.points, d.polygon.pointCount);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE: {
        const VecPoint* points = kind == VEC_CURVE ? d.curve.points : d.curveEx.points;
        const int32_t count = kind == VEC_CURVE ? d.curve.pointCount : d.curveEx.pointCount;
        if (!finitePoints(points, count)) return;
        if (kind == VEC_CURVE) {
            cubicChain(path, points, count);
        } else if (kind == VEC_QUADCURVE) {
            quadraticChain(path, points, count, d.curveEx.closed != 0);
        } else {
            spline(path, points, count, d.curveEx.closed != 0);
        }
        out_.raw("<path d=\"");
        pathData(path, false);
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_POLYDRAW:
        if (styles == 0) return;
        if (styles == 2) { // the filled closed figures, then the stroke of every figure
            out_.raw("<g><path d=\"");
            pathData(path, true);
            out_.put('"');
            style(keys[0]);
            out_.raw("/><path d=\"");
            pathData(path, false);
            out_.put('"');
            style(keys[1]);
            out_.raw("/></g>\n");
            return;
        }
        out_.raw("<path d=\"");
        pathData(path, false);
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    case VEC_ELLIPSE: {
        const VecEllipse& e = d.ellipse;
        if (!finite(e.center.x, e.center.y, e.radiusX, e.radiusY)) return;
        out_.raw("<ellipse cx=\"");
        out_.exact(e.center.x);
        out_.raw("\" cy=\"");
        out_.exact(-e.center.y);
        out_.raw("\" rx=\"");
        out_.exact(std::fabs(e.radiusX));
        out_.raw("\" ry=\"");
        out_.exact(std::fabs(e.radiusY));
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_CIRCLE: {
        const VecCircle& c = d.circle;
        if (!finite(c.center.x, c.center.y, c.radius)) return;
        out_.raw("<circle cx=\"");
        out_.exact(c.center.x);
        out_.raw("\" cy=\"");
        out_.exact(-c.center.y);
        out_.raw("\" r=\"");
        out_.exact(std::fabs(c.radius));
        out_.put('"');
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_ARC: {
        const VecArc& a = d.arc;
        if (!finite(a.center.x, a.center.y, a.radius) || !finite(a.startAngle, a.sweepAngle))
            return;
        arcPath(a.center, a.radius, a.startAngle, a.sweepAngle, kind, false);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_PIE:
    case VEC_CHORD: {
        const VecFilledArc& a = d.filledArc;
        if (!finite(a.center.x, a.center.y, a.radius) || !finite(a.startAngle, a.sweepAngle))
            return;
        arcPath(a.center, a.radius, a.startAngle, a.sweepAngle, kind, a.pen.style != VEC_PEN_NULL);
        style(keys[0]);
        out_.raw("/>\n");
        return;
    }
    case VEC_TEXT: {
        const VecText& t = d.text;
        if (!finite(t.anchor.x, t.anchor.y, t.height)) return;
        writeText(out_, t, fonts_, *texts_);
        return;
    }
    case VEC_RASTER:
        raster(d.raster);
        return;
    default:
        return;
    }
}

} // namespace drw::svg
