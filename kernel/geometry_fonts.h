// Text measured through cairo's font selection, unhinted at a reference size: the faces and
// metrics the cairo painter draws with, for the painter, libdrw's view and the SVG writer.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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
// cannot lay the text out. With `clusters`, also which glyphs show which bytes of the text.
// With `unkerned`, also the extents of the glyphs before kerning, as
// cairo_scaled_font_text_extents gives them (zero when cairo cannot lay the text out).
class KernedGlyphs {
  public:
    KernedGlyphs(cairo_scaled_font_t* font, const std::string& utf8, bool clusters = false,
                 cairo_text_extents_t* unkerned = nullptr);
    ~KernedGlyphs();
    KernedGlyphs(const KernedGlyphs&) = delete;
    KernedGlyphs& operator=(const KernedGlyphs&) = delete;

    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double advance = 0; // in the font's user units, along x
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t clusterFlags{};
};

// Keeps a reference to a scaled font that text is measured or drawn with, so that it cannot be
// let go of while any TextFaces of the process is alive (see geometry_fonts.cpp); nothing for
// null or a font in error.
void keepScaledFont(cairo_scaled_font_t* font);

// The size every face is laid out at: a face's advances, extents and outlines are in these
// units, whatever size a text is drawn at.
constexpr double kReferenceTextSize = 1024.0;

// A face as cairo's font selection finds it, by family, weight and slant.
struct TextFace {
    cairo_font_face_t* toy = nullptr;    // for glyph masks
    cairo_scaled_font_t* font = nullptr; // for outlines: the reference size, unhinted
    cairo_font_extents_t extents{};
    std::unordered_map<unsigned long, cairo_path_t*> glyphs; // outlines, reference units
};

// The faces of texts, each made once, and the outlines of their glyphs, each taken once.
class TextFaces {
  public:
    TextFaces();
    ~TextFaces();
    TextFaces(const TextFaces&) = delete;
    TextFaces& operator=(const TextFaces&) = delete;

    // The face of the family, bold or not, italic or not; null when cairo cannot make it.
    TextFace* find(const std::string& family, bool bold, bool italic);
    // The face's font at the reference size, made on first use; false when cairo cannot.
    static bool referenceFont(TextFace& face);
    // The outline of one glyph in reference units about its origin; null when there is none.
    const cairo_path_t* outline(TextFace& face, unsigned long index);

  private:
    std::unordered_map<std::string, TextFace> faces_; // by family, weight and slant
    cairo_surface_t* scratchSurface_ = nullptr;       // where glyph outlines are taken
    cairo_t* scratch_ = nullptr;
};

// Where the text goes relative to its anchor, in the text's own frame (x along the text, y
// down across it) and the units of the metrics given.
struct TextLayout {
    double x, y;                     // the origin of the first glyph
    double left, top, right, bottom; // a box around the text
};

TextLayout layOutText(uint32_t alignment, double advance, const cairo_text_extents_t& ink,
                      double ascent, double descent);

// A run laid out with its face's reference font (made: TextFaces::referenceFont): its glyphs
// from the origin, kerned, and where they go about the anchor, aligned by the face's ascent and
// descent with the box of their ink, all in reference units. No glyphs when cairo cannot lay
// the text out.
struct RunLayout {
    RunLayout(const TextFace& face, const std::string& utf8, uint32_t alignment,
              bool clusters = false);
    KernedGlyphs glyphs;
    TextLayout layout{};
};

class CairoTextMeasure final : public TextMeasure {
  public:
    // With `faces`, the faces are found there (and outlive the measure), else in its own.
    explicit CairoTextMeasure(TextFaces* faces = nullptr);
    ~CairoTextMeasure() override;
    CairoTextMeasure(const CairoTextMeasure&) = delete;
    CairoTextMeasure& operator=(const CairoTextMeasure&) = delete;

    bool measure(const TextRun& run, bool advance, TextMetrics& metrics) override;
    bool glyphBox(const TextRun& run, Box& box) override;
    bool measureInk(const TextRun& run, TextMetrics& metrics, Box& glyphs) override;

  private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

} // namespace geo
