// Text measured through cairo's font selection, unhinted at a reference size: the faces and
// metrics the cairo painter draws with, for the painter, libdrw's view and the SVG writer.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "geometry.h"

namespace geo {

// The font options every text is laid out and measured with, whatever the surface: outlines
// and metrics unhinted, grey antialiasing. Two reasons. An image surface would otherwise hint
// the metrics, so that every advance snaps to a whole pixel and the glyphs drift along a line
// away from where a PDF page or an SVG client puts them. And cairo resolves a face's
// fontconfig pattern once, with the options of the first text it lays out in the process:
// options left to the surface would let a PDF export change every later PNG's text.
void setTextFontOptions(cairo_font_options_t* options);

// A run's glyphs as cairo lays them out with `font` from the origin, each after the first moved
// by the face's kerning with the one before it (its 'kern' table, read through FreeType), as
// the shaping of SVG clients and browsers does; and the run's advance. No glyphs when cairo
// cannot lay the text out.
class KernedGlyphs {
  public:
    KernedGlyphs(cairo_scaled_font_t* font, const std::string& utf8);
    ~KernedGlyphs();
    KernedGlyphs(const KernedGlyphs&) = delete;
    KernedGlyphs& operator=(const KernedGlyphs&) = delete;

    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double advance = 0; // in the font's user units, along x
};

class CairoTextMeasure final : public TextMeasure {
  public:
    CairoTextMeasure();
    ~CairoTextMeasure() override;
    CairoTextMeasure(const CairoTextMeasure&) = delete;
    CairoTextMeasure& operator=(const CairoTextMeasure&) = delete;

    bool measure(const TextRun& run, bool advance, TextMetrics& metrics) override;
    bool glyphBox(const TextRun& run, Box& box) override;

  private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

} // namespace geo
