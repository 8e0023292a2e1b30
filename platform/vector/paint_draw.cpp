// Shapes to cairo: the fill with its brush (solid, or the hatch tile as a repeating pattern:
// pixels on an image, shapes of whole pixels on a vector surface), then the outline with its pen.
// Paths go through emitPath, which culls and clips them to the visible area; a long outline, or a
// dashed one reaching beyond it, is stroked in runs (strokeInRuns).

#include <cairo.h>

#include "paint_internal.h"

namespace vec::paint {

namespace {

// The hatch tile in pixels: what an image shows of it.
cairo_surface_t* pixelTile(const uint8_t (&rows)[kHatchSpacing], uint32_t color) {
    cairo_surface_t* tile =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHatchSpacing, kHatchSpacing);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) return tile;
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    // 0x00BBGGRR as cairo's opaque 0xAARRGGBB.
    const uint32_t argb =
        0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    for (int y = 0; y < kHatchSpacing; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < kHatchSpacing; ++x)
            row[x] = (rows[y] >> x) & 1u ? argb : 0;
    }
    cairo_surface_mark_dirty(tile);
    return tile;
}

// The hatch tile as shapes, for vector surfaces (PDF, a recording): each run of pixels the
// image tile sets as a filled rectangle of whole pixels, as the SVG writer writes it. A page
// then shows the image's lines at its size, crisp and a pixel wide in any client, and stays
// vector at any zoom. Stroked one-pixel lines cannot: a client antialiases a diagonal over
// three pixels, and snaps thin strokes to pixel centres, which at the tile's edges leaves each
// horizontal and vertical line half a pixel short.
cairo_surface_t* vectorTile(const uint8_t (&rows)[kHatchSpacing], uint32_t color) {
    const double side = kHatchSpacing;
    const cairo_rectangle_t extents{0, 0, side, side};
    cairo_surface_t* tile = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cairo = cairo_create(tile);
    geo::HatchRun runs[geo::kMaxHatchRuns];
    const int count = geo::hatchRuns(rows, runs);
    for (int i = 0; i < count; ++i)
        cairo_rectangle(cairo, runs[i].x, runs[i].y, runs[i].length, 1);
    setSourceColor(cairo, color);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    return tile;
}

// The hatch tile as a repeating cairo pattern, reused while pattern and colour stay: pixels on
// an image, shapes on a vector surface (PDF, a recording).
cairo_pattern_t* hatchPattern(Painter& painter, uint32_t hatch, uint32_t color) {
    uint8_t rows[kHatchSpacing];
    if (!geo::hatchRows(hatch, rows)) return nullptr;
    if (painter.hatchPattern != nullptr && painter.hatchKey == hatch &&
        painter.hatchColor == color) {
        return painter.hatchPattern;
    }
    if (painter.hatchPattern != nullptr) {
        cairo_pattern_destroy(painter.hatchPattern);
        painter.hatchPattern = nullptr;
    }
    // Cairo 1.16's SVG surface loses memory over a pattern of a recording surface, so the SVG it
    // writes (text as paths) keeps the pixel tile.
    const bool svgTarget =
        cairo_surface_get_type(cairo_get_target(painter.cairo)) == CAIRO_SURFACE_TYPE_SVG;
    const bool shapes = !painter.imageTarget && !svgTarget;
    cairo_surface_t* tile = shapes ? vectorTile(rows, color) : pixelTile(rows, color);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        painter.status = -1;
        return nullptr;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        painter.status = -1;
        return nullptr;
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    if (!shapes) cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    painter.hatchPattern = pattern;
    painter.hatchKey = hatch;
    painter.hatchColor = color;
    return pattern;
}

void applyBrush(Painter& painter, const geo::Fill& brush) {
    if (brush.kind == geo::Fill::Hatch) {
        cairo_pattern_t* pattern = hatchPattern(painter, brush.hatch, brush.color);
        if (pattern != nullptr) {
            cairo_set_source(painter.cairo, pattern);
            return;
        }
    }
    setSourceColor(painter.cairo, brush.color);
}

void applyPen(cairo_t* cairo, const geo::Pen& pen) {
    setSourceColor(cairo, pen.color);
    cairo_set_line_width(cairo, pen.width);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(cairo, pen.dashCount > 0 ? pen.dashes : nullptr, pen.dashCount, pen.phase);
    cairo_set_line_cap(cairo,
                       pen.cap == geo::Cap::Butt ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
}

void cairoFill(Painter& painter, const DevicePath& fill, const geo::Fill& brush) {
    if (emitPath(painter.cairo, fill, painter.visible, 1.0, true, painter.scratch) ==
        EmitResult::Skipped) {
        return;
    }
    applyBrush(painter, brush);
    cairo_fill(painter.cairo);
}

void cairoStroke(Painter& painter, const DevicePath& stroke, const geo::Pen& pen) {
    const double margin = penReach(pen);
    DevRect box;
    // A long path, or a dashed one reaching beyond the view, is stroked in runs: cairo's own
    // dashing of what lies beyond would start from coordinates it cannot hold, and its stroker
    // slows down more than linearly with the segments of one stroke.
    const bool longPath = stroke.ops().size() > kMaxStrokeRun;
    if (longPath || (pen.dashCount > 0 && pathBounds(stroke, box) &&
                     !painter.visible.grown(margin).contains(box))) {
        if (!pathBounds(stroke, box)) return; // a coordinate that is not finite
        if (!painter.visible.grown(margin).touches(box)) return;
        applyPen(painter.cairo, pen);
        strokeInRuns(painter.cairo, stroke, painter.visible, margin, painter.scratch, pen.dashes,
                     pen.dashCount, kMaxStrokeRun);
        return;
    }
    if (emitPath(painter.cairo, stroke, painter.visible, margin, false, painter.scratch) ==
        EmitResult::Skipped) {
        return;
    }
    applyPen(painter.cairo, pen);
    cairo_stroke(painter.cairo);
}

// Whether the shape can change a pixel of the part of the view that is painted: a path's
// control points bound it, and its ink reaches no further than the pen's reach beyond them
// (antialiasing included). A path with a coordinate that is not finite is left to emitPath.
bool reachesCull(const Painter& painter, const Shape& shape) {
    DevRect box;
    if (shape.stroke != nullptr &&
        (!pathBounds(*shape.stroke, box) || painter.cull.grown(penReach(shape.pen)).touches(box)))
        return true;
    return shape.fill != nullptr &&
           (!pathBounds(*shape.fill, box) || painter.cull.grown(2).touches(box));
}

} // namespace

void drawShape(Painter& painter, const Shape& shape) {
    if (painter.culled && !reachesCull(painter, shape)) return;
    if (shape.fill != nullptr) cairoFill(painter, *shape.fill, shape.brush);
    if (shape.stroke != nullptr) cairoStroke(painter, *shape.stroke, shape.pen);
}

} // namespace vec::paint
