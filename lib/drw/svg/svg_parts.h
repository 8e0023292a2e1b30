// The pieces of the SVG writer that live in files of their own: the view, text and pictures.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "geometry.h"
#include "svg_stream.h"
#include "vector_kernel.h"

namespace drw::svg {

// The drawing fitted into width x height pixels as every output fits it (geo::fitBox): `scale`
// pixels per drawing unit, the drawing point (centreX, centreY) at the centre of the image.
struct View {
    double width = 0; // pixels
    double height = 0;
    double centreX = 0;
    double centreY = 0;
    double scale = 1;

    // The viewBox in drawing units, y negated (see svg_writer.h).
    double boxX() const { return centreX - width / 2 / scale; }
    double boxY() const { return -centreY - height / 2 / scale; }
    double boxWidth() const { return width / scale; }
    double boxHeight() const { return height / scale; }
    // Drawing units of one pixel.
    double pixel() const { return 1 / scale; }
};

// The faces of texts measured as the painter finds them: through cairo's font selection
// (svg_font_metrics.cpp), or in a build without cairo by that build's own table.
std::unique_ptr<geo::TextMeasure> faceMeasure();

// A text's font and colour as CSS declarations; texts whose declarations recur share a class
// ("t" and its number) of the style sheet.
std::string textStyle(const geo::TextRun& run);
using TextClasses = std::unordered_map<std::string, int64_t>; // -1: no class

// One <text> element for a text run (see svg_text.cpp).
void writeText(SvgStream& out, const geo::TextRun& run, geo::TextMeasure& fonts,
               const TextClasses& classes);

// "data:image/png;base64,..." of the bitmap, top row first; false with `error` when there is no
// memory for a row (nothing is written then).
bool writePngDataUri(SvgStream& out, const BitmapHandle& bitmap, std::string& error);

} // namespace drw::svg
