// The ascent and descent of a text's face, as the painter finds the face: through cairo's font
// selection, measured at a large size without hinting.
#include <cairo.h>

#include <cmath>

#include "svg_parts.h"

namespace drw::svg {

namespace {

constexpr double kReferenceSize = 1024.0;

} // namespace

FaceMetrics FontMetrics::find(const std::string& family, bool bold, bool italic) {
    std::string key = family;
    key.push_back('\0');
    key.push_back(static_cast<char>((bold ? 1 : 0) | (italic ? 2 : 0)));
    const auto found = faces_.find(key);
    if (found != faces_.end()) return found->second;
    FaceMetrics metrics;
    cairo_font_face_t* face = cairo_toy_font_face_create(
        family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, kReferenceSize, kReferenceSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
    if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(font, &extents);
        if (std::isfinite(extents.ascent) && std::isfinite(extents.descent)) {
            metrics.ascent = extents.ascent / kReferenceSize;
            metrics.descent = extents.descent / kReferenceSize;
        }
    }
    cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    faces_.emplace(std::move(key), metrics);
    return metrics;
}

} // namespace drw::svg
