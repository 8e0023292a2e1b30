// Text objects: one line of text through cairo's font selection (fontconfig), so that a face
// name resolves to the installed face it stands for (Arial to Liberation Sans, for one).
//
// The height, in drawing units (its absolute value), is the em size. The anchor sits at the
// left end, the right end or the centre of the text's advance, and on its top (the font's
// ascent above the base line), its base line or its bottom (the descent below it); the
// escapement turns the text counter-clockwise about the anchor. Weights from 600 are bold.
// The colour is the pen's; the pen's style does not hide text. Text smaller than half a pixel
// is not drawn, nor text too large for the rasteriser, nor text reaching beyond the range of
// cairo's coordinates.

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>

#include "paint_internal.h"

namespace vec::paint {

namespace {

constexpr double kMinTextPixels = 0.5;
constexpr double kMaxTextPixels = 16384.0;
constexpr size_t kMaxTextUnits = 1u << 20;

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 up to its zero unit or `limit` units to UTF-8; a lone surrogate becomes U+FFFD, so
// that cairo always gets valid text.
std::string toUtf8(const char16_t* text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < limit && text[i] != 0; ++i) {
        const uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < limit && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace

void paintText(Painter& painter, const VecText& text) {
    if (text.text == nullptr || text.text[0] == 0) return;
    const double size = std::fabs(text.height) * painter.view.scale;
    if (!(size >= kMinTextPixels) || size > kMaxTextPixels) return;
    const DevPoint anchor = painter.view.map(text.anchor);
    if (!(std::fabs(anchor.x) <= kSafeCoordinate) || !(std::fabs(anchor.y) <= kSafeCoordinate)) {
        return;
    }

    const std::string utf8 = toUtf8(text.text, kMaxTextUnits);
    std::string face = toUtf8(text.font.lfFaceName, 32);
    if (face.empty()) face = "sans-serif";

    cairo_t* cairo = painter.cairo;
    cairo_save(cairo);
    cairo_select_font_face(
        cairo, face.c_str(), text.font.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        text.font.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, size);
    cairo_font_extents_t font;
    cairo_text_extents_t extents;
    cairo_font_extents(cairo, &font);
    cairo_text_extents(cairo, utf8.c_str(), &extents);

    const double advance = extents.x_advance;
    double x = 0;
    switch (text.alignment & 3u) {
    case VEC_ALIGN_RIGHT:
        x = -advance;
        break;
    case VEC_ALIGN_CENTER:
        x = -advance / 2;
        break;
    default:
        break;
    }
    double y = font.ascent; // top
    switch (text.alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        y = 0;
        break;
    case VEC_ALIGN_BOTTOM:
        y = -font.descent;
        break;
    default:
        break;
    }

    // Tenths of a degree, counter-clockwise on the page (device y grows downwards).
    const double angle = std::fmod(static_cast<double>(text.font.lfEscapement), 3600.0) / 10.0 *
                         (std::numbers::pi / 180.0);
    const double c = std::cos(angle);
    const double s = std::sin(angle);

    // The text's box in its own frame, turned onto the device, decides whether it is drawn.
    const double boxLeft = x + std::fmin(0.0, extents.x_bearing);
    const double boxRight = x + std::fmax(advance, extents.x_bearing + extents.width);
    const double boxTop = y + std::fmin(-font.ascent, extents.y_bearing);
    const double boxBottom = y + std::fmax(font.descent, extents.y_bearing + extents.height);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double u : {boxLeft, boxRight}) {
        for (double v : {boxTop, boxBottom}) {
            const double dx = anchor.x + u * c + v * s;
            const double dy = anchor.y - u * s + v * c;
            minX = std::fmin(minX, dx);
            maxX = std::fmax(maxX, dx);
            minY = std::fmin(minY, dy);
            maxY = std::fmax(maxY, dy);
        }
    }
    const DevRect reach = painter.visible.grown(2);
    const bool visible =
        maxX >= reach.left && minX <= reach.right && maxY >= reach.top && minY <= reach.bottom;
    const bool representable = minX >= -kSafeCoordinate && maxX <= kSafeCoordinate &&
                               minY >= -kSafeCoordinate && maxY <= kSafeCoordinate;
    if (visible && representable && cairo_status(cairo) == CAIRO_STATUS_SUCCESS) {
        cairo_translate(cairo, anchor.x, anchor.y);
        cairo_rotate(cairo, -angle);
        cairo_move_to(cairo, x, y);
        setSourceColor(cairo, text.pen.color);
        cairo_show_text(cairo, utf8.c_str());
        cairo_new_path(cairo);
    }
    cairo_restore(cairo);
}

} // namespace vec::paint
