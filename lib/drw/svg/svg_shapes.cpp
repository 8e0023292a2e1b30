// The structured SVG writer's elements (see svg_writer.h): one element per object.
//
// Shapes map to their SVG elements: lines to <line>, rectangles to <rect>, ellipses and circles
// to <ellipse> and <circle>, polylines and polygons of whole numbers to paths of relative l
// steps (open, or closed with z) and others to <polyline> and <polygon>, arcs, pies and chords
// to paths of A segments, all from the description's own numbers. Bezier curves,
// quadratic curves, splines and polydraw paths are paths of the outline the shared geometry
// gives them: its lines and cubic segments. Points become dots as wide as their pen. Like the
// painter, a polydraw path fills only its closed figures: one with open and closed figures and
// a brush that fills is a group of two paths, the filled closed figures and the stroke of all
// of them.
//
// Dashes start and run where the painter's do: every element starts where the shared geometry
// starts the object's outline and runs the same way. An <ellipse> or <circle> starts at its
// rightmost point too but runs clockwise on the page, the geometry's outline counter-clockwise,
// so a dashed ellipse, circle or whole-turn arc is a path of A segments instead.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "svg_document.h"

namespace drw::svg {

void Writer::point(double x, double y, bool exact) {
    if (exact) {
        out_.coordinate(x);
        out_.put(' ');
        out_.coordinate(y);
    } else {
        out_.derived(x);
        out_.put(' ');
        out_.derived(y);
    }
}

// The outline as a path's d attribute content, y negated.
void Writer::outlineData(const geo::Outline& outline) {
    const auto& points = outline.points();
    const auto& exact = outline.exact();
    size_t k = 0;
    bool first = true;
    for (const geo::Outline::Op op : outline.ops()) {
        if (!first) out_.put(' ');
        first = false;
        static const char kLetters[] = {'M', 'L', 'C', 'Z'};
        out_.put(kLetters[op]);
        const int used = geo::opPoints(op);
        for (int n = 0; n < used; ++n, ++k) {
            if (n > 0) out_.put(' ');
            point(points[k].x, -points[k].y, exact[k] != 0);
        }
    }
}

// A polyline or polygon as a path from its first point by steps to the next, y negated: the
// steps are shorter to write than the points. Only whole numbers take steps, since a client
// adds them up exactly and so draws what it draws of the points; a point list with fractions
// (a turned shape's) or with numbers too large keeps the element's list of points.
void Writer::pointList(const VecPoint* points, int32_t count, bool closed) {
    bool whole = true;
    for (int32_t i = 0; i < count && whole; ++i) {
        whole = std::fabs(points[i].x) < 0x1p50 && std::fabs(points[i].y) < 0x1p50 &&
                points[i].x == std::trunc(points[i].x) && points[i].y == std::trunc(points[i].y);
    }
    if (!whole) {
        out_.raw(closed ? "<polygon points=\"" : "<polyline points=\"");
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0) out_.put(' ');
            out_.coordinate(points[i].x);
            out_.put(',');
            out_.coordinate(-points[i].y);
        }
        if (count == 1) { // a single point still shows as a dot under round caps
            out_.put(' ');
            out_.coordinate(points[0].x);
            out_.put(',');
            out_.coordinate(-points[0].y);
        }
        out_.put('"');
        return;
    }
    auto x = static_cast<int64_t>(points[0].x);
    auto y = static_cast<int64_t>(-points[0].y);
    out_.raw("<path d=\"M");
    out_.integer(x);
    out_.put(' ');
    out_.integer(y);
    out_.put('l');
    if (count == 1) out_.raw("0 0"); // a single point still shows as a dot under round caps
    for (int32_t i = 1; i < count; ++i) {
        const auto nextX = static_cast<int64_t>(points[i].x);
        const auto nextY = static_cast<int64_t>(-points[i].y);
        // A minus sign parts two numbers as well as a space.
        if (i > 1 && nextX >= x) out_.put(' ');
        out_.integer(nextX - x);
        if (nextY >= y) out_.put(' ');
        out_.integer(nextY - y);
        x = nextX;
        y = nextY;
    }
    if (closed) out_.put('z');
    out_.put('"');
}

// An arc, pie or chord: pieces of at most 180 degrees, counter-clockwise in the drawing for a
// positive sweep (which is counter-clockwise on the page too: the sweep flag 0). A whole turn
// that shows as a plain circle (an arc or a chord, a pie without a pen to draw its radius) is
// a <circle>, unless its pen is dashed.
void Writer::arcPath(const VecPoint& c, double rx, double ry, double startDegrees,
                     double sweepDegrees, uint32_t kind, bool strokedRadius, bool dashed) {
    const double sweep = std::fmax(-360.0, std::fmin(360.0, sweepDegrees));
    const double start = std::fmod(startDegrees, 360.0);
    if (std::fabs(sweep) == 360.0 && (kind != VEC_PIE || !strokedRadius) && !dashed) {
        out_.raw("<circle cx=\"");
        out_.coordinate(c.x);
        out_.raw("\" cy=\"");
        out_.coordinate(-c.y);
        out_.raw("\" r=\"");
        out_.coordinate(rx);
        out_.put('"');
        return;
    }
    const double toRadians = std::numbers::pi / 180.0;
    auto at = [&](double degrees) {
        const double a = degrees * toRadians;
        point(c.x + rx * std::cos(a), -(c.y + ry * std::sin(a)), false);
    };
    out_.raw("<path d=\"");
    if (kind == VEC_PIE) {
        out_.put('M');
        point(c.x, -c.y, true);
        out_.put(' ');
        out_.put('L');
    } else {
        out_.put('M');
    }
    at(start);
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 180.0)));
    if (sweep == 0) {
        out_.raw(" L");
        at(start);
    }
    for (int i = 1; i <= pieces && sweep != 0; ++i) {
        out_.raw(" A");
        out_.derived(rx);
        out_.put(' ');
        out_.derived(ry);
        out_.raw(sweep > 0 ? " 0 0 0 " : " 0 0 1 ");
        at(start + sweep * i / pieces);
    }
    if (kind != VEC_ARC) out_.raw(" Z");
    out_.put('"');
}

void Writer::raster(const VecRaster& raster) {
    // The record is packed: the bitmap's handle is copied out to where its fields are aligned.
    BitmapHandle bitmap;
    std::memcpy(&bitmap, &raster.bitmap, sizeof bitmap);
    if (!geo::drawableBitmap(bitmap)) return;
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
    out_.coordinate(left);
    out_.raw("\" y=\"");
    out_.coordinate(-top);
    out_.raw("\" width=\"");
    out_.coordinate(width);
    out_.raw("\" height=\"");
    out_.coordinate(height);
    out_.raw("\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
             "style=\"image-rendering:pixelated\" xlink:href=\"");
    std::string error;
    if (!writePngDataUri(out_, bitmap, error)) {
        fail(DRW_ERR_MEMORY, error);
        return;
    }
    out_.raw("\"/>\n");
}

// A curve or polydraw path: the outline left in shape_ by objectStyles.
void Writer::outlineShape(int styles, const StyleKey (&keys)[2]) {
    if (styles == 2) { // the filled closed figures, then the stroke of every figure
        out_.raw("<g><path d=\"");
        outlineData(shape_.fillOutline);
        out_.put('"');
        style(keys[0]);
        out_.raw("/><path d=\"");
        outlineData(shape_.outline);
        out_.put('"');
        style(keys[1]);
        out_.raw("/></g>\n");
        return;
    }
    out_.raw("<path d=\"");
    outlineData(shape_.outline);
    out_.put('"');
    style(keys[0]);
    out_.raw("/>\n");
}

void Writer::dot(const VecPointObject& object) {
    const VecPoint& p = object.position;
    if (!finite(p.x, p.y)) return;
    out_.raw("<circle cx=\"");
    out_.coordinate(p.x);
    out_.raw("\" cy=\"");
    out_.coordinate(-p.y);
    out_.raw("\" r=\"");
    out_.derived(geo::penPixels(view_.scale, object.pen) / 2 * view_.pixel());
    out_.put('"');
    if (object.pen.style != VEC_PEN_NULL) {
        out_.raw(" fill=\"");
        out_.color(object.pen.color);
        out_.put('"');
    }
    out_.raw("/>\n");
}

// A line, or a rectangle whatever the order of its corners.
bool Writer::straightShape(uint32_t kind, const VecPoint& a, const VecPoint& b) {
    if (!finite(a.x, a.y, b.x, b.y)) return false;
    if (kind == VEC_LINE) {
        out_.raw("<line x1=\"");
        out_.coordinate(a.x);
        out_.raw("\" y1=\"");
        out_.coordinate(-a.y);
        out_.raw("\" x2=\"");
        out_.coordinate(b.x);
        out_.raw("\" y2=\"");
        out_.coordinate(-b.y);
        out_.put('"');
    } else if (a.x == b.x || a.y == b.y) { // a flat rectangle: SVG would show no <rect> at all
        // From its top-left end, where the outline of any rectangle starts.
        out_.raw("<path d=\"M");
        point(std::fmin(a.x, b.x), -std::fmax(a.y, b.y), true);
        out_.raw(" L");
        point(std::fmax(a.x, b.x), -std::fmin(a.y, b.y), true);
        out_.raw(" Z\"");
    } else {
        out_.raw("<rect x=\"");
        out_.coordinate(std::fmin(a.x, b.x));
        out_.raw("\" y=\"");
        out_.coordinate(-std::fmax(a.y, b.y));
        out_.raw("\" width=\"");
        out_.coordinate(std::fabs(b.x - a.x));
        out_.raw("\" height=\"");
        out_.coordinate(std::fabs(b.y - a.y));
        out_.put('"');
    }
    return true;
}

// An ellipse or circle about its centre; a dashed one as the path the painter strokes.
bool Writer::roundShape(const VecPoint& c, double rx, double ry, bool circle, bool dashed) {
    if (!finite(c.x, c.y, rx, ry)) return false;
    if (dashed) {
        arcPath(c, std::fabs(rx), std::fabs(ry), 0, 360, VEC_CHORD, false, true);
        return true;
    }
    out_.raw(circle ? "<circle cx=\"" : "<ellipse cx=\"");
    out_.coordinate(c.x);
    out_.raw("\" cy=\"");
    out_.coordinate(-c.y);
    out_.raw(circle ? "\" r=\"" : "\" rx=\"");
    out_.coordinate(std::fabs(rx));
    if (!circle) {
        out_.raw("\" ry=\"");
        out_.coordinate(std::fabs(ry));
    }
    out_.put('"');
    return true;
}

void Writer::shape(uint32_t kind, const VecAnyObject& d) {
    StyleKey keys[2];
    const int styles = objectStyles(kind, d, view_.scale, shape_, keys); // outlines too
    bool written = false;
    const bool dashed =
        styles > 0 && keys[0].penStyle != VEC_PEN_SOLID && keys[0].penStyle != VEC_PEN_NULL;
    switch (kind) {
    case VEC_POINT:
        dot(d.point);
        return;
    case VEC_TEXT: {
        geo::TextRun run;
        if (geo::textRun(d.text, run)) writeText(out_, run, *fonts_, *texts_);
        return;
    }
    case VEC_RASTER:
        raster(d.raster);
        return;
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE:
    case VEC_POLYDRAW:
        if (styles > 0) outlineShape(styles, keys);
        return;
    case VEC_LINE:
        written = straightShape(kind, d.line.pointA, d.line.pointB);
        break;
    case VEC_RECTANGLE:
        written = straightShape(kind, d.rectangle.pointA, d.rectangle.pointB);
        break;
    case VEC_POLYLINE:
    case VEC_POLYGON: {
        const bool polygon = kind == VEC_POLYGON;
        const VecPoint* points = polygon ? d.polygon.points : d.polyline.points;
        const int32_t count = polygon ? d.polygon.pointCount : d.polyline.pointCount;
        written = finitePoints(points, count);
        if (written) pointList(points, count, polygon);
        break;
    }
    case VEC_ELLIPSE:
        written = roundShape(d.ellipse.center, d.ellipse.radiusX, d.ellipse.radiusY, false, dashed);
        break;
    case VEC_CIRCLE:
        written = roundShape(d.circle.center, d.circle.radius, d.circle.radius, true, dashed);
        break;
    case VEC_ARC: {
        const VecArc& a = d.arc;
        written = finite(a.center.x, a.center.y, a.radius) && finite(a.startAngle, a.sweepAngle);
        const double r = std::fabs(a.radius);
        if (written) arcPath(a.center, r, r, a.startAngle, a.sweepAngle, kind, false, dashed);
        break;
    }
    case VEC_PIE:
    case VEC_CHORD: {
        const VecFilledArc& a = d.filledArc;
        written = finite(a.center.x, a.center.y, a.radius) && finite(a.startAngle, a.sweepAngle);
        if (written) {
            const double r = std::fabs(a.radius);
            arcPath(a.center, r, r, a.startAngle, a.sweepAngle, kind, a.pen.style != VEC_PEN_NULL,
                    dashed);
        }
        break;
    }
    default:
        return;
    }
    if (!written) return;
    if (styles > 0) style(keys[0]);
    out_.raw("/>\n");
}

} // namespace drw::svg
