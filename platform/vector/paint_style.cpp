// Pens and brushes resolved to what the device is told: pure functions of the description and
// the view's scale, with no cairo state.
//  - pens: solid (round caps and joins), dash, dot, dash-dot, dash-dot-dot (straight ends,
//    the pattern growing with the pen), none. The width is in drawing units, never under a
//    pixel, and never over kMaxPenPixels.
//  - brushes: solid, none, hatched with one-pixel lines 8 device pixels apart in the brush
//    colour over a transparent background. Unknown brush styles and hatch patterns fill solid.

#include <cstring>

#include "paint_internal.h"

namespace vec::paint {

namespace {

constexpr double kMaxPenPixels = 65536.0;

} // namespace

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

PenStyle resolvePen(const VecPen& pen, double scale) {
    PenStyle style;
    style.color = pen.color;
    style.visible = pen.style != VEC_PEN_NULL;
    style.width = penPixels(scale, pen);
    style.dashCount = dashPattern(pen.style, style.width, style.dashes);
    for (int i = 0; i < style.dashCount; ++i)
        style.period += style.dashes[i];
    return style;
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

BrushStyle resolveBrush(const VecBrush& brush) {
    BrushStyle style;
    style.color = brush.color;
    style.hatch = brush.hatch;
    if (brush.style == VEC_BRUSH_NULL) {
        style.fill = BrushStyle::None;
    } else if (brush.style == VEC_BRUSH_HATCHED && brush.hatch <= VEC_HATCH_DIAGCROSS) {
        style.fill = BrushStyle::Hatch;
    } else {
        style.fill = BrushStyle::Solid;
    }
    return style;
}

uint32_t opaqueArgb(uint32_t color) {
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

} // namespace vec::paint
