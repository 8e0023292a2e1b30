// Runs measured from metrics kept per glyph (geometry_run_meter.h). The sums are the ones cairo
// makes, in the same order: each glyph starts where the one before it advanced to from the
// origin, the glyphs' box is the union of each glyph's box at its place (glyphs without width
// or height left out), and each glyph after the first moves by the kerning of the pairs up to
// it, as KernedGlyphs moves them.
#include "geometry_run_meter.h"

#include <cairo-ft.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace geo {

namespace {

// Distinct characters kept per face, and kerning pairs: a text of many thousand characters of
// a large script is measured by cairo, not kept.
constexpr size_t kMaxGlyphs = 1 << 14;
constexpr size_t kMaxPairs = 1 << 16;

// The next character of well-formed UTF-8 from `at`, or false (an overlong form, a surrogate,
// a value past U+10FFFF, a noncharacter, a sequence cut short): such text goes to cairo, which
// decides what it makes of it.
bool nextCharacter(const std::string& s, size_t& at, char32_t& c) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        c = lead;
        ++at;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    if (s.size() - at < static_cast<size_t>(length)) return false;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
        (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE)
        return false;
    c = value;
    at += static_cast<size_t>(length);
    return true;
}

// The character as UTF-8 into `out` (at least 4 bytes); its length.
int utf8Of(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

RunMeter::RunMeter(cairo_scaled_font_t* font) : font_(font) {
    latin_.fill(-1);
    if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT) return;
    cairo_matrix_t matrix;
    cairo_scaled_font_get_font_matrix(font, &matrix);
    FT_Face face = cairo_ft_scaled_font_lock_face(font);
    if (face == nullptr) return;
    if (FT_HAS_KERNING(face) && face->units_per_EM > 0) {
        kerned_ = true;
        unit_ = std::hypot(matrix.xx, matrix.yx) / face->units_per_EM;
    }
    cairo_ft_scaled_font_unlock_face(font);
}

int32_t RunMeter::glyph(char32_t c) {
    int32_t* slot = nullptr;
    if (c < latin_.size()) {
        slot = &latin_[c];
        if (*slot >= 0) return *slot;
    } else {
        const auto found = others_.find(c);
        if (found != others_.end()) return found->second;
    }
    if (glyphs_.size() >= kMaxGlyphs) return -1;
    // The glyph cairo lays the character out with, and its metrics: at the origin the extents'
    // bearings and advances are the glyph's own; placed so that its box starts at the origin,
    // its width and height are too (cairo's extents subtract the box's start from its end).
    char bytes[4];
    cairo_glyph_t* laidOut = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font_, 0, 0, bytes, utf8Of(c, bytes), &laidOut, &count,
                                         nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS ||
        count != 1) {
        cairo_glyph_free(laidOut);
        return -1;
    }
    Glyph g;
    g.index = laidOut[0].index;
    cairo_glyph_free(laidOut);
    const cairo_glyph_t origin{g.index, 0, 0};
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(font_, &origin, 1, &e);
    if (cairo_scaled_font_status(font_) != CAIRO_STATUS_SUCCESS) return -1;
    g.xAdvance = e.x_advance;
    g.yAdvance = e.y_advance;
    g.ink = e.width != 0 && e.height != 0;
    if (g.ink) {
        g.xBearing = e.x_bearing;
        g.yBearing = e.y_bearing;
        const cairo_glyph_t boxAtOrigin{g.index, -e.x_bearing, -e.y_bearing};
        cairo_scaled_font_glyph_extents(font_, &boxAtOrigin, 1, &e);
        if (cairo_scaled_font_status(font_) != CAIRO_STATUS_SUCCESS) return -1;
        g.width = e.width;
        g.height = e.height;
    }
    // Room first, so that running out of memory keeps nothing half made.
    if (glyphs_.size() == glyphs_.capacity())
        glyphs_.reserve(std::max<size_t>(64, 2 * glyphs_.size()));
    const auto index = static_cast<int32_t>(glyphs_.size());
    if (slot == nullptr) others_.emplace(c, index);
    glyphs_.push_back(g);
    if (slot != nullptr) *slot = index;
    return index;
}

// The face locked on first need and unlocked at the end of the run: a run takes the font's
// lock once, however many of its pairs are new, since every thread that measures text with
// the face waits for it.
class RunMeter::FaceLock {
  public:
    explicit FaceLock(cairo_scaled_font_t* font) : font_(font) {}
    ~FaceLock() {
        if (face_ != nullptr) cairo_ft_scaled_font_unlock_face(font_);
    }
    FaceLock(const FaceLock&) = delete;
    FaceLock& operator=(const FaceLock&) = delete;
    FT_Face get() {
        if (face_ == nullptr) face_ = cairo_ft_scaled_font_lock_face(font_);
        return face_;
    }

  private:
    cairo_scaled_font_t* font_;
    FT_Face face_ = nullptr;
};

bool RunMeter::kerning(unsigned long left, unsigned long right, FaceLock& lock, long& x) {
    const uint64_t key = (static_cast<uint64_t>(left) << 32) ^ right;
    if (left <= UINT32_MAX && right <= UINT32_MAX) {
        const auto found = pairs_.find(key);
        if (found != pairs_.end()) {
            x = found->second;
            return true;
        }
    }
    FT_Face face = lock.get();
    if (face == nullptr) return false;
    FT_Vector k{};
    if (FT_Get_Kerning(face, static_cast<FT_UInt>(left), static_cast<FT_UInt>(right),
                       FT_KERNING_UNSCALED, &k) != 0)
        return false;
    x = k.x;
    if (left <= UINT32_MAX && right <= UINT32_MAX && pairs_.size() < kMaxPairs)
        pairs_.emplace(key, x);
    return true;
}

bool RunMeter::measure(const std::string& utf8, double& advance, cairo_text_extents_t* unkerned) {
    if (cairo_scaled_font_status(font_) != CAIRO_STATUS_SUCCESS) return false;
    try {
        placed_.clear();
        double x = 0;
        double y = 0;
        // Cairo stops at the first zero byte, whatever length it is given.
        for (size_t at = 0; at < utf8.size() && utf8[at] != '\0';) {
            char32_t c = 0;
            if (!nextCharacter(utf8, at, c)) return false;
            const int32_t index = glyph(c);
            if (index < 0) return false;
            const Glyph& g = glyphs_[static_cast<size_t>(index)];
            placed_.push_back({index, x, y});
            x += g.xAdvance;
            y += g.yAdvance;
        }
        advance = 0;
        if (unkerned != nullptr) *unkerned = cairo_text_extents_t{};
        if (placed_.empty()) return true;
        if (unkerned != nullptr) {
            bool visible = false;
            double minX = 0, minY = 0, maxX = 0, maxY = 0;
            for (const Placed& p : placed_) {
                const Glyph& g = glyphs_[static_cast<size_t>(p.glyph)];
                if (!g.ink) continue;
                const double left = g.xBearing + p.x;
                const double right = left + g.width;
                const double top = g.yBearing + p.y;
                const double bottom = top + g.height;
                if (!visible) {
                    visible = true;
                    minX = left;
                    maxX = right;
                    minY = top;
                    maxY = bottom;
                } else {
                    if (left < minX) minX = left;
                    if (right > maxX) maxX = right;
                    if (top < minY) minY = top;
                    if (bottom > maxY) maxY = bottom;
                }
            }
            if (visible) {
                unkerned->x_bearing = minX - placed_[0].x;
                unkerned->y_bearing = minY - placed_[0].y;
                unkerned->width = maxX - minX;
                unkerned->height = maxY - minY;
            }
            const Placed& last = placed_.back();
            const Glyph& g = glyphs_[static_cast<size_t>(last.glyph)];
            unkerned->x_advance = (last.x + g.xAdvance) - placed_[0].x;
            unkerned->y_advance = (last.y + g.yAdvance) - placed_[0].y;
        }
        if (placed_.size() > 1 && kerned_) {
            double shift = 0;
            FaceLock lock(font_);
            for (size_t i = 1; i < placed_.size(); ++i) {
                long k = 0;
                if (kerning(glyphs_[static_cast<size_t>(placed_[i - 1].glyph)].index,
                            glyphs_[static_cast<size_t>(placed_[i].glyph)].index, lock, k))
                    shift += static_cast<double>(k) * unit_;
                placed_[i].x += shift;
            }
        }
        // The last glyph's advance as cairo's extents of it at its place give it.
        const Placed& last = placed_.back();
        const double lastAdvance = glyphs_[static_cast<size_t>(last.glyph)].xAdvance;
        advance = last.x + ((last.x + lastAdvance) - last.x);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace geo
