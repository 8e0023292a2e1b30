// Outlines flattened and clipped to a box, in drawing units, for the shapes that reach far
// beyond the page (see pdf_shapes.cpp).
#include <algorithm>
#include <cmath>

#include "pdf_page.h"

namespace drw::pdf {

namespace {

// Turns outlines into straight runs of points with running lengths, and cuts polygons and segments
// to a box. flattenOutline walks the outline's operations and passes cubics to a recursive
// splitter, which appends to the caller's Flattened. The clippers take the box one edge at a time
// with a shared inside test and crossing formula, so each edge works on what the edges before it
// left. clipPolygon reads flat.polygon, which flattenOutline neither clears nor fills, so the
// caller puts the points there first.
constexpr int kMaxDepth = 48;
// Flattened points are pulled in to this magnitude, so that differences of coordinates stay
// finite; points that far out are never on the page.
constexpr double kClamp = 1e150;

using geo::Point;

Point clamped(Point p) {
    return {std::clamp(p.x, -kClamp, kClamp), std::clamp(p.y, -kClamp, kClamp)};
}

// Halved before adding, so that the sum of two huge coordinates does not overflow.
Point midpoint(Point a, Point b) {
    return {a.x * 0.5 + b.x * 0.5, a.y * 0.5 + b.y * 0.5};
}

double length(Point a, Point b) {
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    return std::isfinite(d) ? d : kClamp;
}

bool touches(const geo::Box& box, const geo::Box& guard) {
    return box.maxX >= guard.minX && box.minX <= guard.maxX && box.maxY >= guard.minY &&
           box.minY <= guard.maxY;
}

// The curve stays within 3/4 of its control points' largest distance from the chord.
bool flatEnough(Point p0, Point c1, Point c2, Point p3, double tolerance) {
    // Each control point is measured from the point a third of the chord away from its own end, so
    // one that overshoots along the chord also forces a split. For (0,0), (1,1), (2,1), (3,0) the
    // largest offset is 1, and the curve passes at a tolerance of 0.75.
    const double d1x = c1.x - (p0.x * (2.0 / 3) + p3.x / 3);
    const double d1y = c1.y - (p0.y * (2.0 / 3) + p3.y / 3);
    const double d2x = c2.x - (p0.x / 3 + p3.x * (2.0 / 3));
    const double d2y = c2.y - (p0.y / 3 + p3.y * (2.0 / 3));
    const double d = std::max({std::fabs(d1x), std::fabs(d1y), std::fabs(d2x), std::fabs(d2y)});
    return d * 0.75 <= tolerance;
}

struct Flattener {
    const geo::Box& guard;
    double tolerance;
    Flattened& flat;
    double along = 0;

    void add(Point p) {
        flat.points.push_back(clamped(p));
        flat.along.push_back(along);
    }

    // Appends only the end of each piece, so p0 must already be in flat.points. The depth limit
    // bounds the recursion when the tolerance is never met.
    void curve(Point p0, Point c1, Point c2, Point p3, int depth) {
        geo::Box box;
        box.add(p0.x, p0.y);
        box.add(c1.x, c1.y);
        box.add(c2.x, c2.y);
        box.add(p3.x, p3.y);
        // A cubic lies within the box of its control points, so a box clear of the guard needs no
        // splitting. Such a piece with points (0,0), (0,3), (4,3), (4,0) adds (4 + 10) / 2 = 7 to
        // along.
        const bool outside = !touches(box, guard);
        if (outside || depth >= kMaxDepth || flatEnough(p0, c1, c2, p3, tolerance)) {
            // Beyond the guard the chord stands for the piece; its distance is about the
            // curve's (the mean of chord and control polygon), so that dashes keep their places.
            along += outside
                         ? (length(p0, p3) + length(p0, c1) + length(c1, c2) + length(c2, p3)) / 2
                         : length(p0, p3);
            add(p3);
            return;
        }
        const Point a = midpoint(p0, c1);
        const Point b = midpoint(c1, c2);
        const Point c = midpoint(c2, p3);
        const Point ab = midpoint(a, b);
        const Point bc = midpoint(b, c);
        const Point middle = midpoint(ab, bc);
        // First half first: points and along both grow in the curve's order.
        curve(p0, a, ab, middle, depth + 1);
        curve(middle, bc, c, p3, depth + 1);
    }
};

enum class Edge { Left, Right, Bottom, Top };

bool inside(Point p, Edge edge, double value) {
    switch (edge) {
    case Edge::Left:
        return p.x >= value;
    case Edge::Right:
        return p.x <= value;
    case Edge::Bottom:
        return p.y >= value;
    case Edge::Top:
        return p.y <= value;
    }
    return false;
}

// Where a-b crosses the edge, found on the edge itself, so that a segment parallel to an axis
// keeps its other coordinate exactly however far away its ends lie.
Point cross(Point a, Point b, Edge edge, double value) {
    // The callers have one end on each side of the edge, so the divisor is not zero. From (0,0) to
    // (10,5) with the left edge at 4, t is 0.4 and the result (4,2).
    if (edge == Edge::Left || edge == Edge::Right) {
        const double t = (value - a.x) / (b.x - a.x);
        return {value, a.y + t * (b.y - a.y)};
    }
    const double t = (value - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), value};
}

// One pass of polygon clipping against a single edge. out is cleared first, so it must not be the
// same vector as in.
void clipEdge(const std::vector<Point>& in, std::vector<Point>& out, Edge edge, double value) {
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const Point current = in[i];
        // The first point's predecessor is the last one, which closes the polygon without a
        // repeated point.
        const Point previous = in[(i + n - 1) % n];
        const bool currentIn = inside(current, edge, value);
        const bool previousIn = inside(previous, edge, value);
        if (currentIn) {
            if (!previousIn) out.push_back(cross(previous, current, edge, value));
            out.push_back(current);
        } else if (previousIn) {
            out.push_back(cross(previous, current, edge, value));
        }
    }
}

} // namespace

void flattenOutline(const geo::Outline& outline, const geo::Box& guard, double tolerance,
                    Flattened& flat) {
    flat.points.clear();
    flat.along.clear();
    flat.starts.clear();
    flat.closed.clear();
    Flattener flattener{guard, tolerance, flat};
    const auto& points = outline.points();
    size_t k = 0;
    Point current{0, 0};
    Point start{0, 0};
    bool open = false; // a figure takes points
    auto figure = [&](Point p) {
        flat.starts.push_back(static_cast<uint32_t>(flat.points.size()));
        flat.closed.push_back(0);
        flattener.along = 0;
        start = current = p;
        flattener.add(p);
        open = true;
    };
    for (const geo::Outline::Op op : outline.ops()) {
        // Drawing after a Close, or before the first Move, begins a new figure at the last start
        // point, which is (0,0) at first.
        if (!open && op != geo::Outline::Move && op != geo::Outline::Close) figure(start);
        switch (op) {
        case geo::Outline::Move:
            figure(points[k]);
            break;
        case geo::Outline::Line:
            flattener.along += length(current, points[k]);
            current = points[k];
            flattener.add(current);
            break;
        case geo::Outline::Cubic:
            flattener.curve(current, points[k], points[k + 1], points[k + 2], 0);
            current = points[k + 2];
            break;
        case geo::Outline::Close:
            // Only the flag records the closing side: no point is added for it, and along does not
            // include its length.
            if (open) flat.closed.back() = 1;
            open = false;
            current = start;
            break;
        }
        k += static_cast<size_t>(geo::opPoints(op));
    }
}

// The passes alternate between polygon and spare; their even number leaves the result in polygon.
void clipPolygon(Flattened& flat, const geo::Box& box) {
    clipEdge(flat.polygon, flat.spare, Edge::Left, box.minX);
    clipEdge(flat.spare, flat.polygon, Edge::Right, box.maxX);
    clipEdge(flat.polygon, flat.spare, Edge::Bottom, box.minY);
    clipEdge(flat.spare, flat.polygon, Edge::Top, box.maxY);
}

// Moves a and b in place and reports which ends were moved. When it returns false they may already
// have been changed. In a box from 0 to 10, (-5,2)-(15,2) becomes (0,2)-(10,2) with both flags
// set.
bool clipSegment(Point& a, Point& b, const geo::Box& box, bool& startCut, bool& endCut) {
    startCut = false;
    endCut = false;
    const struct {
        Edge edge;
        double value;
    } edges[] = {{Edge::Left, box.minX},
                 {Edge::Right, box.maxX},
                 {Edge::Bottom, box.minY},
                 {Edge::Top, box.maxY}};
    for (const auto& e : edges) {
        const bool aIn = inside(a, e.edge, e.value);
        const bool bIn = inside(b, e.edge, e.value);
        // Also catches a segment that passes a corner: (-4,8)-(2,14) is first cut to (0,12) at the
        // left, then lies wholly above a top of 10.
        if (!aIn && !bIn) return false;
        if (!aIn) {
            a = cross(a, b, e.edge, e.value);
            startCut = true;
        } else if (!bIn) {
            b = cross(a, b, e.edge, e.value);
            endCut = true;
        }
    }
    return true;
}

} // namespace drw::pdf
