// Pens and brushes: the pen's width and dash pattern in device pixels, the hatch tiles.

#include <cairo.h>

#include <cstring>

#include "paint_internal.h"

namespace vec::paint {

namespace {

constexpr double kMaxPenPixels = 65536.0;

} // namespace

double penPixels(const Painter& painter, const VecPen& pen) {
    const double width = pen.width > 0 ? static_cast<double>(pen.width) * painter.view.scale : 0;
    if (!(width >= 1.0)) return 1.0; // also NaN
    return width < kMaxPenPixels ? width : kMaxPenPixels;
}

// The pen's dash pattern in device pixels, growing with pens wider than 3 pixels; 0 entries
// for a solid pen.
int dashPattern(uint32_t style, double widthPixels, double (&dashes)[6]) {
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

void applyPen(cairo_t* cairo, const VecPen& pen, double widthPixels) {
    setSourceColor(cairo, pen.color);
    cairo_set_line_width(cairo, widthPixels);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    double dashes[6];
    const int count = dashPattern(pen.style, widthPixels, dashes);
    cairo_set_dash(cairo, count > 0 ? dashes : nullptr, count, 0);
    cairo_set_line_cap(cairo, count > 0 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
}

bool brushFills(const VecBrush& brush) {
    return brush.style != VEC_BRUSH_NULL;
}

// The rows of the 8 x 8 hatch tile (bit x of row y set where the line is); false for patterns
// the kernel does not define.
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

uint32_t opaqueArgb(uint32_t color) {
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

} // namespace vec::paint
