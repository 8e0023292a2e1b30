// Arcs, pies and chords at the awkward angles, saved and loaded again, compared as what they
// draw: 64 points along each outline must lie within one file unit of the other outline,
// whatever records the save chose (one arc, two arcs, an ellipse or a polygon).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "save_support.h"

namespace savetest {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 1.0 + 1e-6;

struct Arc {
    double cx, cy, r, start, sweep; // r > 0 once normalised
};
struct Segment {
    double ax, ay, bx, by;
};
// An outline: arcs and straight pieces.
struct Outline {
    std::vector<Arc> arcs;
    std::vector<Segment> segments;
};

Arc normalisedArc(double cx, double cy, double r, double start, double sweep) {
    if (r < 0) return {cx, cy, -r, start + 180, sweep};
    return {cx, cy, r, start, sweep};
}

void pointAt(const Arc& a, double angle, double& x, double& y) {
    x = a.cx + a.r * std::cos(angle * kPi / 180);
    y = a.cy + a.r * std::sin(angle * kPi / 180);
}

// The outline the kernel draws: the arc, and for a pie its two radii, for a chord the line
// between its ends; a full circle (a sweep of 360 or more) is the circle alone.
Outline outlineOf(uint32_t kind, const Arc& a) {
    Outline o;
    o.arcs.push_back(a);
    if (std::fabs(a.sweep) >= 360 || kind == VEC_ARC) return o;
    double sx, sy, ex, ey;
    pointAt(a, a.start, sx, sy);
    pointAt(a, a.start + a.sweep, ex, ey);
    if (kind == VEC_PIE) {
        o.segments.push_back({a.cx, a.cy, sx, sy});
        o.segments.push_back({a.cx, a.cy, ex, ey});
    } else {
        o.segments.push_back({sx, sy, ex, ey});
    }
    return o;
}

double distanceToSegment(const Segment& s, double x, double y) {
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double length = dx * dx + dy * dy;
    double t = length > 0 ? ((x - s.ax) * dx + (y - s.ay) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (s.ax + t * dx), y - (s.ay + t * dy));
}

double distanceToArc(const Arc& a, double x, double y) {
    const double radial = std::fabs(std::hypot(x - a.cx, y - a.cy) - a.r);
    if (std::fabs(a.sweep) >= 360) return radial;
    // Whether the point's angle lies on the arc, measured from its start in its direction.
    double along = std::atan2(y - a.cy, x - a.cx) * 180 / kPi - a.start;
    if (a.sweep < 0) along = -along;
    along = std::fmod(std::fmod(along, 360) + 360, 360);
    if (along <= std::fabs(a.sweep)) return radial;
    double sx, sy, ex, ey;
    pointAt(a, a.start, sx, sy);
    pointAt(a, a.start + a.sweep, ex, ey);
    return std::min(std::hypot(x - sx, y - sy), std::hypot(x - ex, y - ey));
}

double distance(const Outline& o, double x, double y) {
    double best = 1e300;
    for (const Arc& a : o.arcs)
        best = std::min(best, distanceToArc(a, x, y));
    for (const Segment& s : o.segments)
        best = std::min(best, distanceToSegment(s, x, y));
    return best;
}

// 64 points along each arc, 16 along each straight piece.
std::vector<std::pair<double, double>> samples(const Outline& o) {
    std::vector<std::pair<double, double>> out;
    for (const Arc& a : o.arcs)
        for (int i = 0; i < 64; ++i) {
            double x, y;
            pointAt(a, a.start + std::max(-360.0, std::min(360.0, a.sweep)) * i / 63, x, y);
            out.emplace_back(x, y);
        }
    for (const Segment& s : o.segments)
        for (int i = 0; i < 16; ++i)
            out.emplace_back(s.ax + (s.bx - s.ax) * i / 15, s.ay + (s.by - s.ay) * i / 15);
    return out;
}

// Further than the tolerance, the largest distance of `from`'s samples to `to`.
double farthest(const Outline& from, const Outline& to) {
    double worst = 0;
    for (const auto& [x, y] : samples(from))
        worst = std::max(worst, distance(to, x, y));
    return worst;
}

int32_t collectObject(VectorHandle*, ObjectHandle* object, void* userData) {
    static_cast<std::vector<ObjectHandle>*>(userData)->push_back(*object);
    return 1;
}

// The outline of everything the reloaded layer holds.
Outline loadedOutline(VectorHandle* vector) {
    Outline o;
    LayerHandle layer{};
    EXPECT_EQ(vecGetLayerByIndex(vector, 0, &layer), 1);
    std::vector<ObjectHandle> objects;
    EXPECT_EQ(vecEnumObjects(vector, &layer, collectObject, &objects, 0), 1);
    for (const ObjectHandle& h : objects) {
        VecAnyObject d;
        std::memset(&d, 0, sizeof d);
        d.header.size = vecDescriptionSize(h.kind);
        d.header.objectKind = h.kind;
        EXPECT_EQ(vecGetObject(vector, &h, h.kind, &d.header), 1);
        switch (h.kind) {
        case VEC_ARC:
            o.arcs.push_back(normalisedArc(d.arc.center.x, d.arc.center.y, d.arc.radius,
                                           d.arc.startAngle, d.arc.sweepAngle));
            break;
        case VEC_PIE:
        case VEC_CHORD: {
            const Outline part =
                outlineOf(h.kind, normalisedArc(d.filledArc.center.x, d.filledArc.center.y,
                                                d.filledArc.radius, d.filledArc.startAngle,
                                                d.filledArc.sweepAngle));
            o.arcs.insert(o.arcs.end(), part.arcs.begin(), part.arcs.end());
            o.segments.insert(o.segments.end(), part.segments.begin(), part.segments.end());
            break;
        }
        case VEC_ELLIPSE:
            EXPECT_EQ(val(d.ellipse.radiusX), val(d.ellipse.radiusY)) << "a circle";
            o.arcs.push_back(
                normalisedArc(d.ellipse.center.x, d.ellipse.center.y, d.ellipse.radiusX, 0, 360));
            break;
        case VEC_POLYGON:
            for (int32_t i = 0; i < d.polygon.pointCount; ++i) {
                const VecPoint& a = d.polygon.points[i];
                const VecPoint& b = d.polygon.points[(i + 1) % d.polygon.pointCount];
                o.segments.push_back({a.x, a.y, b.x, b.y});
            }
            break;
        default:
            ADD_FAILURE() << "unexpected kind " << h.kind;
        }
        EXPECT_EQ(vecFreeObject(h.kind, &d.header), 1);
    }
    return o;
}

class ArcRoundTripTest : public SaveTest {};

TEST_F(ArcRoundTripTest, AwkwardAnglesComeBackCoveringTheSamePartOfTheCircle) {
    const uint32_t kinds[] = {VEC_ARC, VEC_PIE, VEC_CHORD};
    // Within a degree of the 180-degree line, of 0 and of 90 and -90.
    const double starts[] = {180, -180, 179.6, -179.6, 0.4, -0.4, 90.5, -89.5, 45};
    const double sweeps[] = {1, -1, 179, -179, 181, -181, 358, -358, 360, -360};
    const double radii[] = {1, 2, 30000};
    for (uint32_t kind : kinds)
        for (double radius : radii)
            for (double start : starts)
                for (double sweep : sweeps) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " radius " << radius
                                                    << " start " << start << " sweep " << sweep);
                    vecEmpty(vector.get());
                    hasLayer = false;
                    const VecPoint centre = point(100, -50);
                    if (kind == VEC_ARC) {
                        auto d = vecdesc::arc(centre, radius, start, sweep);
                        add(d);
                    } else {
                        auto d = vecdesc::filledArc(kind, centre, radius, start, sweep);
                        add(d);
                    }
                    saveOk("arc.drw");
                    drwtest::TestVector loaded;
                    ASSERT_EQ(drwtest::callLoadVector(drwtest::tempPath("arc.drw"), loaded.get()),
                              1);
                    const Outline wanted =
                        outlineOf(kind, normalisedArc(100, -50, radius, start, sweep));
                    const Outline got = loadedOutline(loaded.get());
                    EXPECT_LE(farthest(wanted, got), kTolerance) << "drawn part missing";
                    EXPECT_LE(farthest(got, wanted), kTolerance) << "more drawn than wanted";
                    vecEmpty(loaded.get());
                    if (HasFailure()) return;
                }
}

} // namespace
} // namespace savetest
