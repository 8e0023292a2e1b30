// The pieces of the SVG writer that live in files of their own: the view, text and pictures.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry.h"
#include "svg_stream.h"
#include "use_table.h"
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

// A text's font and colour, as its CSS declarations tell texts apart: the face by its number
// among the document's faces, the em size by its bits (never NaN, see geo::textRun).
struct TextKey {
    uint64_t size = 0;
    uint32_t face = 0;
    uint32_t color = 0; // 0x00BBGGRR
    uint32_t flags = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    bool operator==(const TextKey&) const = default;
    uint64_t hash() const {
        return mixBits(size ^ mixBits(uint64_t{face} << 36 ^ uint64_t{flags} << 32 ^ color));
    }
};

// The fonts and colours of a document's texts (see svg_text.cpp): counted, so that those that
// recur share a class ("t" and its number) of the style sheet, and written as CSS declarations
// from their keys, without a string for each text.
class TextStyles {
  public:
    // The run's key; its face is given a number the first time it is seen.
    TextKey key(const geo::TextRun& run);
    // The declarations of a key this table made, as the style sheet and the style attribute
    // carry them (nothing in them needs escaping in either).
    void write(SvgStream& out, const TextKey& key) const;

    UseTable<TextKey> uses;

  private:
    std::vector<std::string> families_; // "font-family:..." of each face, by its number
    std::unordered_map<std::string, uint32_t> faces_;
    std::string lastFace_; // the face of the last key made, which the next text mostly shares
    uint32_t lastNumber_ = 0;
};

// One <text> element for a text run (see svg_text.cpp).
void writeText(SvgStream& out, const geo::TextRun& run, geo::TextMeasure& fonts,
               TextStyles& styles);

// "data:image/png;base64,..." of the bitmap, top row first; false with `error` when there is no
// memory for a row (nothing is written then).
bool writePngDataUri(SvgStream& out, const BitmapHandle& bitmap, std::string& error);

} // namespace drw::svg
