// Text objects: one line of text in a face found through cairo's font selection (fontconfig),
// so that a face name resolves to the installed face it stands for (Arial to Liberation
// Sans, for one).
//
// Text up to a few hundred pixels goes to cairo as glyphs placed by the face's unhinted
// advances at the exact size, with the shared geometry's font options on every surface, so
// that they lie where a PDF page or an SVG client puts them; each glyph after the first moves
// by the face's kerning with the one before it, as SVG clients and browsers kern. On an image
// each glyph is drawn at the size rounded to a quarter pixel (a pixel from 64 on), so that a
// drawing's texts share a few sizes and cairo renders each glyph once per size rather than
// once per text, and turned text is drawn upright into a mask that is then turned into place,
// so that cairo renders each glyph once rather than once per angle (quarter turns are drawn
// directly). Larger text is drawn as the outlines of its glyphs, taken once per face at a
// fixed reference size and scaled, turned and moved into place, then filled like any other
// path: no mask of a huge glyph is ever made, and such text goes through the same culling and
// clipping as other paths.
//
// The height, in drawing units (its absolute value), is the em size. The anchor sits at the
// left end, the right end or the centre of the text's advance, and on its top (the font's
// ascent above the base line), its base line or its bottom (the descent below it); the
// escapement turns the text counter-clockwise about the anchor. Weights from 600 are bold.
// The colour is the pen's; the pen's style does not hide text. Text smaller than half a pixel
// is not drawn. The underline and the strike-out run along the whole advance, where and as
// thick as the shared geometry's text run puts them (the face's own lines).

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <unordered_map>

#include "geometry.h"
#include "geometry_fonts.h"
#include "paint_internal.h"

namespace vec::paint {

namespace {

constexpr double kMaxMaskPixels = 384.0; // larger text is filled from outlines
constexpr double kMaxTurnedMaskPixels = 4.0 * 1024 * 1024;

} // namespace

struct TextCache {
    geo::TextFaces faces;
    geo::CairoTextMeasure measure{&faces}; // for the underline and the strike-out
};

void releaseTextCache(TextCache* cache) {
    delete cache;
}

namespace {

// Text-frame coordinates (in units of `k` device pixels) to the device.
struct Placement {
    DevPoint anchor;
    double c, s; // cosine and sine of the turn, times k

    DevPoint operator()(double u, double v) const {
        return {anchor.x + u * c + v * s, anchor.y - u * s + v * c};
    }
};

// Whether the layout's box, placed, can touch the visible area (and, if asked, lies within
// the range of cairo's coordinates).
bool boxVisible(const Painter& painter, const geo::TextLayout& l, const Placement& place,
                bool representable) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double u : {l.left, l.right}) {
        for (double v : {l.top, l.bottom}) {
            const DevPoint p = place(u, v);
            minX = std::fmin(minX, p.x);
            maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y);
            maxY = std::fmax(maxY, p.y);
        }
    }
    const DevRect reach = painter.visible.grown(2);
    const bool touches =
        maxX >= reach.left && minX <= reach.right && maxY >= reach.top && minY <= reach.bottom;
    if (!touches || !representable) return touches;
    return minX >= -kSafeCoordinate && maxX <= kSafeCoordinate && minY >= -kSafeCoordinate &&
           maxY <= kSafeCoordinate;
}

// A turned mask is placed through a device-aligned copy of at most this many pixels (rows as
// wide as the device up to the mask's right end, only the mask's own part of them touched); a
// turned box that would need more is drawn directly.
constexpr double kMaxAlignedMaskPixels = 4 * kMaxTurnedMaskPixels;

// The device pixels a mask of `width` x `height` at (x, y) of the frame `turn` covers (and the
// pixels its filter reaches), within the visible area; empty if none.
DevRect alignedBounds(const Painter& painter, const cairo_matrix_t& turn, double x, double y,
                      double width, double height) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double u : {x, x + width}) {
        for (double v : {y, y + height}) {
            double px = u, py = v;
            cairo_matrix_transform_point(&turn, &px, &py);
            minX = std::fmin(minX, px);
            maxX = std::fmax(maxX, px);
            minY = std::fmin(minY, py);
            maxY = std::fmax(maxY, py);
        }
    }
    const DevRect& visible = painter.visible;
    return {std::fmax(std::floor(minX) - 2, visible.left),
            std::fmax(std::floor(minY) - 2, visible.top),
            std::fmin(std::ceil(maxX) + 2, visible.right),
            std::fmin(std::ceil(maxY) + 2, visible.bottom)};
}

// Paints the source through `mask`, placed at (x, y) of the frame turned by `angle` about
// `anchor`, into the device pixels `bounds`. Cairo hands a turned mask to pixman with its
// matrix in fixed point, made exact at the centre of the pixels the painting covers: those
// depend on the clip, and a band of a larger image, clipped to its rows, would sample the mask
// a level apart from a painting of the whole image. So the mask is turned into a copy of the
// pixels `bounds` under the clip of the whole view alone, the same in every band, and the copy
// is laid on the device at whole pixels, where nothing is sampled between pixels. The copy is
// addressed as the device's pixels from its first column and row (only the rows of `bounds`
// are held): moved elsewhere, the matrix would round otherwise and change the pixels of one
// painting. False when out of memory.
bool maskAligned(const Painter& painter, const cairo_matrix_t& base, const DevPoint& anchor,
                 double angle, cairo_surface_t* mask, double x, double y, const DevRect& bounds) {
    const int left = static_cast<int>(bounds.left);
    const int top = static_cast<int>(bounds.top);
    const int right = static_cast<int>(bounds.right);
    const int bottom = static_cast<int>(bounds.bottom);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, right);
    if (stride <= 0) return false;
    const size_t bytes = static_cast<size_t>(bottom - top) * static_cast<size_t>(stride);
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[bytes]);
    if (rows == nullptr) return false;
    for (int row = 0; row < bottom - top; ++row)
        std::memset(rows.get() + static_cast<size_t>(row) * stride + left, 0,
                    static_cast<size_t>(right - left));
    uint8_t* origin = rows.get() - static_cast<ptrdiff_t>(top) * stride;
    cairo_surface_t* aligned =
        cairo_image_surface_create_for_data(origin, CAIRO_FORMAT_A8, right, bottom, stride);
    cairo_t* turned = cairo_create(aligned);
    cairo_rectangle(turned, left, top, right - left, bottom - top); // the rows held
    cairo_clip(turned);
    cairo_set_matrix(turned, &base);
    const DevRect& visible = painter.visible;
    cairo_rectangle(turned, visible.left, visible.top, visible.right - visible.left,
                    visible.bottom - visible.top);
    cairo_clip(turned);
    cairo_translate(turned, anchor.x, anchor.y);
    cairo_rotate(turned, -angle);
    cairo_mask_surface(turned, mask, x, y);
    const bool drawn = cairo_status(turned) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(turned);
    if (drawn) {
        cairo_surface_flush(aligned);
        cairo_t* cairo = painter.cairo;
        cairo_save(cairo);
        cairo_identity_matrix(cairo);
        cairo_rectangle(cairo, left, top, right - left, bottom - top);
        cairo_clip(cairo);
        cairo_mask_surface(cairo, aligned, 0, 0);
        cairo_restore(cairo);
    }
    cairo_surface_destroy(aligned);
    return drawn;
}

// Sizes that differ by less than this draw alike; rounding lets texts share cairo's glyphs.
double roundedSize(double size) {
    if (size < 64) return std::fmax(0.25, std::round(size * 4) / 4);
    return std::round(size);
}

// The shared geometry's font options on a context that lays out text.
void setTextFontOptions(cairo_t* cairo) {
    cairo_font_options_t* options = cairo_font_options_create();
    geo::setTextFontOptions(options);
    cairo_set_font_options(cairo, options);
    cairo_font_options_destroy(options);
}

// The glyphs, laid out from the origin, shown from (x, y).
void showGlyphs(cairo_t* cairo, const geo::KernedGlyphs& glyphs, double x, double y) {
    for (int i = 0; i < glyphs.count; ++i) {
        glyphs.glyphs[i].x += x;
        glyphs.glyphs[i].y += y;
    }
    cairo_show_glyphs(cairo, glyphs.glyphs, glyphs.count);
    for (int i = 0; i < glyphs.count; ++i) {
        glyphs.glyphs[i].x -= x;
        glyphs.glyphs[i].y -= y;
    }
}

void paintWithMasks(Painter& painter, const VecText& text, geo::TextFace& face,
                    const std::string& utf8, double size, const DevPoint& anchor, double angle) {
    // The glyphs are placed at the exact size, by the reference font's advances scaled.
    if (!geo::TextFaces::referenceFont(face)) return;
    const geo::KernedGlyphs glyphs(face.font, utf8);
    if (glyphs.count == 0) return;
    const double k = size / geo::kReferenceTextSize;
    for (int i = 0; i < glyphs.count; ++i) {
        glyphs.glyphs[i].x *= k;
        glyphs.glyphs[i].y *= k;
    }
    cairo_t* cairo = painter.cairo;
    cairo_save(cairo);
    cairo_set_font_face(cairo, face.toy);
    // On an image each glyph is drawn at the size rounded, so that a drawing's texts share a
    // few sizes and cairo renders each glyph once per size rather than once per text (a glyph
    // at most an eighth of a pixel larger or smaller, never out of place); and turned text goes
    // through a mask. Vector surfaces take the text as it is.
    const bool image = painter.imageTarget;
    setTextFontOptions(cairo);
    cairo_set_font_size(cairo, image ? roundedSize(size) : size);
    // The fonts of images kept while text is drawn (geo::keepScaledFont): bands draw the same
    // sizes at once on several threads. A vector surface is drawn by one thread, at sizes
    // without number, so its fonts are left to cairo.
    if (image) geo::keepScaledFont(cairo_get_scaled_font(cairo));
    cairo_text_extents_t ink;
    cairo_glyph_extents(cairo, glyphs.glyphs, glyphs.count, &ink);
    const geo::TextLayout l = geo::layOutText(text.alignment, glyphs.advance * k, ink,
                                              face.extents.ascent * k, face.extents.descent * k);
    const Placement place{anchor, std::cos(angle), std::sin(angle)};
    if (!boxVisible(painter, l, place, true) || cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_restore(cairo);
        return;
    }
    setSourceColor(cairo, text.pen.color);
    const double width = std::ceil(l.right - l.left) + 2;
    const double height = std::ceil(l.bottom - l.top) + 2;
    cairo_matrix_t base;
    cairo_get_matrix(cairo, &base);
    cairo_matrix_t turn = base;
    cairo_matrix_translate(&turn, anchor.x, anchor.y);
    cairo_matrix_rotate(&turn, -angle);
    // The aligned copy is made where the context draws in device pixels, as bands do.
    const bool devicePixels = base.xx == 1 && base.yy == 1 && base.xy == 0 && base.yx == 0 &&
                              base.x0 == 0 && base.y0 == 0;
    const DevRect bounds = alignedBounds(painter, turn, l.left - 1, l.top - 1, width, height);
    const double alignedPixels =
        !devicePixels || bounds.empty() ? 0 : bounds.right * (bounds.bottom - bounds.top);
    const bool maskable = width * height <= kMaxTurnedMaskPixels && width <= 32767 &&
                          height <= 32767 && alignedPixels <= kMaxAlignedMaskPixels;
    // Quarter turns are drawn directly too: they are few angles, whose glyphs cairo keeps, and
    // a turned mask would blur them where the PDF and the SVG show them sharp.
    const bool quarterTurn = text.font.lfEscapement % 900 == 0;
    if (quarterTurn || !image || !maskable) {
        cairo_translate(cairo, anchor.x, anchor.y);
        cairo_rotate(cairo, -angle);
        if (image && quarterTurn) geo::keepScaledFont(cairo_get_scaled_font(cairo));
        showGlyphs(cairo, glyphs, l.x, l.y);
        cairo_restore(cairo);
        return;
    }
    // Turned text: cairo would render every glyph anew for each angle, so the text is drawn
    // upright into a mask, whose glyphs cairo keeps, and the mask is turned into place.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width),
                                                       static_cast<int>(height));
    cairo_t* upright = cairo_create(mask);
    cairo_set_font_face(upright, face.toy);
    setTextFontOptions(upright);
    cairo_set_font_size(upright, roundedSize(size));
    geo::keepScaledFont(cairo_get_scaled_font(upright));
    showGlyphs(upright, glyphs, l.x - l.left + 1, l.y - l.top + 1);
    const bool drawn = cairo_status(upright) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(upright);
    if (drawn) {
        cairo_surface_flush(mask);
        if (!devicePixels) {
            cairo_translate(cairo, anchor.x, anchor.y);
            cairo_rotate(cairo, -angle);
            cairo_mask_surface(cairo, mask, l.left - 1, l.top - 1);
        } else if (!bounds.empty() && !maskAligned(painter, base, anchor, angle, mask, l.left - 1,
                                                   l.top - 1, bounds)) {
            painter.status = -1;
        }
    } else if (cairo_surface_status(mask) == CAIRO_STATUS_NO_MEMORY) {
        painter.status = -1;
    }
    cairo_surface_destroy(mask);
    cairo_restore(cairo);
}

void paintWithOutlines(Painter& painter, const VecText& text, geo::TextFace& face,
                       const std::string& utf8, double size, const DevPoint& anchor, double angle) {
    if (!geo::TextFaces::referenceFont(face)) return;
    const geo::RunLayout run(face, utf8, text.alignment);
    const cairo_glyph_t* glyphs = run.glyphs.glyphs;
    const int count = run.glyphs.count;
    if (count <= 0) return;
    const geo::TextLayout& l = run.layout;
    const double k = size / geo::kReferenceTextSize;
    const Placement place{anchor, std::cos(angle) * k, std::sin(angle) * k};
    if (!boxVisible(painter, l, place, false)) return;

    DevicePath& path = painter.shapes.path;
    path.clear();
    for (int i = 0; i < count; ++i) {
        const cairo_path_t* outline = painter.textCache->faces.outline(face, glyphs[i].index);
        if (outline == nullptr) continue;
        const double gx = l.x + glyphs[i].x;
        const double gy = l.y + glyphs[i].y;
        for (int j = 0; j < outline->num_data; j += outline->data[j].header.length) {
            const cairo_path_data_t* d = &outline->data[j];
            switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                path.moveTo(place(gx + d[1].point.x, gy + d[1].point.y));
                break;
            case CAIRO_PATH_LINE_TO:
                path.lineTo(place(gx + d[1].point.x, gy + d[1].point.y));
                break;
            case CAIRO_PATH_CURVE_TO:
                path.curveTo(place(gx + d[1].point.x, gy + d[1].point.y),
                             place(gx + d[2].point.x, gy + d[2].point.y),
                             place(gx + d[3].point.x, gy + d[3].point.y));
                break;
            case CAIRO_PATH_CLOSE_PATH:
                path.close();
                break;
            }
        }
    }
    cairo_t* cairo = painter.cairo;
    if (emitPath(cairo, path, painter.visible, 1.0, true, painter.scratch) == EmitResult::Skipped) {
        return;
    }
    setSourceColor(cairo, text.pen.color);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING); // glyph outlines wind, not alternate
    cairo_fill(cairo);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
}

// The run's underline and strike-out, filled as the shared geometry places them.
void paintLines(Painter& painter, const geo::TextRun& run) {
    geo::TextMetrics metrics;
    if (!painter.textCache->measure.measure(run, true, metrics)) return;
    geo::TextLine lines[2];
    const int count = geo::textLines(run, metrics, lines);
    DevicePath& path = painter.shapes.path;
    path.clear();
    for (int i = 0; i < count; ++i) {
        const DevPoint from = painter.view.map(lines[i].from.x, lines[i].from.y);
        const DevPoint to = painter.view.map(lines[i].to.x, lines[i].to.y);
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        if (!(length > 0) || !std::isfinite(length)) continue;
        // Half the thickness across the line, on each side.
        const double half = lines[i].thickness * painter.view.scale / 2;
        const double nx = -(to.y - from.y) / length * half;
        const double ny = (to.x - from.x) / length * half;
        path.moveTo({from.x + nx, from.y + ny});
        path.lineTo({to.x + nx, to.y + ny});
        path.lineTo({to.x - nx, to.y - ny});
        path.lineTo({from.x - nx, from.y - ny});
        path.close();
    }
    cairo_t* cairo = painter.cairo;
    if (path.empty() ||
        emitPath(cairo, path, painter.visible, 1.0, true, painter.scratch) == EmitResult::Skipped) {
        return;
    }
    setSourceColor(cairo, run.color);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING); // where the two lines cross
    cairo_fill(cairo);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
}

} // namespace

void paintText(Painter& painter, const VecText& text) {
    geo::TextRun run;
    if (!geo::textRun(text, run)) return;
    const double size = run.size * painter.view.scale;
    if (!(size >= geo::kMinTextPixels) || !std::isfinite(size)) return;
    const DevPoint anchor = painter.view.map(text.anchor);
    if (!std::isfinite(anchor.x) || !std::isfinite(anchor.y)) return;

    if (painter.textCache == nullptr) painter.textCache = new TextCache;
    geo::TextFace* face = painter.textCache->faces.find(run.face, run.bold, run.italic);
    if (face == nullptr) return;
    // Counter-clockwise on the page (device y grows downwards).
    const double angle = run.angle * (std::numbers::pi / 180.0);
    if (size <= kMaxMaskPixels) {
        paintWithMasks(painter, text, *face, run.text, size, anchor, angle);
    } else {
        paintWithOutlines(painter, text, *face, run.text, size, anchor, angle);
    }
    if (run.underline || run.strikeOut) paintLines(painter, run);
}

} // namespace vec::paint
