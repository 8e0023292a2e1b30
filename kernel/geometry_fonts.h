// Text measured through cairo's font selection, unhinted at a reference size: the faces and
// metrics the cairo painter draws with, for the painter, libdrw's view and the SVG writer.
#pragma once

#include <cairo.h>

#include <memory>

#include "geometry.h"

namespace geo {

// The font options every text is laid out and measured with, whatever the surface: outlines
// and metrics unhinted, grey antialiasing. Two reasons. An image surface would otherwise hint
// the metrics, so that every advance snaps to a whole pixel and the glyphs drift along a line
// away from where a PDF page or an SVG client puts them. And cairo resolves a face's
// fontconfig pattern once, with the options of the first text it lays out in the process:
// options left to the surface would let a PDF export change every later PNG's text.
void setTextFontOptions(cairo_font_options_t* options);

class CairoTextMeasure final : public TextMeasure {
  public:
    CairoTextMeasure();
    ~CairoTextMeasure() override;
    CairoTextMeasure(const CairoTextMeasure&) = delete;
    CairoTextMeasure& operator=(const CairoTextMeasure&) = delete;

    bool measure(const TextRun& run, bool advance, TextMetrics& metrics) override;

  private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

} // namespace geo
