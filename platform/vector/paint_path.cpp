// Device paths to cairo, culled and clipped so that cairo only sees coordinates it can hold.
//
// Cairo keeps device coordinates in 24.8 fixed point and breaks beyond about 8 million
// pixels. A path whose control points all lie within the guard rectangle (the visible area
// grown by the pen's reach) goes to cairo as it is. A path reaching beyond it is flattened,
// subdividing only the Bezier pieces that can touch the guard, and then clipped to the guard:
// polygons (for filling) with Sutherland-Hodgman, which keeps the winding of every point
// inside the guard, and segments (for stroking) edge by edge the same way. Inside the visible area
// the picture is the same either way; only the dash phase of a clipped stroke can shift.

#include <algorithm>
#include <cmath>

#include "paint_internal.h"

namespace vec::paint {

namespace {

constexpr double kFlatness = 0.1; // pixels, as cairo's own tolerance
constexpr int kMaxDepth = 48;
// Flattened points are pulled in to this magnitude before clipping, so that differences of
// coordinates stay finite; points that far out are never visible.
constexpr double kClampCoordinate = 1e150;

struct Box {
    double minX, minY, maxX, maxY;

    void add(DevPoint p) {
        if (p.x < minX) minX = p.x;
        if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.y > maxY) maxY = p.y;
    }
};

Box boxOf(DevPoint p) {
    return {p.x, p.y, p.x, p.y};
}

bool touches(const Box& box, const DevRect& rect) {
    return box.maxX >= rect.left && box.minX <= rect.right && box.maxY >= rect.top &&
           box.minY <= rect.bottom;
}

bool within(const Box& box, const DevRect& rect) {
    return box.minX >= rect.left && box.maxX <= rect.right && box.minY >= rect.top &&
           box.maxY <= rect.bottom;
}

DevPoint midpoint(DevPoint a, DevPoint b) {
    return {a.x * 0.5 + b.x * 0.5, a.y * 0.5 + b.y * 0.5};
}

// The curve stays within 3/4 of the larger control point distance from its chord.
bool flatEnough(DevPoint p0, DevPoint c1, DevPoint c2, DevPoint p3) {
    const double third = 1.0 / 3.0;
    const double d1x = c1.x - (p0.x * (2 * third) + p3.x * third);
    const double d1y = c1.y - (p0.y * (2 * third) + p3.y * third);
    const double d2x = c2.x - (p0.x * third + p3.x * (2 * third));
    const double d2y = c2.y - (p0.y * third + p3.y * (2 * third));
    const double a = std::fabs(d1x) > std::fabs(d1y) ? std::fabs(d1x) : std::fabs(d1y);
    const double b = std::fabs(d2x) > std::fabs(d2y) ? std::fabs(d2x) : std::fabs(d2y);
    const double d = a > b ? a : b;
    return d * 0.75 <= kFlatness;
}

DevPoint clamped(DevPoint p) {
    return {std::clamp(p.x, -kClampCoordinate, kClampCoordinate),
            std::clamp(p.y, -kClampCoordinate, kClampCoordinate)};
}

double distance(DevPoint a, DevPoint b) {
    const double dx = std::fabs(b.x - a.x);
    const double dy = std::fabs(b.y - a.y);
    if (dx < 1e150 && dy < 1e150) return std::sqrt(dx * dx + dy * dy);
    const double m = dx > dy ? dx : dy; // scaled, against overflow
    return std::isfinite(m) ? m * std::sqrt((dx / m) * (dx / m) + (dy / m) * (dy / m)) : m;
}

// Length of a Bezier piece: the mean of its chord and its control polygon, after splitting it
// `levels` times (the estimate's error falls about sixteenfold with each split).
double curveLength(DevPoint p0, DevPoint c1, DevPoint c2, DevPoint p3, int levels) {
    if (levels == 0) {
        const double chord = distance(p0, p3);
        const double polygon = distance(p0, c1) + distance(c1, c2) + distance(c2, p3);
        return (chord + polygon) / 2;
    }
    const DevPoint a = midpoint(p0, c1);
    const DevPoint b = midpoint(c1, c2);
    const DevPoint c = midpoint(c2, p3);
    const DevPoint ab = midpoint(a, b);
    const DevPoint bc = midpoint(b, c);
    const DevPoint middle = midpoint(ab, bc);
    return curveLength(p0, a, ab, middle, levels - 1) + curveLength(middle, bc, c, p3, levels - 1);
}

// Appends the points after p0 of the flattened curve, with their distance along the figure.
// Pieces that cannot touch the guard become their chord: the chord lies within the piece's
// control hull, so it cannot touch the guard either, and what is inside the guard is
// unchanged; their distance is still the curve's, so that dashes keep their places.
void flattenCurve(DevPoint p0, DevPoint c1, DevPoint c2, DevPoint p3, const DevRect& guard,
                  bool measure, int depth, ClipScratch& out, double& along) {
    Box box = boxOf(p0);
    box.add(c1);
    box.add(c2);
    box.add(p3);
    const bool outside = !touches(box, guard);
    if (outside || depth >= kMaxDepth || flatEnough(p0, c1, c2, p3)) {
        along += outside && measure ? curveLength(p0, c1, c2, p3, 1) : distance(p0, p3);
        out.flat.push_back(clamped(p3));
        out.along.push_back(along);
        return;
    }
    const DevPoint a = midpoint(p0, c1);
    const DevPoint b = midpoint(c1, c2);
    const DevPoint c = midpoint(c2, p3);
    const DevPoint ab = midpoint(a, b);
    const DevPoint bc = midpoint(b, c);
    const DevPoint middle = midpoint(ab, bc);
    flattenCurve(p0, a, ab, middle, guard, measure, depth + 1, out, along);
    flattenCurve(middle, bc, c, p3, guard, measure, depth + 1, out, along);
}

void flatten(const DevicePath& path, const DevRect& guard, ClipScratch& scratch, bool measure) {
    scratch.flat.clear();
    scratch.along.clear();
    scratch.figureStarts.clear();
    scratch.figureClosed.clear();
    const std::vector<DevPoint>& points = path.points();
    size_t k = 0;
    DevPoint current{0, 0};
    DevPoint figureStart{0, 0};
    double along = 0;
    bool open = false; // a figure takes points
    auto startFigure = [&](DevPoint p) {
        scratch.figureStarts.push_back(static_cast<uint32_t>(scratch.flat.size()));
        scratch.figureClosed.push_back(0);
        scratch.flat.push_back(clamped(p));
        scratch.along.push_back(0);
        along = 0;
        figureStart = p;
        current = p;
        open = true;
    };
    for (DevicePath::Op op : path.ops()) {
        switch (op) {
        case DevicePath::MoveTo:
            startFigure(points[k++]);
            break;
        case DevicePath::LineTo:
            if (!open) startFigure(figureStart);
            along += distance(current, points[k]);
            current = points[k++];
            scratch.flat.push_back(clamped(current));
            scratch.along.push_back(along);
            break;
        case DevicePath::CurveTo:
            if (!open) startFigure(figureStart);
            flattenCurve(current, points[k], points[k + 1], points[k + 2], guard, measure, 0,
                         scratch, along);
            current = points[k + 2];
            k += 3;
            break;
        case DevicePath::Close:
            if (open) scratch.figureClosed.back() = 1;
            open = false;
            current = figureStart;
            break;
        }
    }
}

enum class Edge { Left, Right, Top, Bottom };

bool insideEdge(DevPoint p, Edge edge, double value) {
    switch (edge) {
    case Edge::Left:
        return p.x >= value;
    case Edge::Right:
        return p.x <= value;
    case Edge::Top:
        return p.y >= value;
    case Edge::Bottom:
        return p.y <= value;
    }
    return false;
}

DevPoint crossEdge(DevPoint a, DevPoint b, Edge edge, double value) {
    if (edge == Edge::Left || edge == Edge::Right) {
        const double t = (value - a.x) / (b.x - a.x);
        return {value, a.y + t * (b.y - a.y)};
    }
    const double t = (value - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), value};
}

void clipPolygonEdge(const std::vector<DevPoint>& in, std::vector<DevPoint>& out, Edge edge,
                     double value) {
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const DevPoint current = in[i];
        const DevPoint previous = in[(i + n - 1) % n];
        const bool currentIn = insideEdge(current, edge, value);
        const bool previousIn = insideEdge(previous, edge, value);
        if (currentIn) {
            if (!previousIn) out.push_back(crossEdge(previous, current, edge, value));
            out.push_back(current);
        } else if (previousIn) {
            out.push_back(crossEdge(previous, current, edge, value));
        }
    }
}

// Clips the segment a-b to the rectangle edge by edge; false when nothing is left. Each cut
// point is found on the edge itself, so that a segment parallel to an axis keeps its exact
// other coordinate however far away its ends lie. Tells which ends were cut.
bool clipSegment(DevPoint& a, DevPoint& b, const DevRect& rect, bool& startCut, bool& endCut) {
    startCut = false;
    endCut = false;
    const struct {
        Edge edge;
        double value;
    } edges[] = {{Edge::Left, rect.left},
                 {Edge::Right, rect.right},
                 {Edge::Top, rect.top},
                 {Edge::Bottom, rect.bottom}};
    for (const auto& e : edges) {
        const bool aIn = insideEdge(a, e.edge, e.value);
        const bool bIn = insideEdge(b, e.edge, e.value);
        if (!aIn && !bIn) return false;
        if (!aIn) {
            a = crossEdge(a, b, e.edge, e.value);
            startCut = true;
        } else if (!bIn) {
            b = crossEdge(a, b, e.edge, e.value);
            endCut = true;
        }
    }
    return true;
}

void emitDirect(cairo_t* cairo, const DevicePath& path) {
    const std::vector<DevPoint>& p = path.points();
    size_t k = 0;
    for (DevicePath::Op op : path.ops()) {
        switch (op) {
        case DevicePath::MoveTo:
            cairo_move_to(cairo, p[k].x, p[k].y);
            ++k;
            break;
        case DevicePath::LineTo:
            cairo_line_to(cairo, p[k].x, p[k].y);
            ++k;
            break;
        case DevicePath::CurveTo:
            cairo_curve_to(cairo, p[k].x, p[k].y, p[k + 1].x, p[k + 1].y, p[k + 2].x, p[k + 2].y);
            k += 3;
            break;
        case DevicePath::Close:
            cairo_close_path(cairo);
            break;
        }
    }
}

bool emitClippedFill(cairo_t* cairo, const DevRect& guard, ClipScratch& scratch) {
    bool any = false;
    const size_t figures = scratch.figureStarts.size();
    for (size_t f = 0; f < figures; ++f) {
        const size_t begin = scratch.figureStarts[f];
        const size_t end = f + 1 < figures ? scratch.figureStarts[f + 1] : scratch.flat.size();
        if (end - begin < 3) continue; // encloses nothing
        scratch.polygonA.assign(scratch.flat.begin() + static_cast<ptrdiff_t>(begin),
                                scratch.flat.begin() + static_cast<ptrdiff_t>(end));
        clipPolygonEdge(scratch.polygonA, scratch.polygonB, Edge::Left, guard.left);
        clipPolygonEdge(scratch.polygonB, scratch.polygonA, Edge::Right, guard.right);
        clipPolygonEdge(scratch.polygonA, scratch.polygonB, Edge::Top, guard.top);
        clipPolygonEdge(scratch.polygonB, scratch.polygonA, Edge::Bottom, guard.bottom);
        if (scratch.polygonA.size() < 3) continue;
        cairo_move_to(cairo, scratch.polygonA[0].x, scratch.polygonA[0].y);
        for (size_t i = 1; i < scratch.polygonA.size(); ++i) {
            cairo_line_to(cairo, scratch.polygonA[i].x, scratch.polygonA[i].y);
        }
        cairo_close_path(cairo);
        any = true;
    }
    return any;
}

bool emitClippedStroke(cairo_t* cairo, const DevRect& guard, ClipScratch& scratch) {
    bool any = false;
    const size_t figures = scratch.figureStarts.size();
    for (size_t f = 0; f < figures; ++f) {
        const size_t begin = scratch.figureStarts[f];
        const size_t end = f + 1 < figures ? scratch.figureStarts[f + 1] : scratch.flat.size();
        const size_t count = end - begin;
        if (count < 2) continue;
        const size_t segments = scratch.figureClosed[f] ? count : count - 1;
        bool connected = false; // cairo's current point is the end of the last segment
        for (size_t s = 0; s < segments; ++s) {
            DevPoint a = scratch.flat[begin + s];
            DevPoint b = scratch.flat[begin + (s + 1) % count];
            bool startCut = false;
            bool endCut = false;
            if (!clipSegment(a, b, guard, startCut, endCut)) {
                connected = false;
                continue;
            }
            if (!connected || startCut) cairo_move_to(cairo, a.x, a.y);
            cairo_line_to(cairo, b.x, b.y);
            connected = !endCut;
            any = true;
        }
    }
    return any;
}

} // namespace

void flattenPath(const DevicePath& path, const DevRect& guard, ClipScratch& scratch, bool measure) {
    flatten(path, guard, scratch, measure);
}

void clipPolygon(std::vector<DevPoint>& polygon, std::vector<DevPoint>& spare,
                 const DevRect& rect) {
    clipPolygonEdge(polygon, spare, Edge::Left, rect.left);
    clipPolygonEdge(spare, polygon, Edge::Right, rect.right);
    clipPolygonEdge(polygon, spare, Edge::Top, rect.top);
    clipPolygonEdge(spare, polygon, Edge::Bottom, rect.bottom);
}

bool pathBounds(const DevicePath& path, DevRect& bounds) {
    const std::vector<DevPoint>& points = path.points();
    if (points.empty()) return false;
    Box box = boxOf(points[0]);
    for (const DevPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        box.add(p);
    }
    bounds = {box.minX, box.minY, box.maxX, box.maxY};
    return true;
}

namespace {

// Whether the dash pattern is on just before `distance` along a figure.
bool dashOnBefore(const double* dashes, int count, double period, double distance) {
    if (!(period > 0) || !std::isfinite(distance)) return false;
    double position = std::fmod(distance, period);
    if (position == 0) position = period;
    bool on = true;
    for (int i = 0; i < count; ++i) {
        if (position <= dashes[i]) return on && position > 0;
        position -= dashes[i];
        on = !on;
    }
    return false;
}

DevPoint unit(DevPoint a, DevPoint b) {
    const double length = distance(a, b);
    return {(b.x - a.x) / length, (b.y - a.y) / length};
}

} // namespace

void strokeInRuns(cairo_t* cairo, const DevicePath& path, const DevRect& visible, double margin,
                  ClipScratch& scratch, const double* dashes, int count, size_t maxRun) {
    const DevRect guard = visible.grown(margin);
    const bool dashed = count > 0;
    double period = 0;
    for (int i = 0; i < count; ++i)
        period += dashes[i];
    if (maxRun == 0) maxRun = 1;
    flatten(path, guard, scratch, dashed);
    // A short undashed stroke through `corner`, from the direction `in` to `out`: the round
    // join that cairo would draw there on a path stroked whole.
    auto joinAt = [&](DevPoint corner, DevPoint in, DevPoint out) {
        const double step = 0.01;
        cairo_set_dash(cairo, nullptr, 0, 0);
        cairo_move_to(cairo, corner.x - in.x * step, corner.y - in.y * step);
        cairo_line_to(cairo, corner.x, corner.y);
        cairo_line_to(cairo, corner.x + out.x * step, corner.y + out.y * step);
        cairo_stroke(cairo);
    };
    const size_t figures = scratch.figureStarts.size();
    for (size_t f = 0; f < figures; ++f) {
        const size_t begin = scratch.figureStarts[f];
        const size_t end = f + 1 < figures ? scratch.figureStarts[f + 1] : scratch.flat.size();
        const size_t points = end - begin;
        if (points < 2) continue;
        const bool closed = scratch.figureClosed[f] != 0;
        const size_t segments = closed ? points : points - 1;
        double along = 0;  // distance along the figure to the current segment's start
        bool open = false; // a run of visible segments is in cairo's path
        size_t run = 0;    // segments in that run
        bool firstShown = false;
        bool lastShown = false;
        DevPoint firstDirection{0, 0};
        DevPoint lastDirection{0, 0};
        bool haveFirst = false;
        for (size_t s = 0; s < segments; ++s) {
            const DevPoint a = scratch.flat[begin + s];
            const DevPoint b = scratch.flat[begin + (s + 1) % points];
            const double length = s + 1 < points
                                      ? scratch.along[begin + s + 1] - scratch.along[begin + s]
                                      : distance(a, b);
            DevPoint ca = a;
            DevPoint cb = b;
            bool startCut = false;
            bool endCut = false;
            const bool shown = clipSegment(ca, cb, guard, startCut, endCut);
            const bool hasDirection = distance(a, b) > 1e-9;
            const DevPoint direction = hasDirection ? unit(a, b) : DevPoint{0, 0};
            if (shown && open && !startCut && run >= maxRun) {
                // The run is long enough: it ends here and the next one goes on from this
                // point with the dash phase it has on the whole figure. Where a dash runs on
                // through the point, the join the whole figure would have there is drawn
                // apart. Undashed pens have round caps, which make the join themselves.
                cairo_stroke(cairo);
                open = false;
                if (dashed && hasDirection && haveFirst &&
                    dashOnBefore(dashes, count, period, along)) {
                    joinAt(a, lastDirection, direction);
                }
            }
            if (hasDirection) {
                if (!haveFirst) {
                    firstDirection = direction;
                    firstShown = shown && !startCut;
                    haveFirst = true;
                }
                lastDirection = direction;
                lastShown = shown && !endCut;
            }
            if (shown) {
                if (!open || startCut) {
                    if (open) cairo_stroke(cairo);
                    if (dashed) {
                        double offset = along + distance(a, ca);
                        offset = std::isfinite(offset) ? std::fmod(offset, period) : 0;
                        cairo_set_dash(cairo, dashes, count, offset);
                    }
                    cairo_move_to(cairo, ca.x, ca.y);
                    open = true;
                    run = 0;
                }
                cairo_line_to(cairo, cb.x, cb.y);
                ++run;
                if (endCut) {
                    cairo_stroke(cairo);
                    open = false;
                }
            } else if (open) {
                cairo_stroke(cairo);
                open = false;
            }
            along += length;
        }
        if (open) cairo_stroke(cairo);
        // A closed figure whose last dash runs on into its first is joined there, as cairo
        // joins it on a path it strokes whole: a short undashed corner through the start.
        if (dashed && closed && haveFirst && firstShown && lastShown &&
            dashOnBefore(dashes, count, period, along)) {
            joinAt(scratch.flat[begin], lastDirection, firstDirection);
        }
    }
    cairo_new_path(cairo);
}

EmitResult emitPath(cairo_t* cairo, const DevicePath& path, const DevRect& visible, double margin,
                    bool forFill, ClipScratch& scratch) {
    const std::vector<DevPoint>& points = path.points();
    if (points.empty() || visible.empty()) return EmitResult::Skipped;
    Box box = boxOf(points[0]);
    for (const DevPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return EmitResult::Skipped;
        box.add(p);
    }
    const DevRect guard = visible.grown(margin);
    if (!touches(box, guard)) return EmitResult::Skipped;
    if (within(box, guard)) {
        emitDirect(cairo, path);
        return EmitResult::Direct;
    }
    flatten(path, guard, scratch, false);
    const bool any =
        forFill ? emitClippedFill(cairo, guard, scratch) : emitClippedStroke(cairo, guard, scratch);
    if (!any) {
        cairo_new_path(cairo);
        return EmitResult::Skipped;
    }
    return EmitResult::Clipped;
}

} // namespace vec::paint
