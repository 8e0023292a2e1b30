// Pens, brushes and the fit of the view: pure functions of the description and the scale.
//  - pens: solid (round caps and joins), dash, dot, dash-dot, dash-dot-dot (butt caps, round
//    joins, the pattern growing with the pen), none. The width is in drawing units, never under
//    a pixel, and never over kMaxPenPixels. Unknown styles draw solid.
//  - brushes: solid, none, hatched with one-pixel lines kHatchSpacing pixels apart in the brush
//    colour over a transparent background. Unknown brush styles and hatch patterns fill solid.
#include <cmath>
#include <cstring>

#include "geometry.h"

namespace geo {

void Box::add(double x, double y) {
    if (!any) {
        minX = maxX = x;
        minY = maxY = y;
        any = true;
        return;
    }
    minX = std::fmin(minX, x);
    minY = std::fmin(minY, y);
    maxX = std::fmax(maxX, x);
    maxY = std::fmax(maxY, y);
}

void Box::add(const Box& other) {
    if (!other.any) return;
    add(other.minX, other.minY);
    add(other.maxX, other.maxY);
}

Box Box::grown(double margin) const {
    if (!any) return *this;
    Box b = *this;
    b.minX -= margin;
    b.minY -= margin;
    b.maxX += margin;
    b.maxY += margin;
    return b;
}

double penPixels(double scale, const VecPen& pen) {
    const double width = pen.width > 0 ? static_cast<double>(pen.width) * scale : 0;
    if (!(width >= 1.0)) return 1.0; // also NaN
    return width < kMaxPenPixels ? width : kMaxPenPixels;
}

int dashPattern(uint32_t style, double widthPixels, double (&dashes)[kMaxDashes]) {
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

Pen resolvePen(const VecPen& pen, double scale) {
    Pen p;
    p.color = pen.color & 0xFFFFFFu;
    p.visible = pen.style != VEC_PEN_NULL;
    p.width = penPixels(scale, pen);
    p.dashCount = dashPattern(pen.style, p.width, p.dashes);
    p.cap = p.dashCount > 0 ? Cap::Butt : Cap::Round;
    for (int i = 0; i < p.dashCount; ++i)
        p.period += p.dashes[i];
    return p;
}

Fill resolveBrush(const VecBrush& brush) {
    Fill f;
    f.color = brush.color & 0xFFFFFFu;
    if (brush.style == VEC_BRUSH_NULL) {
        f.kind = Fill::None;
    } else if (brush.style == VEC_BRUSH_HATCHED && brush.hatch <= VEC_HATCH_DIAGCROSS) {
        f.kind = Fill::Hatch;
        f.hatch = brush.hatch;
    } else {
        f.kind = Fill::Solid;
    }
    return f;
}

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

int hatchRuns(const uint8_t (&rows)[kHatchSpacing], HatchRun (&runs)[kMaxHatchRuns]) {
    int count = 0;
    for (int y = 0; y < kHatchSpacing; ++y) {
        for (int x = 0; x < kHatchSpacing;) {
            if (((rows[y] >> x) & 1u) == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < kHatchSpacing && ((rows[y] >> end) & 1u) != 0)
                ++end;
            runs[count++] = {x, y, end - x};
            x = end;
        }
    }
    return count;
}

Fit fitBox(const Box& box, double width, double height) {
    Fit fit;
    if (!box.any) return fit;
    const double spanX = box.maxX - box.minX;
    const double spanY = box.maxY - box.minY;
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
    fit.scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    fit.centreX = box.minX * 0.5 + box.maxX * 0.5;
    fit.centreY = box.minY * 0.5 + box.maxY * 0.5;
    if (!std::isfinite(fit.centreX)) fit.centreX = 0;
    if (!std::isfinite(fit.centreY)) fit.centreY = 0;
    return fit;
}

} // namespace geo
