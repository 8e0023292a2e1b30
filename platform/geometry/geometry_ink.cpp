// Ink: where an object's ink lies, and the fit of the view that keeps a drawing's ink inside
// the image (geometry.h). A stroked outline's ink reaches half the pen's width beyond it, in
// drawing units, or half a pixel for a pen under a pixel wide; the second part shrinks as the
// scale grows, so the fit solves for the scale rather than taking the box of one.
#include <cmath>
#include <numbers>

#include "geometry.h"

namespace geo {

namespace {

constexpr double kEstimatedAdvance = 0.6; // of the height, a character, without a measure

double cubicAt(double a, double b, double c, double d, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// The parameters in (0, 1) where one coordinate of the cubic a, b, c, d turns.
int cubicTurns(double a, double b, double c, double d, double (&t)[2]) {
    // The derivative is proportional to qa t^2 + qb t + qc.
    const double p = b - a;
    const double q = c - b;
    const double r = d - c;
    const double qa = p - 2 * q + r;
    const double qb = 2 * (q - p);
    const double qc = p;
    double roots[2];
    int count = 0;
    if (std::fabs(qa) <= 1e-12 * (std::fabs(p) + std::fabs(q) + std::fabs(r))) {
        if (qb != 0) roots[count++] = -qc / qb;
    } else {
        const double discriminant = qb * qb - 4 * qa * qc;
        if (discriminant >= 0) {
            const double root = std::sqrt(discriminant);
            roots[count++] = (-qb + root) / (2 * qa);
            roots[count++] = (-qb - root) / (2 * qa);
        }
    }
    int inside = 0;
    for (int i = 0; i < count; ++i)
        if (roots[i] > 0 && roots[i] < 1) t[inside++] = roots[i];
    return inside;
}

size_t codePoints(const std::string& utf8) {
    size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The terms of a box's extent times the scale, k * scale + c for the larger of its fixed part
// [f0, f1] and its hairline part [h0, h1] grown by half a pixel each side; the largest scale
// at which every term stays within `available` pixels lowers `scale`. `bounded` tells that
// some term grows with the scale; `fits` turns false when a term cannot fit at any scale.
void limitAxis(const Box& fixed, const Box& hairline, bool x, double available, double& scale,
               bool& bounded, bool& fits) {
    const double f0 = x ? fixed.minX : fixed.minY;
    const double f1 = x ? fixed.maxX : fixed.maxY;
    const double h0 = x ? hairline.minX : hairline.minY;
    const double h1 = x ? hairline.maxX : hairline.maxY;
    auto term = [&](double k, double c) {
        if (k > 0) {
            scale = std::fmin(scale, (available - c) / k);
            bounded = true;
        } else if (c > available) {
            fits = false;
        }
    };
    if (fixed.any) term(f1 - f0, 0);
    if (hairline.any) term(h1 - h0, 1);
    if (fixed.any && hairline.any) {
        term(f1 - h0, 0.5);
        term(h1 - f0, 0.5);
    }
}

} // namespace

const VecPen* objectPen(uint32_t kind, const VecAnyObject& d) {
    switch (kind) {
    case VEC_LINE:
        return &d.line.pen;
    case VEC_RECTANGLE:
        return &d.rectangle.pen;
    case VEC_POLYLINE:
        return &d.polyline.pen;
    case VEC_POLYGON:
        return &d.polygon.pen;
    case VEC_CURVE:
        return &d.curve.pen;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return &d.curveEx.pen;
    case VEC_POLYDRAW:
        return &d.polyDraw.pen;
    case VEC_ELLIPSE:
        return &d.ellipse.pen;
    case VEC_CIRCLE:
        return &d.circle.pen;
    case VEC_ARC:
        return &d.arc.pen;
    case VEC_PIE:
    case VEC_CHORD:
        return &d.filledArc.pen;
    default:
        return nullptr;
    }
}

namespace {

// Box::add without a call for each of an outline's many points: the same operations in the
// same order, so the same box.
struct OutlineBox {
    Box box;
    void add(double x, double y) {
        if (!box.any) {
            box.minX = box.maxX = x;
            box.minY = box.maxY = y;
            box.any = true;
            return;
        }
        box.minX = std::fmin(box.minX, x);
        box.minY = std::fmin(box.minY, y);
        box.maxX = std::fmax(box.maxX, x);
        box.maxY = std::fmax(box.maxY, y);
    }
};

} // namespace

Box curveBounds(const Outline& outline) {
    OutlineBox box;
    const auto& points = outline.points();
    size_t k = 0;
    for (const Outline::Op op : outline.ops()) {
        if (op == Outline::Cubic && k > 0) {
            const Point& a = points[k - 1];
            const Point& b = points[k];
            const Point& c = points[k + 1];
            const Point& d = points[k + 2];
            box.add(d.x, d.y);
            double t[2];
            for (int i = 0, n = cubicTurns(a.x, b.x, c.x, d.x, t); i < n; ++i)
                box.add(cubicAt(a.x, b.x, c.x, d.x, t[i]), cubicAt(a.y, b.y, c.y, d.y, t[i]));
            for (int i = 0, n = cubicTurns(a.y, b.y, c.y, d.y, t); i < n; ++i)
                box.add(cubicAt(a.x, b.x, c.x, d.x, t[i]), cubicAt(a.y, b.y, c.y, d.y, t[i]));
        } else {
            for (int i = 0; i < opPoints(op); ++i)
                box.add(points[k + static_cast<size_t>(i)].x, points[k + static_cast<size_t>(i)].y);
        }
        k += static_cast<size_t>(opPoints(op));
    }
    return box.box;
}

Box textInk(const TextRun& run, const TextMetrics& metrics, const Box& glyphs) {
    const TextPlacement placement = placeText(run, metrics);
    Box box = placement.box;
    if (!glyphs.any) return box;
    const double a = run.angle * (std::numbers::pi / 180.0);
    const double c = std::cos(a) * run.size;
    const double n = std::sin(a) * run.size;
    for (const double u : {glyphs.minX, glyphs.maxX}) {
        for (const double v : {glyphs.minY, glyphs.maxY}) {
            box.add(placement.origin.x + u * c - v * n, placement.origin.y + u * n + v * c);
        }
    }
    return box;
}

void InkExtents::stroked(const Box& outline, const VecPen& pen) {
    if (!outline.any) return;
    outline_.add(outline);
    if (pen.style == VEC_PEN_NULL) {
        fixed_.add(outline);
        return;
    }
    fixed_.add(outline.grown(pen.width > 0 ? static_cast<double>(pen.width) / 2 : 0));
    hairline_.add(outline);
}

void InkExtents::add(uint32_t kind, const VecAnyObject& d, double scale, TextMeasure* measure) {
    switch (kind) {
    case VEC_TEXT: {
        TextRun run;
        if (!textRun(d.text, run)) return;
        // Not drawn: nothing to measure (nor a face to look up, which takes the font
        // machinery's locks).
        if (!(run.size * scale >= kMinTextPixels)) return;
        TextMetrics metrics;
        Box glyphs;
        if (measure == nullptr || !measure->measureInk(run, metrics, glyphs)) {
            metrics = TextMetrics{};
            metrics.advance = kEstimatedAdvance * static_cast<double>(codePoints(run.text));
            glyphs = Box{};
        }
        add(textInk(run, metrics, glyphs));
        return;
    }
    case VEC_RASTER: {
        const VecPoint& a = d.raster.pointA;
        const VecPoint& b = d.raster.pointB;
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
            !std::isfinite(b.y))
            return;
        Box box;
        box.add(a.x, a.y);
        box.add(b.x, b.y);
        add(box);
        return;
    }
    case VEC_POINT: {
        const VecPoint& p = d.point.position;
        if (d.point.pen.style == VEC_PEN_NULL || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
        Box box;
        box.add(p.x, p.y);
        stroked(box, d.point.pen);
        return;
    }
    default: {
        if (!buildShape(kind, d, scale, shape_)) return;
        const VecPen* pen = objectPen(kind, d);
        const Box box = curveBounds(shape_.outline);
        if (pen != nullptr && shape_.pen.visible) {
            stroked(box, *pen);
        } else {
            add(box);
        }
        return;
    }
    }
}

void InkExtents::merge(const InkExtents& other) {
    fixed_.add(other.fixed_);
    hairline_.add(other.hairline_);
    outline_.add(other.outline_);
}

Box InkExtents::at(double scale) const {
    Box box = fixed_;
    if (hairline_.any && scale > 0) box.add(hairline_.grown(0.5 / scale));
    return box;
}

Fit InkExtents::fit(double width, double height) const {
    double scale = INFINITY;
    bool bounded = false;
    bool fits = true;
    limitAxis(fixed_, hairline_, true, width * (1 - 2 * kFitMargin), scale, bounded, fits);
    limitAxis(fixed_, hairline_, false, height * (1 - 2 * kFitMargin), scale, bounded, fits);
    // Outlines at one point (a dot, points on top of each other) keep a unit a pixel.
    const bool point = outline_.minX == outline_.maxX && outline_.minY == outline_.maxY;
    if (!bounded) {
        scale = 1;
    } else if (point) {
        scale = std::fmin(scale, 1.0);
    }
    // An image too small for a pixel-wide pen (or a drawing too large for the numbers): the
    // outlines fitted as they are.
    if (!fits || !(scale > 0) || !std::isfinite(scale)) return fitBox(at(INFINITY), width, height);
    const Box box = at(scale);
    Fit fit;
    fit.scale = scale;
    fit.centreX = box.minX * 0.5 + box.maxX * 0.5;
    fit.centreY = box.minY * 0.5 + box.maxY * 0.5;
    if (!std::isfinite(fit.centreX)) fit.centreX = 0;
    if (!std::isfinite(fit.centreY)) fit.centreY = 0;
    return fit;
}

} // namespace geo
