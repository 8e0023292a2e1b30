// Fills and strokes written straight into the pixels of an image surface.
//
// Cairo's own scan conversion costs time in proportion to the rows a shape spans times its
// edges, which makes strokes of long polylines and fills of busy polygons its slowest work by
// far; these two converters cost in proportion to the pixels they touch.
//  - Fills accumulate, for every pixel of the shape's box, the exact signed area its edges
//    cover (the accumulation rasteriser known from font renderers), then sum each row from
//    the left into a coverage, folded by the fill rule. Polygons are first clipped to the box,
//    which keeps the winding of every pixel inside it.
//  - Solid strokes are unions of capsules: every segment is the set of points within half the
//    pen width of it, which makes round ends and corners.
//    Coverage is the pixel centre's distance to that shape against half the width plus half a
//    pixel, combined over the stroke's segments by maximum and blended once, so overlapping
//    segments do not darken each other.
// Dashes follow the pen's pattern along each figure, starting afresh at every figure as
// cairo's do; each dash is a chain of rectangles with straight ends, joined round where it
// runs on over a corner. Segments are clipped to the area they can reach before dashing,
// keeping the phase, so a segment of any length costs only its visible part.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "paint_internal.h"

namespace vec::paint {

namespace {

// Shapes whose visible box holds more pixels are left to cairo, bounding the buffers.
constexpr double kMaxDirectPixels = 16.0 * 1024 * 1024;

inline uint32_t blendPixel(uint32_t dst, uint32_t src, uint32_t alpha) {
    // Per channel: (src * a + dst * (255 - a)) / 255, two channels at a time.
    const uint32_t inverse = 255 - alpha;
    uint32_t rb = (src & 0x00FF00FFu) * alpha + (dst & 0x00FF00FFu) * inverse + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag =
        ((src >> 8) & 0x00FF00FFu) * alpha + ((dst >> 8) & 0x00FF00FFu) * inverse + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Paints pixel (x, y) with the ink at the coverage given (0 to 255).
inline void paintPixel(const PixelTarget& target, const Ink& ink, int32_t x, int32_t y,
                       uint32_t alpha) {
    if (ink.hatch != nullptr && ((ink.hatch[y & 7] >> (x & 7)) & 1u) == 0) return;
    uint32_t* pixel =
        reinterpret_cast<uint32_t*>(target.data +
                                    static_cast<size_t>(y) * static_cast<size_t>(target.stride)) +
        x;
    *pixel = alpha >= 255 ? ink.argb : blendPixel(*pixel, ink.argb, alpha);
}

inline uint32_t alphaOf(double coverage) {
    if (!(coverage > 0)) return 0;
    if (coverage >= 1) return 255;
    return static_cast<uint32_t>(coverage * 255 + 0.5);
}

inline double smaller(double a, double b) {
    return a < b ? a : b;
}
inline double larger(double a, double b) {
    return a > b ? a : b;
}

// Integer pixel bounds of `box` within the visible area; false when nothing is left.
bool pixelBounds(const DevRect& box, const DevRect& visible, int32_t& x0, int32_t& y0, int32_t& x1,
                 int32_t& y1) {
    const double left = larger(std::floor(box.left), visible.left);
    const double top = larger(std::floor(box.top), visible.top);
    const double right = smaller(std::ceil(box.right), visible.right);
    const double bottom = smaller(std::ceil(box.bottom), visible.bottom);
    if (!(left < right && top < bottom)) return false;
    x0 = static_cast<int32_t>(left);
    y0 = static_cast<int32_t>(top);
    x1 = static_cast<int32_t>(right);
    y1 = static_cast<int32_t>(bottom);
    return true;
}

// Adds the signed area the edge p0-p1 covers to the accumulation rows (coordinates relative
// to the buffer, within 0..width and 0..height; rows are width + 2 long).
void accumulateEdge(float* buffer, int32_t width, int32_t height, DevPoint p0, DevPoint p1) {
    const size_t rowLength = static_cast<size_t>(width) + 2;
    const double right = width;
    if (p0.y == p1.y) return;
    double direction = 1;
    if (p0.y > p1.y) {
        std::swap(p0, p1);
        direction = -1;
    }
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    double x = p0.x;
    const int32_t first = std::max(0, static_cast<int32_t>(p0.y));
    const int32_t last = std::min(height, static_cast<int32_t>(std::ceil(p1.y)));
    for (int32_t y = first; y < last; ++y) {
        float* row = buffer + static_cast<size_t>(y) * rowLength;
        const double dy = smaller(y + 1.0, p1.y) - larger(static_cast<double>(y), p0.y);
        // Stepping may stray from the box by a rounding error; no index may.
        const double next = std::clamp(x + dxdy * dy, 0.0, right);
        const double d = dy * direction;
        const double xa = smaller(x, next);
        const double xb = larger(x, next);
        const double xaFloor = std::floor(xa);
        const int32_t ia = static_cast<int32_t>(xaFloor);
        const double xbCeil = std::ceil(xb);
        const int32_t ib = static_cast<int32_t>(xbCeil);
        if (ib <= ia + 1) {
            const double middle = 0.5 * (x + next) - xaFloor;
            row[ia] += static_cast<float>(d - d * middle);
            row[ia + 1] += static_cast<float>(d * middle);
        } else {
            const double s = 1.0 / (xb - xa);
            const double fa = xa - xaFloor;
            const double a0 = 0.5 * s * (1 - fa) * (1 - fa);
            const double fb = xb - xbCeil + 1;
            const double am = 0.5 * s * fb * fb;
            row[ia] += static_cast<float>(d * a0);
            if (ib == ia + 2) {
                row[ia + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - fa);
                row[ia + 1] += static_cast<float>(d * (a1 - a0));
                for (int32_t i = ia + 2; i < ib - 1; ++i)
                    row[i] += static_cast<float>(d * s);
                const double a2 = a1 + (ib - ia - 3) * s;
                row[ib - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            row[ib] += static_cast<float>(d * am);
        }
        x = next;
    }
}

double foldCoverage(double sum, bool evenOdd) {
    double v = std::fabs(sum);
    if (evenOdd) {
        v -= 2 * std::floor(v / 2);
        if (v > 1) v = 2 - v;
        return v;
    }
    return v < 1 ? v : 1;
}

// ---- strokes ----

// The coverage buffer of a stroke's box, one byte a pixel, and the runs of it in use; all zero
// between strokes.
struct CoverageArea {
    Painter& painter;
    int32_t left, top, width;
    bool full = false; // every pixel of the box is covered: nothing more to do

    uint8_t* row(int32_t y) {
        return painter.coverage.data() + static_cast<size_t>(y - top) * static_cast<size_t>(width) -
               left;
    }
    void touch(int32_t y, int32_t first, int32_t last) {
        painter.coverageRuns.push_back({y, first, last});
    }
};

// One segment from a to b as a capsule of radius `half`, its ends round or straight, within
// `region` (the area's box).
void coverSegment(CoverageArea& area, const DevRect& region, DevPoint a, DevPoint b, double half,
                  bool roundStart, bool roundEnd) {
    const double reach = half + 0.5;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double length = std::sqrt(dx * dx + dy * dy);
    double ux = 1; // along
    double uy = 0;
    if (length > 1e-9) {
        ux = dx / length;
        uy = dy / length;
    } else {
        if (!roundStart && !roundEnd) return; // a dash of no length shows nothing
        length = 0;
    }
    const double nx = -uy; // across
    const double ny = ux;

    // A pen wide enough to cover the whole box: cover it once, and the stroke is done.
    const double core = half - 0.5;
    bool covers = core > 0;
    for (int corner = 0; corner < 4 && covers; ++corner) {
        const double cx = (corner & 1 ? region.right : region.left) - a.x;
        const double cy = (corner & 2 ? region.bottom : region.top) - a.y;
        const double along = cx * ux + cy * uy;
        const double across = cx * nx + cy * ny;
        if (along >= 0 && along <= length) {
            covers = std::fabs(across) <= core;
        } else if (along < 0 ? roundStart : roundEnd) {
            const double beyond = along < 0 ? along : along - length;
            covers = beyond * beyond + across * across <= core * core;
        } else {
            covers = false;
        }
    }
    if (covers) {
        const int32_t x0 = static_cast<int32_t>(region.left);
        const int32_t x1 = static_cast<int32_t>(region.right);
        for (int32_t y = static_cast<int32_t>(region.top); y < static_cast<int32_t>(region.bottom);
             ++y) {
            std::memset(area.row(y) + x0, 255, static_cast<size_t>(x1 - x0));
            area.touch(y, x0, x1 - 1);
        }
        area.full = true;
        return;
    }

    // The rectangle `reach` around the segment, ends included.
    const double ex = reach * (std::fabs(ux) + std::fabs(nx));
    const double ey = reach * (std::fabs(uy) + std::fabs(ny));
    int32_t x0, y0, x1, y1;
    if (!pixelBounds({smaller(a.x, b.x) - ex, smaller(a.y, b.y) - ey, larger(a.x, b.x) + ex,
                      larger(a.y, b.y) + ey},
                     region, x0, y0, x1, y1)) {
        return;
    }

    // Per row, the pixel centres with |across| <= reach and -reach <= along <= length +
    // reach: each bound is linear in the centre's x, so each is an interval of x.
    const bool acrossFlat = std::fabs(nx) < 1e-12;
    const bool alongFlat = std::fabs(ux) < 1e-12;
    const double inverseNx = acrossFlat ? 0 : 1 / nx;
    const double inverseUx = alongFlat ? 0 : 1 / ux;
    for (int32_t y = y0; y < y1; ++y) {
        const double cy = y + 0.5 - a.y;
        double lo = x0 + 0.5;
        double hi = x1 - 0.5;
        const double acrossOffset = cy * ny;
        if (acrossFlat) {
            if (acrossOffset < -reach || acrossOffset > reach) continue;
        } else {
            double e0 = (-reach - acrossOffset) * inverseNx + a.x;
            double e1 = (reach - acrossOffset) * inverseNx + a.x;
            if (e0 > e1) std::swap(e0, e1);
            lo = larger(lo, e0);
            hi = smaller(hi, e1);
        }
        const double alongOffset = cy * uy;
        if (alongFlat) {
            if (alongOffset < -reach || alongOffset > length + reach) continue;
        } else {
            double e0 = (-reach - alongOffset) * inverseUx + a.x;
            double e1 = (length + reach - alongOffset) * inverseUx + a.x;
            if (e0 > e1) std::swap(e0, e1);
            lo = larger(lo, e0);
            hi = smaller(hi, e1);
        }
        if (!(lo <= hi)) continue;
        const int32_t first = std::max(x0, static_cast<int32_t>(std::ceil(lo - 0.5)));
        const int32_t last = std::min(x1 - 1, static_cast<int32_t>(std::floor(hi - 0.5)));
        if (first > last) continue;
        uint8_t* row = area.row(y);
        double cx = first + 0.5 - a.x;
        double along = cx * ux + cy * uy;
        double across = cx * nx + cy * ny;
        for (int32_t x = first; x <= last; ++x, along += ux, across += nx) {
            const double side = std::fabs(across);
            double coverage;
            if (along < 0) {
                coverage = roundStart ? reach - std::sqrt(along * along + side * side)
                                      : smaller(reach - side, 0.5 + along);
            } else if (along > length) {
                const double beyond = along - length;
                coverage = roundEnd ? reach - std::sqrt(beyond * beyond + side * side)
                                    : smaller(reach - side, 0.5 + length - along);
            } else {
                coverage = reach - side;
                if (!roundStart) coverage = smaller(coverage, 0.5 + along);
                if (!roundEnd) coverage = smaller(coverage, 0.5 + length - along);
            }
            const uint32_t alpha = alphaOf(coverage);
            if (alpha > row[x]) row[x] = static_cast<uint8_t>(alpha);
        }
        area.touch(y, first, last);
    }
}

// Clips the segment to the rectangle edge by edge; false when nothing is left.
bool clipToRect(DevPoint& a, DevPoint& b, const DevRect& r) {
    auto cutX = [](DevPoint p, DevPoint q, double x) {
        return DevPoint{x, p.y + (q.y - p.y) * ((x - p.x) / (q.x - p.x))};
    };
    auto cutY = [](DevPoint p, DevPoint q, double y) {
        return DevPoint{p.x + (q.x - p.x) * ((y - p.y) / (q.y - p.y)), y};
    };
    if (a.x < r.left && b.x < r.left) return false;
    if (a.x < r.left) a = cutX(a, b, r.left);
    if (b.x < r.left) b = cutX(b, a, r.left);
    if (a.x > r.right && b.x > r.right) return false;
    if (a.x > r.right) a = cutX(a, b, r.right);
    if (b.x > r.right) b = cutX(b, a, r.right);
    if (a.y < r.top && b.y < r.top) return false;
    if (a.y < r.top) a = cutY(a, b, r.top);
    if (b.y < r.top) b = cutY(b, a, r.top);
    if (a.y > r.bottom && b.y > r.bottom) return false;
    if (a.y > r.bottom) a = cutY(a, b, r.bottom);
    if (b.y > r.bottom) b = cutY(b, a, r.bottom);
    return true;
}

double distanceBetween(DevPoint a, DevPoint b) {
    const double dx = std::fabs(b.x - a.x);
    const double dy = std::fabs(b.y - a.y);
    if (dx < 1e150 && dy < 1e150) return std::sqrt(dx * dx + dy * dy);
    const double m = larger(dx, dy); // scaled, against overflow
    return std::isfinite(m) ? m * std::sqrt((dx / m) * (dx / m) + (dy / m) * (dy / m)) : m;
}

// Where a figure is in its dash pattern.
struct DashState {
    const StrokeStyle& style;
    double period = 0;
    int index = 0;
    double left = 0; // of the current dash or gap
    bool on = true;

    explicit DashState(const StrokeStyle& s) : style(s) {
        for (int i = 0; i < s.dashCount; ++i)
            period += s.dashes[i];
        reset();
    }
    void reset() {
        index = 0;
        left = style.dashes[0];
        on = true;
    }
    // Part of the current dash lies behind.
    bool begun() const { return left < style.dashes[index]; }
    void advance(double distance) {
        if (!std::isfinite(distance)) return; // a distance past all measure: no phase to keep
        if (period > 0 && distance > period) distance = std::fmod(distance, period);
        while (distance > 0) {
            if (distance < left) {
                left -= distance;
                return;
            }
            distance -= left;
            index = (index + 1) % style.dashCount;
            left = style.dashes[index];
            on = !on;
        }
    }
};

// The round join where a dash runs on over a corner: the points within reach of the corner
// between the end of the segment coming in (direction `in`) and the start of the one going
// out (`out`); the segments' own rectangles cover the rest.
void coverJoin(CoverageArea& area, const DevRect& region, DevPoint corner, DevPoint in,
               DevPoint out, double half) {
    const double reach = half + 0.5;
    int32_t x0, y0, x1, y1;
    if (!pixelBounds({corner.x - reach, corner.y - reach, corner.x + reach, corner.y + reach},
                     region, x0, y0, x1, y1)) {
        return;
    }
    for (int32_t y = y0; y < y1; ++y) {
        const double ry = y + 0.5 - corner.y;
        uint8_t* row = area.row(y);
        for (int32_t x = x0; x < x1; ++x) {
            const double rx = x + 0.5 - corner.x;
            // Half a pixel of overlap with the rectangles leaves no seam between them.
            if (rx * in.x + ry * in.y < -0.5 || rx * out.x + ry * out.y > 0.5) continue;
            const uint32_t alpha = alphaOf(reach - std::sqrt(rx * rx + ry * ry));
            if (alpha > row[x]) row[x] = static_cast<uint8_t>(alpha);
        }
        area.touch(y, x0, x1 - 1);
    }
}

// The dashes along the visible stretch a-b of a segment, with straight ends.
void coverDashes(CoverageArea& area, const DevRect& region, DashState& dash, DevPoint a, DevPoint b,
                 double half) {
    const double length = distanceBetween(a, b);
    double done = 0;
    while (done < length) {
        const double step = smaller(dash.left, length - done);
        if (dash.on && step > 0) {
            const double t0 = done / length;
            const double t1 = (done + step) / length;
            coverSegment(area, region, {a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                         {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}, half, false, false);
            if (area.full) return;
        }
        done += step;
        dash.advance(step);
        if (step <= 0) break;
    }
}

// A dashed figure: cairo's dashes, straight at both ends and joined round where they run on
// over a corner (over the start of a closed figure too).
void coverDashedFigure(CoverageArea& area, const DevRect& region, const DevRect& guard,
                       DashState& dash, const DevPoint* points, const double* along, size_t count,
                       bool closed, double half) {
    dash.reset();
    const size_t segments = closed ? count : count - 1;
    DevPoint previous{0, 0}; // direction of the last segment, when its end was visible
    bool havePrevious = false;
    DevPoint first{0, 0};
    bool haveFirst = false;
    bool firstVisible = false;
    for (size_t s = 0; s < segments && !area.full; ++s) {
        const DevPoint a = points[s];
        const DevPoint b = points[(s + 1) % count];
        const double chord = distanceBetween(a, b);
        // A chord standing in for a curve beyond the guard is as long as the curve.
        const double length = s + 1 < count ? along[s + 1] - along[s] : chord;
        if (!(chord > 1e-9)) {
            dash.advance(length);
            continue; // no direction, nothing to draw
        }
        const DevPoint direction{(b.x - a.x) / chord, (b.y - a.y) / chord};
        DevPoint ca = a;
        DevPoint cb = b;
        if (!clipToRect(ca, cb, guard)) {
            dash.advance(length);
            havePrevious = false;
            if (!haveFirst) {
                first = direction;
                haveFirst = true;
            }
            continue;
        }
        const bool startVisible = ca.x == a.x && ca.y == a.y;
        dash.advance(distanceBetween(a, ca));
        if (havePrevious && startVisible && dash.on && dash.begun()) {
            coverJoin(area, region, a, previous, direction, half);
        }
        if (!haveFirst) {
            first = direction;
            haveFirst = true;
            firstVisible = startVisible;
        }
        coverDashes(area, region, dash, ca, cb, half);
        dash.advance(distanceBetween(cb, b) + (length - chord));
        havePrevious = cb.x == b.x && cb.y == b.y;
        previous = direction;
    }
    if (closed && havePrevious && firstVisible && dash.on && dash.begun()) {
        coverJoin(area, region, points[0], previous, first, half);
    }
}

// The rectangle a path of four axis-parallel sides encloses.
bool axisRectangle(const DevicePath& path, DevRect& box) {
    const std::vector<DevicePath::Op>& ops = path.ops();
    if (ops.size() != 5 || ops[0] != DevicePath::MoveTo || ops[4] != DevicePath::Close)
        return false;
    for (int i = 1; i < 4; ++i) {
        if (ops[i] != DevicePath::LineTo) return false;
    }
    const std::vector<DevPoint>& p = path.points();
    const bool across =
        p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool down = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!across && !down) return false;
    box = {smaller(p[0].x, p[2].x), smaller(p[0].y, p[2].y), larger(p[0].x, p[2].x),
           larger(p[0].y, p[2].y)};
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
           std::isfinite(box.bottom);
}

// An axis-parallel rectangle: exact coverage at its edges, whole pixels within.
void fillBox(Painter& painter, const DevRect& box, const Ink& ink) {
    int32_t x0, y0, x1, y1;
    if (!pixelBounds(box, painter.visible, x0, y0, x1, y1)) return;
    const PixelTarget& target = painter.pixels;
    for (int32_t y = y0; y < y1; ++y) {
        const double rowCover =
            smaller(y + 1.0, box.bottom) - larger(static_cast<double>(y), box.top);
        if (!(rowCover > 0)) continue;
        for (int32_t x = x0; x < x1; ++x) {
            const double cover =
                rowCover * (smaller(x + 1.0, box.right) - larger(static_cast<double>(x), box.left));
            const uint32_t alpha = alphaOf(cover);
            if (alpha == 255 && ink.hatch == nullptr && x + 1 < x1) {
                // Whole pixels up to the last column, which may be partly covered.
                uint32_t* pixel = reinterpret_cast<uint32_t*>(
                    target.data + static_cast<size_t>(y) * static_cast<size_t>(target.stride));
                const int32_t end = box.right >= x1 ? x1 : x1 - 1;
                if (rowCover >= 1 && end > x) {
                    std::fill(pixel + x, pixel + end, ink.argb);
                    x = end - 1;
                    continue;
                }
            }
            if (alpha != 0) paintPixel(target, ink, x, y, alpha);
        }
    }
    noteDirectPaint(painter, {static_cast<double>(x0), static_cast<double>(y0),
                              static_cast<double>(x1), static_cast<double>(y1)});
}

} // namespace

void beginDirectPaint(Painter& painter) {
    if (painter.cairoPending) {
        cairo_surface_flush(painter.pixels.surface);
        painter.cairoPending = false;
    }
}

void noteDirectPaint(Painter& painter, const DevRect& box) {
    if (!painter.directPending) {
        painter.directBox = box;
        painter.directPending = true;
        return;
    }
    DevRect& d = painter.directBox;
    d = {std::fmin(d.left, box.left), std::fmin(d.top, box.top), std::fmax(d.right, box.right),
         std::fmax(d.bottom, box.bottom)};
}

void beginCairoPaint(Painter& painter) {
    if (painter.pixels.surface == nullptr) return;
    if (painter.directPending) {
        const DevRect& d = painter.directBox;
        cairo_surface_mark_dirty_rectangle(
            painter.pixels.surface, static_cast<int>(d.left), static_cast<int>(d.top),
            static_cast<int>(d.right - d.left), static_cast<int>(d.bottom - d.top));
        painter.directPending = false;
    }
    painter.cairoPending = true;
}

bool scanFill(Painter& painter, const DevicePath& path, bool evenOdd, const Ink& ink) {
    beginDirectPaint(painter);
    DevRect box;
    if (axisRectangle(path, box)) {
        fillBox(painter, box, ink);
        return true;
    }
    if (!pathBounds(path, box)) return true;
    int32_t x0, y0, x1, y1;
    if (!pixelBounds(box, painter.visible, x0, y0, x1, y1)) return true;
    if (static_cast<double>(x1 - x0) * (y1 - y0) > kMaxDirectPixels) return false;
    const DevRect region{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                         static_cast<double>(y1)};
    ClipScratch& scratch = painter.scratch;
    flattenPath(path, region.grown(1), scratch, false);

    const int32_t width = x1 - x0;
    const int32_t height = y1 - y0;
    const size_t rowLength = static_cast<size_t>(width) + 2;
    const size_t cells = rowLength * static_cast<size_t>(height);
    if (painter.accumulation.size() < cells) painter.accumulation.resize(cells);
    float* buffer = painter.accumulation.data();
    std::memset(buffer, 0, cells * sizeof(float));

    const size_t figures = scratch.figureStarts.size();
    for (size_t f = 0; f < figures; ++f) {
        const size_t begin = scratch.figureStarts[f];
        const size_t end = f + 1 < figures ? scratch.figureStarts[f + 1] : scratch.flat.size();
        if (end - begin < 2) continue;
        std::vector<DevPoint>& polygon = scratch.polygonA;
        polygon.assign(scratch.flat.begin() + static_cast<ptrdiff_t>(begin),
                       scratch.flat.begin() + static_cast<ptrdiff_t>(end));
        bool inside = true;
        for (const DevPoint& p : polygon) {
            if (p.x < region.left || p.x > region.right || p.y < region.top ||
                p.y > region.bottom) {
                inside = false;
                break;
            }
        }
        if (!inside) clipPolygon(polygon, scratch.polygonB, region);
        const size_t n = polygon.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            const DevPoint& p = polygon[i];
            const DevPoint& q = polygon[(i + 1) % n];
            // Clipped points may stray from the box by a rounding error.
            const DevPoint a{std::clamp(p.x - x0, 0.0, static_cast<double>(width)),
                             std::clamp(p.y - y0, 0.0, static_cast<double>(height))};
            const DevPoint b{std::clamp(q.x - x0, 0.0, static_cast<double>(width)),
                             std::clamp(q.y - y0, 0.0, static_cast<double>(height))};
            accumulateEdge(buffer, width, height, a, b);
        }
    }

    const PixelTarget& target = painter.pixels;
    for (int32_t y = 0; y < height; ++y) {
        const float* row = buffer + static_cast<size_t>(y) * rowLength;
        double sum = 0;
        for (int32_t x = 0; x < width; ++x) {
            sum += row[x];
            const uint32_t alpha = alphaOf(foldCoverage(sum, evenOdd));
            if (alpha != 0) paintPixel(target, ink, x0 + x, y0 + y, alpha);
        }
    }
    noteDirectPaint(painter, region);
    return true;
}

bool scanStroke(Painter& painter, const DevicePath& path, const StrokeStyle& style,
                const Ink& ink) {
    beginDirectPaint(painter);
    DevRect box;
    if (!pathBounds(path, box)) return true;
    const double half = style.width / 2;
    const double reach = half + 0.5;
    const DevRect& visible = painter.visible;
    int32_t x0, y0, x1, y1;
    if (!pixelBounds(box.grown(reach), visible, x0, y0, x1, y1)) return true;
    if (static_cast<double>(x1 - x0) * (y1 - y0) > kMaxDirectPixels) return false;
    const DevRect guard = visible.grown(reach + 1);
    ClipScratch& scratch = painter.scratch;
    flattenPath(path, guard, scratch, style.dashes != nullptr && style.dashCount > 0);

    // The coverage buffer spans the stroke's box; it is all zero between strokes.
    const size_t cells = static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0);
    if (painter.coverage.size() < cells) painter.coverage.resize(cells, 0);
    painter.coverageRuns.clear();
    CoverageArea area{painter, x0, y0, x1 - x0};
    // Segments are covered within the stroke's box, which the buffer spans.
    const DevRect region{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                         static_cast<double>(y1)};

    std::optional<DashState> dashState;
    if (style.dashes != nullptr && style.dashCount > 0) dashState.emplace(style);
    DashState* dash = dashState ? &*dashState : nullptr;
    const size_t figures = scratch.figureStarts.size();
    for (size_t f = 0; f < figures && !area.full; ++f) {
        const size_t begin = scratch.figureStarts[f];
        const size_t end = f + 1 < figures ? scratch.figureStarts[f + 1] : scratch.flat.size();
        const size_t count = end - begin;
        if (count < 2) continue; // a figure that only moves draws nothing
        const bool closed = scratch.figureClosed[f] != 0;
        if (dash != nullptr) {
            coverDashedFigure(area, region, guard, *dash, &scratch.flat[begin],
                              &scratch.along[begin], count, closed, half);
            continue;
        }
        // Solid: every point within half the width of the figure, ends and corners round.
        const size_t segments = closed ? count : count - 1;
        for (size_t s = 0; s < segments && !area.full; ++s) {
            DevPoint a = scratch.flat[begin + s];
            DevPoint b = scratch.flat[begin + (s + 1) % count];
            if (clipToRect(a, b, guard)) coverSegment(area, region, a, b, half, true, true);
        }
    }

    const PixelTarget& target = painter.pixels;
    for (const CoverageRun& run : painter.coverageRuns) {
        uint8_t* row = area.row(run.y);
        for (int32_t x = run.first; x <= run.last; ++x) {
            if (row[x] != 0) {
                paintPixel(target, ink, x, run.y, row[x]);
                row[x] = 0;
            }
        }
    }
    painter.coverageRuns.clear();
    noteDirectPaint(painter, {static_cast<double>(x0), static_cast<double>(y0),
                              static_cast<double>(x1), static_cast<double>(y1)});
    return true;
}

} // namespace vec::paint
