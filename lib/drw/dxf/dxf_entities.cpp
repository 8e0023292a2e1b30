// The DXF writer's entities (see dxf_writer.h): one or two per object, a HATCH for the fill
// before the outline, as the painter fills before it strokes. An outline whose pen draws nothing
// and a fill whose brush is none are left out; a text is always written.
//
// What an object draws comes from the shared geometry: the outline of the kinds DXF has no
// entity of its own for (rectangles, polylines, polygons, curves, polydraw paths), and the
// resolved pen and fill of every kind. DXF's own entities (LINE, CIRCLE, ELLIPSE, ARC, POINT,
// and the bulges of a pie's or chord's arc) are written from the description, which holds their
// exact parameters.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dxf_parts.h"

namespace drw::dxf {

namespace {

constexpr double kMaxSweep = 360.0;
constexpr int kHatchSamples = 16; // straight pieces of a Bezier piece in a hatch boundary
constexpr double kHatchSpacing = geo::kHatchSpacing; // pixels between the hatch lines
constexpr double kPatternSpacing = 0.125;            // of the predefined patterns at a scale of 1

// DXF's line weights in hundredths of a millimetre.
constexpr int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

double mm(double units) {
    return units * kMillimetres;
}

bool finite(double a, double b = 0, double c = 0, double d = 0) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The points the description gives such a kind (a rectangle's two corners).
int32_t pointCount(uint32_t kind, const VecAnyObject& d) {
    switch (kind) {
    case VEC_RECTANGLE:
        return 2;
    case VEC_POLYLINE:
        return d.polyline.pointCount;
    case VEC_POLYGON:
        return d.polygon.pointCount;
    case VEC_CURVE:
        return d.curve.pointCount;
    case VEC_POLYDRAW:
        return d.polyDraw.pointCount;
    default:
        return d.curveEx.pointCount;
    }
}

} // namespace

// The figures of an outline in millimetres: each move starts one, a close closes it (with the
// line back to its start that the close draws); a figure of a lone move has nothing to draw.
void figuresOf(const geo::Outline& outline, Figures& figures) {
    figures.count = 0;
    const std::vector<geo::Point>& points = outline.points();
    size_t k = 0;
    for (const geo::Outline::Op op : outline.ops()) {
        Figure* f = figures.count > 0 ? &figures.all[figures.count - 1] : nullptr;
        switch (op) {
        case geo::Outline::Move:
            if (f == nullptr || !f->pieces.empty()) {
                if (figures.count == figures.all.size()) figures.all.emplace_back();
                f = &figures.all[figures.count++];
            }
            f->pieces.clear();
            f->closed = false;
            f->startX = mm(points[k].x);
            f->startY = mm(points[k].y);
            break;
        case geo::Outline::Line:
            f->pieces.push_back({false, 0, 0, 0, 0, mm(points[k].x), mm(points[k].y)});
            break;
        case geo::Outline::Cubic:
            f->pieces.push_back({true, mm(points[k].x), mm(points[k].y), mm(points[k + 1].x),
                                 mm(points[k + 1].y), mm(points[k + 2].x), mm(points[k + 2].y)});
            break;
        case geo::Outline::Close:
            f->closed = true;
            break;
        }
        k += static_cast<size_t>(geo::opPoints(op));
    }
    if (figures.count > 0 && figures.all[figures.count - 1].pieces.empty()) --figures.count;
}

// ---- paints ----

Paint Writer::penPaint(const VecPen& pen) {
    Paint paint;
    // DXF's line weights are widths on paper: the pen's own width (a hairline's 0), not pixels.
    const double width = pen.width > 0 ? pen.width : 0;
    const double hundredths = width * kMillimetres * 100;
    if (out_.counting()) {
        // The first pass counts what is lost and writes nothing.
        if (hundredths > kLineweights[std::size(kLineweights) - 1]) ++losses_.widePens;
        return paint;
    }
    const geo::Pen resolved = geo::resolvePen(pen, view_.scale);
    paint.rgb = geo::rgbOf(resolved.color);
    int best = 0;
    for (const int w : kLineweights)
        if (std::fabs(w - hundredths) < std::fabs(best - hundredths)) best = w;
    paint.lineweight = best;
    if (resolved.dashCount > 0) {
        paint.ltype = lineTypeName(pen.style);
        // The line types hold the pattern of the thinnest pens; a wider pen's grows with it.
        double thinnest[geo::kMaxDashes];
        geo::dashPattern(pen.style, 1, thinnest);
        paint.ltscale = resolved.dashes[0] / thinnest[0];
    }
    return paint;
}

void Writer::entity(const char* type, const Paint& paint) {
    const uint64_t handle = out_.take();
    if (out_.counting()) return;
    out_.text(0, type);
    out_.handle(5, handle);
    out_.groups(layers_[layerIndex_].entityGroups);
    if (paint.ltype != nullptr) out_.text(6, paint.ltype);
    CachedColor& cached = colorCache_[(paint.rgb * 2654435761u) >> 24];
    if (cached.rgb != paint.rgb) {
        cached.rgb = paint.rgb;
        cached.index = nearestColorIndex(paint.rgb);
    }
    out_.integer(62, cached.index);
    out_.integer(370, paint.lineweight);
    if (paint.ltscale != 1) out_.real(48, paint.ltscale);
    out_.integer(420, paint.rgb);
}

// ---- outlines ----

void Writer::lwpolyline(const std::vector<Vertex>& vertices, bool closed, const Paint& paint) {
    entity("LWPOLYLINE", paint);
    out_.text(100, "AcDbPolyline");
    const bool dot = vertices.size() == 1; // a single point: twice, so that it shows
    out_.integer(90, static_cast<int64_t>(dot ? 2 : vertices.size()));
    out_.integer(70, (closed ? 1 : 0) | 128); // dashes go on across vertices, as painted
    for (size_t i = 0; i < vertices.size() + (dot ? 1 : 0); ++i) {
        const Vertex& v = vertices[dot ? 0 : i];
        out_.point(10, v.x, v.y);
        if (v.bulge != 0) out_.real(42, v.bulge);
    }
}

// A figure with curved pieces as a cubic B-spline with a knot of full multiplicity at every
// joint: each piece is exactly its Bezier curve, a straight piece a cubic with its controls at
// thirds.
void Writer::spline(const Figure& f, const Paint& paint) {
    entity("SPLINE", paint);
    if (out_.counting()) return;
    std::vector<double>& xy = controls_;
    xy.assign({f.startX, f.startY});
    double x = f.startX, y = f.startY;
    auto add = [&](const Figure::Piece& p) {
        if (p.cubic) {
            xy.insert(xy.end(), {p.x1, p.y1, p.x2, p.y2, p.x, p.y});
        } else {
            xy.insert(xy.end(), {x + (p.x - x) / 3, y + (p.y - y) / 3, x + 2 * (p.x - x) / 3,
                                 y + 2 * (p.y - y) / 3, p.x, p.y});
        }
        x = p.x;
        y = p.y;
    };
    for (const Figure::Piece& p : f.pieces)
        add(p);
    if (f.closed && (x != f.startX || y != f.startY)) add({false, 0, 0, 0, 0, f.startX, f.startY});
    const size_t controls = xy.size() / 2;
    const size_t pieces = (controls - 1) / 3;
    out_.text(100, "AcDbSpline");
    out_.integer(70, 8); // planar
    out_.integer(71, 3);
    out_.integer(72, static_cast<int64_t>(controls + 4));
    out_.integer(73, static_cast<int64_t>(controls));
    out_.integer(74, 0);
    for (int i = 0; i < 4; ++i)
        out_.real(40, 0);
    for (size_t k = 1; k < pieces; ++k)
        for (int i = 0; i < 3; ++i)
            out_.real(40, static_cast<double>(k));
    for (int i = 0; i < 4; ++i)
        out_.real(40, static_cast<double>(pieces));
    for (size_t i = 0; i < controls; ++i) {
        out_.point(10, xy[2 * i], xy[2 * i + 1]);
    }
}

void Writer::figure(const Figure& f, const Paint& paint) {
    if (!f.straight()) {
        spline(f, paint);
        return;
    }
    vertices_.clear();
    vertices_.push_back({f.startX, f.startY, 0});
    for (const Figure::Piece& p : f.pieces)
        vertices_.push_back({p.x, p.y, 0});
    lwpolyline(vertices_, f.closed, paint);
}

namespace {

// A figure as a hatch boundary: Bezier pieces in straight pieces, too short to see beside the
// outline drawn over it.
std::vector<Vertex> flattened(const Figure& f) {
    std::vector<Vertex> out{{f.startX, f.startY, 0}};
    double x = f.startX, y = f.startY;
    for (const Figure::Piece& p : f.pieces) {
        if (p.cubic) {
            for (int i = 1; i <= kHatchSamples; ++i) {
                const double t = static_cast<double>(i) / kHatchSamples, s = 1 - t;
                out.push_back(
                    {s * s * s * x + 3 * s * s * t * p.x1 + 3 * s * t * t * p.x2 + t * t * t * p.x,
                     s * s * s * y + 3 * s * s * t * p.y1 + 3 * s * t * t * p.y2 + t * t * t * p.y,
                     0});
            }
        } else {
            out.push_back({p.x, p.y, 0});
        }
        x = p.x;
        y = p.y;
    }
    return out;
}

// The painter's hatch lines: their angle in the drawing, a point one passes through in pixels
// from the image's top-left corner (y down), and the pixels between them.
struct HatchLine {
    double angle;
    double baseX, baseY;
    double spacing;
};
struct HatchPattern {
    const char* name;
    double angle; // of the pattern
    int count;
    HatchLine lines[2];
};
const double kDiagonal = kHatchSpacing / std::numbers::sqrt2;
// Named for the predefined patterns every CAD program has (ANSI31, lines at 45 degrees, and
// SQUARE, a grid), turned to the painter's directions; the lines written are the painter's.
const HatchPattern kPatterns[] = {
    {"ANSI31", 315, 1, {{0, 0.5, 0.5, kHatchSpacing}}},
    {"ANSI31", 45, 1, {{90, 0.5, 0.5, kHatchSpacing}}},
    {"ANSI31", 0, 1, {{45, 0.5, 7.5, kDiagonal}}},
    {"ANSI31", 90, 1, {{135, 0.5, 0.5, kDiagonal}}},
    {"SQUARE", 0, 2, {{0, 0.5, 0.5, kHatchSpacing}, {90, 0.5, 0.5, kHatchSpacing}}},
    {"SQUARE", 45, 2, {{45, 0.5, 7.5, kDiagonal}, {135, 0.5, 0.5, kDiagonal}}},
};

} // namespace

// ---- fills ----

void Writer::hatchHead(const geo::Fill& fill, size_t paths) {
    Paint paint;
    paint.rgb = geo::rgbOf(fill.color);
    entity("HATCH", paint);
    const bool solid = fill.kind != geo::Fill::Hatch;
    out_.text(100, "AcDbHatch");
    out_.point(10, 0, 0);
    out_.real(30, 0);
    out_.real(210, 0);
    out_.real(220, 0);
    out_.real(230, 1);
    out_.text(2, solid ? "SOLID" : kPatterns[fill.hatch].name);
    out_.integer(70, solid ? 1 : 0);
    out_.integer(71, 0);
    out_.integer(91, static_cast<int64_t>(paths));
}

void Writer::hatchTail(const geo::Fill& fill) {
    const bool solid = fill.kind != geo::Fill::Hatch;
    out_.integer(75, 0); // odd parity, as the painter fills even-odd
    out_.integer(76, 1); // predefined
    if (!solid) {
        const HatchPattern& pattern = kPatterns[fill.hatch];
        const double pixel = view_.pixel() * kMillimetres;
        out_.real(52, pattern.angle);
        out_.real(41, pattern.lines[0].spacing * pixel / kPatternSpacing);
        out_.integer(77, 0);
        out_.integer(78, pattern.count);
        for (int i = 0; i < pattern.count; ++i) {
            const HatchLine& line = pattern.lines[i];
            const double a = line.angle * std::numbers::pi / 180;
            out_.real(53, line.angle);
            out_.real(43, mm(view_.left) + line.baseX * pixel);
            out_.real(44, mm(view_.top) - line.baseY * pixel);
            // From one line to the next, across them.
            out_.real(45, -std::sin(a) * line.spacing * pixel);
            out_.real(46, std::cos(a) * line.spacing * pixel);
            out_.integer(79, 0);
        }
    }
    out_.integer(98, 0);
}

// A hatch of the boundaries; the first pass counts with none given but their number.
void Writer::hatch(const geo::Fill& fill, const std::vector<std::vector<Vertex>>& boundaries,
                   size_t paths) {
    hatchHead(fill, paths);
    if (out_.counting()) return;
    for (const std::vector<Vertex>& path : boundaries) {
        const bool bulges =
            std::any_of(path.begin(), path.end(), [](const Vertex& v) { return v.bulge != 0; });
        out_.integer(92, 2); // a polyline
        out_.integer(72, bulges ? 1 : 0);
        out_.integer(73, 1);
        out_.integer(93, static_cast<int64_t>(path.size()));
        for (const Vertex& v : path) {
            out_.point(10, v.x, v.y);
            if (bulges) out_.real(42, v.bulge);
        }
        out_.integer(97, 0);
    }
    hatchTail(fill);
}

// An ellipse or circle fill: one boundary of one elliptic edge, a whole turn.
void Writer::hatchCircle(const geo::Fill& fill, double cx, double cy, double rx, double ry) {
    hatchHead(fill, 1);
    if (out_.counting()) return;
    out_.integer(92, 1); // external, of edges
    out_.integer(93, 1);
    out_.integer(72, 3);
    out_.point(10, cx, cy);
    if (rx >= ry) {
        out_.point(11, rx, 0);
        out_.real(40, rx > 0 ? std::fmax(ry / rx, 1e-6) : 1);
    } else {
        out_.point(11, 0, ry);
        out_.real(40, std::fmax(rx / ry, 1e-6));
    }
    out_.real(50, 0);
    out_.real(51, 360);
    out_.integer(73, 1);
    out_.integer(97, 0);
    hatchTail(fill);
}

// ---- shapes ----

void Writer::pointEntity(const VecPoint& p, const VecPen& pen) {
    entity("POINT", penPaint(pen));
    out_.text(100, "AcDbPoint");
    out_.point(10, mm(p.x), mm(p.y));
}

void Writer::ellipse(const VecEllipse& e) {
    const double cx = mm(e.center.x), cy = mm(e.center.y);
    const double rx = mm(std::fabs(e.radiusX)), ry = mm(std::fabs(e.radiusY));
    const geo::Fill fill = geo::resolveBrush(e.brush);
    if (fill.kind != geo::Fill::None) hatchCircle(fill, cx, cy, rx, ry);
    if (e.pen.style == VEC_PEN_NULL) return;
    if (rx == ry) {
        entity("CIRCLE", penPaint(e.pen));
        out_.text(100, "AcDbCircle");
        out_.point(10, cx, cy);
        out_.real(40, rx);
        return;
    }
    entity("ELLIPSE", penPaint(e.pen));
    out_.text(100, "AcDbEllipse");
    out_.point(10, cx, cy);
    if (rx > ry) {
        out_.point(11, rx, 0);
        out_.real(40, std::fmax(ry / rx, 1e-6));
    } else {
        out_.point(11, 0, ry);
        out_.real(40, std::fmax(rx / ry, 1e-6));
    }
    out_.real(41, 0);
    out_.real(42, 2 * std::numbers::pi);
}

// An arc counter-clockwise from its start for a positive sweep, clockwise for a negative one:
// DXF arcs run counter-clockwise, so a negative sweep starts at its end. A whole turn is a
// circle; an arc of no sweep the dot the painter draws.
void Writer::arc(const VecArc& a) {
    if (a.pen.style == VEC_PEN_NULL) return;
    const double r = mm(std::fabs(a.radius));
    const double sweep = std::fmax(-kMaxSweep, std::fmin(kMaxSweep, a.sweepAngle)); // packed
    const double cx = mm(a.center.x), cy = mm(a.center.y);
    if (sweep == 0) {
        const double t = a.startAngle * std::numbers::pi / 180;
        VecPoint p{};
        p.x = a.center.x + std::fabs(a.radius) * std::cos(t);
        p.y = a.center.y + std::fabs(a.radius) * std::sin(t);
        pointEntity(p, a.pen);
        return;
    }
    entity(std::fabs(sweep) == kMaxSweep ? "CIRCLE" : "ARC", penPaint(a.pen));
    out_.text(100, "AcDbCircle");
    out_.point(10, cx, cy);
    out_.real(40, r);
    if (std::fabs(sweep) == kMaxSweep) return;
    double start = std::fmod(sweep > 0 ? a.startAngle : a.startAngle + sweep, 360.0);
    if (start < 0) start += 360;
    out_.text(100, "AcDbArc");
    out_.real(50, start);
    out_.real(51, start + std::fabs(sweep));
}

// A pie or chord as its outline: the arc as bulges of at most half a turn each, then the
// straight sides (a pie's two radii, a chord's chord) by the closed polyline's last edges.
void Writer::filledArc(uint32_t kind, const VecFilledArc& a) {
    const double r = std::fabs(a.radius);
    const double sweep = std::fmax(-kMaxSweep, std::fmin(kMaxSweep, a.sweepAngle)); // packed
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 180.0)));
    const double step = sweep / pieces;
    const double bulge = std::tan(step * std::numbers::pi / 180 / 4);
    std::vector<Vertex> vertices;
    if (kind == VEC_PIE) vertices.push_back({mm(a.center.x), mm(a.center.y), 0});
    for (int i = 0; i <= pieces; ++i) {
        const double t = (a.startAngle + step * i) * std::numbers::pi / 180;
        vertices.push_back({mm(a.center.x + r * std::cos(t)), mm(a.center.y + r * std::sin(t)),
                            i < pieces ? bulge : 0});
    }
    const geo::Fill fill = geo::resolveBrush(a.brush);
    if (fill.kind != geo::Fill::None) hatch(fill, {vertices}, 1);
    if (a.pen.style != VEC_PEN_NULL) lwpolyline(vertices, true, penPaint(a.pen));
}

// An object of the shared geometry's shape: its filled figures in one hatch (one boundary each;
// a polydraw path fills only its closed ones), then every figure stroked, each as one
// LWPOLYLINE when it is straight and as one SPLINE when it is not.
void Writer::outlined(const VecPen& pen) {
    if (shape_.fill.kind != geo::Fill::None) {
        std::vector<std::vector<Vertex>> boundaries;
        figuresOf(shape_.filled(), figures_);
        if (!out_.counting())
            for (const Figure& f : figures_)
                boundaries.push_back(flattened(f));
        if (!figures_.empty()) hatch(shape_.fill, boundaries, figures_.size());
    }
    if (!shape_.pen.visible) return;
    figuresOf(shape_.outline, figures_);
    const Paint paint = penPaint(pen);
    for (const Figure& f : figures_)
        figure(f, paint);
}

void Writer::shape(uint32_t kind, const VecAnyObject& d) {
    auto notNumbers = [&] {
        if (out_.counting()) ++losses_.notNumbers;
    };
    switch (kind) {
    case VEC_POINT:
        if (!finite(d.point.position.x, d.point.position.y)) return notNumbers();
        if (d.point.pen.style != VEC_PEN_NULL) pointEntity(d.point.position, d.point.pen);
        return;
    case VEC_LINE: {
        const VecPoint& a = d.line.pointA;
        const VecPoint& b = d.line.pointB;
        if (!finite(a.x, a.y, b.x, b.y)) return notNumbers();
        if (d.line.pen.style == VEC_PEN_NULL) return;
        entity("LINE", penPaint(d.line.pen));
        out_.text(100, "AcDbLine");
        out_.point(10, mm(a.x), mm(a.y));
        out_.point(11, mm(b.x), mm(b.y));
        return;
    }
    case VEC_RECTANGLE:
    case VEC_POLYLINE:
    case VEC_POLYGON:
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE:
    case VEC_POLYDRAW: {
        // False for no points, which is nothing lost, and for coordinates that are not numbers.
        if (!geo::buildShape(kind, d, view_.scale, shape_))
            return pointCount(kind, d) > 0 ? notNumbers() : void();
        outlined(*geo::objectPen(kind, d)); // every kind of this case has one
        return;
    }
    case VEC_ELLIPSE:
        if (!finite(d.ellipse.center.x, d.ellipse.center.y, d.ellipse.radiusX, d.ellipse.radiusY))
            return notNumbers();
        ellipse(d.ellipse);
        return;
    case VEC_CIRCLE: {
        const VecCircle& c = d.circle;
        if (!finite(c.center.x, c.center.y, c.radius)) return notNumbers();
        VecEllipse e{};
        e.center = c.center;
        e.pen = c.pen;
        e.brush = c.brush;
        e.radiusX = e.radiusY = c.radius;
        ellipse(e);
        return;
    }
    case VEC_ARC:
        if (!finite(d.arc.center.x, d.arc.center.y, d.arc.radius) ||
            !finite(d.arc.startAngle, d.arc.sweepAngle))
            return notNumbers();
        arc(d.arc);
        return;
    case VEC_PIE:
    case VEC_CHORD:
        if (!finite(d.filledArc.center.x, d.filledArc.center.y, d.filledArc.radius) ||
            !finite(d.filledArc.startAngle, d.filledArc.sweepAngle))
            return notNumbers();
        filledArc(kind, d.filledArc);
        return;
    case VEC_TEXT:
        if (!finite(d.text.anchor.x, d.text.anchor.y, d.text.height)) return notNumbers();
        text(d.text);
        return;
    case VEC_RASTER:
        if (out_.counting()) ++losses_.pictures;
        return;
    default:
        return;
    }
}

} // namespace drw::dxf
