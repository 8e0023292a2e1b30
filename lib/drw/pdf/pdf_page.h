// The PDF writer's parts (see pdf_writer.h), shared by its files: the view and the page's
// content as it is made (pdf_page.cpp), shapes (pdf_shapes.cpp) and their clipping to the page
// (pdf_clip.cpp), pictures (pdf_picture.cpp) and hatch patterns (pdf_patterns.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry.h"
#include "pdf_file.h"
#include "vector_kernel.h"

namespace drw::pdf {

// The drawing fitted into width x height pixels as every output fits it: `scale` pixels per
// drawing unit, the drawing point (centreX, centreY) at the image's centre; `points` points of
// the page a pixel.
struct View {
    double width = 0;
    double height = 0;
    double centreX = 0;
    double centreY = 0;
    double scale = 1;
    double points = 0.75;

    // The image in drawing units: what the page shows.
    geo::Box visible() const;
    // The transformation [k 0 0 k e f] from drawing units onto the page (points, y up).
    double k() const { return scale * points; }
    double e() const { return (width / 2 - centreX * scale) * points; }
    double f() const { return (height / 2 - centreY * scale) * points; }
    // A drawing point in pixels of the image, y down.
    geo::Point pixel(geo::Point p) const {
        return {(p.x - centreX) * scale + width / 2, height / 2 - (p.y - centreY) * scale};
    }
};

// Flattened figures of an outline, and the clipping's scratch polygons (pdf_clip.cpp).
struct Flattened {
    std::vector<geo::Point> points;
    std::vector<double> along; // each point's distance along its figure
    std::vector<uint32_t> starts;
    std::vector<uint8_t> closed;
    std::vector<geo::Point> polygon;
    std::vector<geo::Point> spare;
};

// The outline as polygons and polylines in `flat`, its Bezier pieces flattened to `tolerance`
// where they can touch `guard` and replaced by their chords elsewhere (their distance along
// the figure still about the curve's); coordinates pulled in to a magnitude whose differences
// stay finite.
void flattenOutline(const geo::Outline& outline, const geo::Box& guard, double tolerance,
                    Flattened& flat);
// Clips flat.polygon to the box (Sutherland-Hodgman): what is inside keeps its winding.
void clipPolygon(Flattened& flat, const geo::Box& box);
// Clips the segment a-b to the box; false when nothing is left; tells which ends were cut.
bool clipSegment(geo::Point& a, geo::Point& b, const geo::Box& box, bool& startCut, bool& endCut);

// A picture on the page: its image object and how its samples are taken.
struct PictureUse {
    uint64_t ordinal = 0; // which picture of the walk (0 for the first)
    int32_t object = 0;
    int32_t length = 0;
    // Samples [c0, c1) x [r0, r1) of the bitmap (rows from the image's top), or, when
    // `resampled`, width x height pixels of the image from (x0, y0), each the sample at its
    // centre, as the painter picks them.
    bool resampled = false;
    int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    int32_t x0 = 0, y0 = 0, width = 0, height = 0;
    // The picture's rectangle in pixels of the image, for resampling.
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The page's content as it is made, with the graphics state it leaves, so that each object
// sets only what changes.
class Page {
  public:
    explicit Page(const View& view);

    const View& view() const { return view_; }
    std::string& content() { return content_; }
    // The image in drawing units, and grown by a margin in pixels.
    const geo::Box& visible() const { return visible_; }
    geo::Box around(double pixels) const { return visible_.grown(pixels / view_.scale); }

    // Opens the drawing's transformation onto the page (q ... cm: pixels of the image are
    // (x - centreX) * scale + width / 2 across and height / 2 - (y - centreY) * scale down,
    // `points` points each, and the page's y goes up), with the round join, and
    // closes it (Q); either way the graphics state is forgotten, to be set again as it is used.
    void open();
    void close();

    void number(double value);
    void point(geo::Point p);
    void op(const char* text) { content_ += text; }

    void strokeColor(uint32_t bgr);
    void fillColor(uint32_t bgr);
    // A fill of the hatch pattern `name` in the colour.
    void fillHatch(int32_t name, uint32_t bgr);
    void lineWidth(double width);
    void cap(geo::Cap cap);
    // The pen's dashes in drawing units, starting `along` pixels into the pattern.
    void dash(const geo::Pen& pen, double along);

    // After a q ... Q that changed the transformation (a picture, a text, a hatched fill): the
    // line width is set again before the next stroke. Poppler leaves a width it adjusted to
    // the inner transformation in place after Q, and strokes a pixel off their place.
    void restored() { width_ = -1; }
    // The shape: fill then stroke, as the painter draws it, clipped to the page; nothing for a
    // shape whose ink cannot touch the page.
    void shape(const geo::Shape& shape);
    // The picture's image drawn over its rectangle; false when nothing of it shows. The use is
    // what the image object must hold.
    bool picture(const VecRaster& raster, PictureUse& use);

    // Hatch patterns used: the pattern object of each hatch style, by its name.
    struct Hatch {
        uint32_t hatch;
        int32_t object;
    };
    std::vector<Hatch> hatches;
    std::vector<PictureUse> pictures;
    ObjectSink* sink = nullptr; // numbers for patterns and pictures

  private:
    void color(uint32_t bgr, const char* op);
    void forget();
    void path(const geo::Outline& outline);
    void clippedFill(const geo::Outline& outline);
    void hatchedFill(const geo::Outline& outline, bool direct, const geo::Fill& fill);
    void clippedStroke(const geo::Outline& outline, const geo::Pen& pen);
    int32_t hatchName(uint32_t hatch);

    View view_;
    geo::Box visible_;
    std::string content_;
    int decimals_ = 2;
    // Points go out in the page's own space (hatched fills, see Page::shape), to a hundredth
    // of a pixel there.
    bool pageSpace_ = false;
    int pageDecimals_ = 2;
    Flattened flat_;
    // The graphics state; -1 or ~0 where not yet set.
    int64_t stroke_ = -1;
    int64_t fill_ = -1; // a colour, or a hatch name << 24 | colour with bit 62 set
    double width_ = -1;
    int cap_ = -1;
    std::vector<double> dash_{-1};
};

// The picture's image: its size in samples, its dictionary's entries, and its rows (RGB, top
// first) handed to `take` one at a time; false when `take` refuses one or there is no memory.
int32_t pictureWidth(const PictureUse& use);
int32_t pictureHeight(const PictureUse& use);
std::string pictureEntries(const PictureUse& use);
bool pictureRows(const PictureUse& use, const BitmapHandle& bitmap,
                 const std::function<bool(const uint8_t*, size_t)>& take);
// Writes the picture's image object from the bitmap, its rows converted and deflated one at a
// time.
bool writePicture(PdfFile& file, const PictureUse& use, const BitmapHandle& bitmap);
// Writes the hatch style's uncoloured tiling pattern: the painter's tile on the image's pixel
// grid.
bool writeHatchPattern(PdfFile& file, int32_t object, uint32_t hatch, const View& view);

} // namespace drw::pdf
