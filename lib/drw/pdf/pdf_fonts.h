// The fonts of the text on a PDF page: each face's glyphs, as the texts use them, in Type 3
// fonts of their outlines at the reference size, written once after the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geometry_fonts.h"
#include "pdf_text.h"

namespace drw::pdf {

// A glyph as a page shows it: the font it is in (the n of its resource name /Fn), its
// single-byte code there, and its advance in glyph units as the font's /Widths give it.
struct GlyphCode {
    int32_t font = 0;
    uint8_t code = 0;
    double width = 0;
};

class PageFonts {
  public:
    // The code that shows `glyph` of `face` standing for `text` (the characters, UTF-8, that
    // it shows; empty for a glyph that shows none of its own), given on first use. Throws
    // std::bad_alloc when out of memory.
    GlyphCode code(geo::TextFace& face, unsigned long glyph, std::string_view text);
    // Writes every font given a code, and the outlines of their glyphs, through `sink`;
    // `resources` receives the entries of the page's /Font dictionary. Throws std::bad_alloc.
    bool write(geo::TextFaces& faces, ObjectSink& sink, std::string& resources);

  private:
    struct Entry {
        unsigned long glyph = 0;
        std::string text;
        double width = 0;
        bool blank = false; // the font's first code: see pdf_fonts.cpp
    };
    struct Font {
        geo::TextFace* face = nullptr;
        std::vector<Entry> entries; // the entry of code c at c - 1
    };
    struct FaceCodes {
        int32_t font = -1;                                    // the face's font being filled
        std::unordered_map<std::string, GlyphCode> codes;     // by glyph and text
        std::unordered_map<unsigned long, int32_t> charProcs; // written outlines, by glyph
    };
    static std::string glyphName(const Font& font, size_t i);
    bool writeFont(geo::TextFaces& faces, ObjectSink& sink, Font& font, int32_t number);
    bool writeCharProcs(geo::TextFaces& faces, ObjectSink& sink, Font& font, std::string& procs,
                        double (&box)[4]);

    std::vector<Font> fonts_;
    std::unordered_map<geo::TextFace*, FaceCodes> faces_;
    int32_t blankProc_ = 0; // the blank glyph's procedure, once written
};

} // namespace drw::pdf
