// A run's advance and glyph box from glyph metrics and kerning taken once per face: what
// KernedGlyphs and cairo_scaled_font_text_extents give for the same text, to the bit, without
// going through cairo's glyph lookups and FreeType's kerning table for every text.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace geo {

class RunMeter {
  public:
    // `font` (the face at the reference size) outlives the meter.
    explicit RunMeter(cairo_scaled_font_t* font);
    RunMeter(const RunMeter&) = delete;
    RunMeter& operator=(const RunMeter&) = delete;

    // The kerned run's advance and, with `unkerned`, the extents of its glyphs before kerning,
    // as KernedGlyphs gives them. False when the meter cannot say (text that is not well-formed
    // UTF-8, a face with more distinct characters than it keeps, a font in error): the caller
    // asks cairo instead.
    bool measure(const std::string& utf8, double& advance, cairo_text_extents_t* unkerned);

  private:
    struct Glyph {
        unsigned long index = 0;
        double xAdvance = 0;
        double yAdvance = 0;
        bool ink = false; // cairo leaves glyphs without width or height out of the extents
        double xBearing = 0;
        double yBearing = 0;
        double width = 0;
        double height = 0;
    };
    struct Placed {
        int32_t glyph; // in glyphs_
        double x, y;
    };

    // The character's glyph in glyphs_, taken from cairo on first use; -1 when it cannot be
    // kept.
    int32_t glyph(char32_t c);
    class FaceLock;
    // The kerning of the pair in font units, as FT_Get_Kerning gives it (through `lock` when
    // the pair is new); false when it fails.
    bool kerning(unsigned long left, unsigned long right, FaceLock& lock, long& x);

    cairo_scaled_font_t* font_;
    bool kerned_ = false; // the face has kerning that KernedGlyphs applies
    double unit_ = 0;     // font units to the glyphs' units along the baseline
    std::vector<Glyph> glyphs_;
    std::array<int32_t, 256> latin_; // index into glyphs_ by character; -1: not taken yet
    std::unordered_map<char32_t, int32_t> others_;
    std::unordered_map<uint64_t, long> pairs_;
    std::vector<Placed> placed_; // kept between runs for its buffer
};

} // namespace geo
