// Fills and strokes through cairo.

#include <cairo.h>

#include <cstring>

#include "paint_internal.h"

namespace vec::paint {

namespace {

// The hatch tile as a repeating cairo pattern, reused while pattern and colour stay.
cairo_pattern_t* hatchPattern(Painter& painter, uint32_t hatch, uint32_t color) {
    uint8_t rows[kHatchSpacing];
    if (!hatchRows(hatch, rows)) return nullptr;
    if (painter.hatchPattern != nullptr && painter.hatchKey == hatch &&
        painter.hatchColor == color) {
        return painter.hatchPattern;
    }
    if (painter.hatchPattern != nullptr) {
        cairo_pattern_destroy(painter.hatchPattern);
        painter.hatchPattern = nullptr;
    }
    cairo_surface_t* tile =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHatchSpacing, kHatchSpacing);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        painter.status = -1;
        return nullptr;
    }
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    const uint32_t argb = opaqueArgb(color);
    for (int y = 0; y < kHatchSpacing; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < kHatchSpacing; ++x)
            row[x] = (rows[y] >> x) & 1u ? argb : 0;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        painter.status = -1;
        return nullptr;
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    painter.hatchPattern = pattern;
    painter.hatchKey = hatch;
    painter.hatchColor = color;
    return pattern;
}

void applyBrush(Painter& painter, const VecBrush& brush) {
    if (brush.style == VEC_BRUSH_HATCHED) {
        cairo_pattern_t* pattern = hatchPattern(painter, brush.hatch, brush.color);
        if (pattern != nullptr) {
            cairo_set_source(painter.cairo, pattern);
            return;
        }
    }
    setSourceColor(painter.cairo, brush.color);
}

void cairoFill(Painter& painter, const DevicePath& fill, const VecBrush& brush) {
    if (emitPath(painter.cairo, fill, painter.visible, 1.0, true, painter.scratch) ==
        EmitResult::Skipped) {
        return;
    }
    applyBrush(painter, brush);
    cairo_fill(painter.cairo);
}

void cairoStroke(Painter& painter, const DevicePath& stroke, const VecPen& pen) {
    const double width = penPixels(painter, pen);
    const double margin = width / 2 + 2;
    double dashes[6];
    const int count = dashPattern(pen.style, width, dashes);
    DevRect box;
    if (count > 0 && pathBounds(stroke, box) && !painter.visible.grown(margin).contains(box)) {
        applyPen(painter.cairo, pen, width);
        strokeDashedBeyond(painter.cairo, stroke, painter.visible, margin, painter.scratch, dashes,
                           count);
        return;
    }
    if (emitPath(painter.cairo, stroke, painter.visible, margin, false, painter.scratch) ==
        EmitResult::Skipped) {
        return;
    }
    applyPen(painter.cairo, pen, width);
    cairo_stroke(painter.cairo);
}

} // namespace

// Fills `fill` with the brush, then strokes `stroke` with the pen; either may be null.
void drawPaths(Painter& painter, const DevicePath* fill, const DevicePath* stroke,
               const VecPen* pen, const VecBrush* brush) {
    if (fill != nullptr && (brush == nullptr || !brushFills(*brush))) fill = nullptr;
    if (stroke != nullptr && (pen == nullptr || pen->style == VEC_PEN_NULL)) stroke = nullptr;
    if (fill != nullptr) cairoFill(painter, *fill, *brush);
    if (stroke != nullptr) cairoStroke(painter, *stroke, *pen);
}

void drawShape(Painter& painter, const VecPen& pen, const VecBrush* brush) {
    drawPaths(painter, brush != nullptr ? &painter.path : nullptr, &painter.path, &pen, brush);
}

} // namespace vec::paint
