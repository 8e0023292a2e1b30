// The shared geometry: what every output draws of a vector object, resolved once from its
// description, so that the cairo painter, the SVG writer and the DXF writer draw the same
// picture. Pure functions of the description and the scale (device pixels per drawing unit):
// no cairo, no output syntax, no state.
//
//  - an outline in drawing units: figures of lines and cubic Bezier segments, closed or not
//    (quadratic segments are raised to the cubic they equal; arcs become cubic segments within
//    a tenth of a pixel at the scale);
//  - a resolved pen: width in pixels at the scale (never under one, never over kMaxPenPixels),
//    caps, joins, the dash array and its phase;
//  - a fill: none, solid, or a hatch pattern of one-pixel lines kHatchSpacing pixels apart;
//  - a text run: the text and face as UTF-8, size, escapement, anchor, alignment, underline and
//    strike-out;
//  - ink bounds: the outline's box grown by what the pen draws beyond it (half the width, with
//    its caps and joins);
//  - the fit of a box into an image, as every output fits the drawing.
// Text in the model is UTF-16; every string an output writes is UTF-8 made here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vector_kernel.h"

namespace geo {

struct Point {
    double x;
    double y;
};

// A box in drawing units; empty until a point is added.
struct Box {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool any = false;

    void add(double x, double y);
    void add(const Box& other);
    // The box grown by `margin` on each side (nothing when it is empty).
    Box grown(double margin) const;
};

// Figures of lines and cubic Bezier segments in drawing units. Every figure starts with a
// Move; Close ends a closed figure. `exact` tells for each point whether it is a coordinate
// of the description itself (written as it is) or one computed from it.
class Outline {
  public:
    enum Op : uint8_t { Move, Line, Cubic, Close };

    void clear();
    void move(Point p, bool exact = true);
    // Starts a figure at p when there is none yet.
    void line(Point p, bool exact = true);
    void cubic(Point c1, Point c2, Point p, bool exactControls = true, bool exactEnd = true);
    void close();
    bool empty() const { return points_.empty(); }
    const std::vector<Op>& ops() const { return ops_; }
    const std::vector<Point>& points() const { return points_; }
    const std::vector<uint8_t>& exact() const { return exact_; }
    // The box of every point, control points included (a Bezier segment lies inside it).
    Box bounds() const;

  private:
    std::vector<Op> ops_;
    std::vector<Point> points_;
    std::vector<uint8_t> exact_;
};

// Each op's number of points.
inline int opPoints(Outline::Op op) {
    return op == Outline::Cubic ? 3 : op == Outline::Close ? 0 : 1;
}

// ---- pens ----

constexpr int kMaxDashes = 6;
constexpr double kMaxPenPixels = 65536.0;

enum class Cap : uint8_t { Round, Butt };
enum class Join : uint8_t { Round };

struct Pen {
    bool visible = false; // false for the null pen
    uint32_t color = 0;   // 0x00BBGGRR
    double width = 1;     // device pixels at the scale, at least 1
    Cap cap = Cap::Round; // solid pens round, dashed pens butt
    Join join = Join::Round;
    double dashes[kMaxDashes] = {}; // device pixels
    int dashCount = 0;              // 0 for a solid pen
    double phase = 0;               // where the pattern starts at each figure's first point
    double period = 0;              // the sum of the dashes

    // How far, in device pixels, the stroke's ink reaches beyond its outline.
    double reach() const { return visible ? width / 2 : 0; }
};

// The pen's width in device pixels at `scale` device pixels per drawing unit.
double penPixels(double scale, const VecPen& pen);
// The style's dash pattern in device pixels, growing with pens wider than 3 pixels; the number
// of entries, 0 for a solid (or unknown) style.
int dashPattern(uint32_t style, double widthPixels, double (&dashes)[kMaxDashes]);
Pen resolvePen(const VecPen& pen, double scale);

// ---- fills ----

constexpr int kHatchSpacing = 8; // device pixels between hatch lines: the tile's side

struct Fill {
    enum Kind : uint8_t { None, Solid, Hatch };
    Kind kind = None;
    uint32_t color = 0; // 0x00BBGGRR
    uint32_t hatch = 0; // VEC_HATCH_* when kind is Hatch
    int spacing = kHatchSpacing;
};

// Unknown brush styles and hatch patterns fill solid.
Fill resolveBrush(const VecBrush& brush);
// The rows of the hatch tile in device pixels, y down (bit x of row y set where a line is);
// false for patterns the kernel does not define.
bool hatchRows(uint32_t hatch, uint8_t (&rows)[kHatchSpacing]);
// A run of set pixels in a row of the hatch tile: what a vector output fills as one rectangle,
// a pixel high.
struct HatchRun {
    int x;
    int y;
    int length;
};
// At most every other pixel of each row starts a run.
constexpr int kMaxHatchRuns = kHatchSpacing * kHatchSpacing / 2;
// The tile's runs, row by row from the top, each row from the left; how many there are.
int hatchRuns(const uint8_t (&rows)[kHatchSpacing], HatchRun (&runs)[kMaxHatchRuns]);

// ---- shapes ----

// What an object draws: `outline` stroked with `pen` and, unless `fillClosedOnly`, filled with
// `fill`; with `fillClosedOnly` (a polydraw path of open and closed figures) only the closed
// figures, in `fillOutline`, are filled.
struct Shape {
    Outline outline;
    Outline fillOutline;
    bool fillClosedOnly = false;
    Pen pen;
    Fill fill;

    const Outline& filled() const { return fillClosedOnly ? fillOutline : outline; }
};

// The shape of a line, rectangle, ellipse, circle, arc, pie, chord, polyline, polygon, Bezier
// curve, quadratic curve, spline, polydraw path or point at `scale`; false when there is
// nothing to draw (a null pen's point, no points, a coordinate that is not finite) and for
// text, raster objects and kinds the kernel does not define. A point is a disc as wide as its
// pen, filled with the pen's colour.
bool buildShape(uint32_t kind, const VecAnyObject& d, double scale, Shape& shape);

// The outline's box grown by the pen's reach at `scale`: where the shape's ink can be.
Box inkBounds(const Shape& shape, double scale);
// A colour as the drawing stores it (0x00BBGGRR) as 0xRRGGBB.
inline uint32_t rgbOf(uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
// The pen a kind's outline is stroked with; null for points (a disc of their pen's colour),
// texts, pictures and kinds the kernel does not define.
const VecPen* objectPen(uint32_t kind, const VecAnyObject& d);

// ---- pictures ----

// Whether a raster object's bitmap is drawn: 24 bits a pixel, its storage covering its rows.
bool drawableBitmap(const BitmapHandle& bitmap);
// Index of the source sample for the device pixel centre `centre` of the span start..end of
// `count` samples: the nearest, as every output picks a picture's samples.
int32_t sampleIndex(double centre, double start, double end, int32_t count);
// The bytes of the image's row `row` (0 at the top), whatever the storage order.
const uint8_t* storageRow(const BitmapHandle& bitmap, int32_t row);

// ---- text ----

struct TextRun {
    std::string text;  // UTF-8
    std::string face;  // UTF-8; "sans-serif" when the description names none
    bool bold = false; // weight 600 and above
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    double size = 0;    // the em height in drawing units
    double angle = 0;   // escapement in degrees, counter-clockwise, within (-360, 360)
    Point anchor{};     // drawing units
    uint32_t align = 0; // VEC_ALIGN_*
    uint32_t color = 0; // 0x00BBGGRR
};

// False for an empty text and a non-finite anchor or height.
bool textRun(const VecText& text, TextRun& run);
// The same run without its text (left empty): what a text's style needs, without converting
// a string of up to a million units.
bool textRunStyle(const VecText& text, TextRun& run);

// Texts smaller than this, in device pixels of em, are not drawn.
constexpr double kMinTextPixels = 0.5;

// The ascent, descent and capital height of a face for a size of 1 and the advance of a run at
// size 1, as the output's font machinery measures them.
struct TextMetrics {
    double ascent = 0.8;
    double descent = 0.2;
    double advance = 0;
    double capHeight = 0.72; // the height of the capitals (of "H")
    // The centres of the underline (below the baseline) and of the strike-out (above it), and
    // their thicknesses, as the face gives them.
    double underlinePosition = 0.1;
    double underlineThickness = 0.07;
    double strikeOutPosition = 0.26;
    double strikeOutThickness = 0.07;
};

// Where a run lies, in drawing units: the origin of its first glyph on the baseline, and the
// box of its ink (the em box of the whole advance, turned by the escapement).
// What an output measures a run with: the faces its own font machinery finds (the cairo one is
// in geometry_fonts.h; a build without cairo brings its own).
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The face's ascent and descent and, with `advance`, the run's advance, for a size of 1;
    // false when the face cannot be measured (the defaults of TextMetrics then stand).
    virtual bool measure(const TextRun& run, bool advance, TextMetrics& metrics) = 0;
    // The box of the run's glyphs themselves at a size of 1, about the origin of the first (x
    // along the baseline, y up): where ink reaches beyond the em box of the advance (an
    // italic's overhang, a side bearing below zero). False when the machinery cannot say.
    virtual bool glyphBox(const TextRun& run, Box& box) {
        (void)run;
        (void)box;
        return false;
    }
    // measure(run, true, metrics) and, when it succeeds, glyphBox(run, glyphs), glyphs left
    // empty where the box is unknown: what the ink of a text needs, in one call, so that a
    // measure may lay the run out once for both.
    virtual bool measureInk(const TextRun& run, TextMetrics& metrics, Box& glyphs) {
        if (!measure(run, true, metrics)) return false;
        if (!glyphBox(run, glyphs)) glyphs = Box{};
        return true;
    }
};

struct TextPlacement {
    Point origin{};
    Box box;
};
TextPlacement placeText(const TextRun& run, const TextMetrics& metrics);

// A line drawn with a run, along its whole advance: the centre line from one end to the other
// and its thickness, in drawing units.
struct TextLine {
    Point from{};
    Point to{};
    double thickness = 0;
};
// The run's underline and strike-out, those it asks for, placed with the metrics (measured
// with the advance); how many there are.
int textLines(const TextRun& run, const TextMetrics& metrics, TextLine (&lines)[2]);

// ---- the view ----

constexpr double kFitMargin = 0.02; // of the image, each side

// A drawing point shown at the image's centre, and device pixels per drawing unit.
struct Fit {
    double centreX = 0;
    double centreY = 0;
    double scale = 1;
};

// The box centred in width x height pixels, keeping the aspect ratio, with kFitMargin on each
// side; an extent of zero in one axis is fitted by the other; a box of one point (or none)
// keeps one unit a pixel.
Fit fitBox(const Box& box, double width, double height);

// ---- ink ----

// The box of the figures themselves: each cubic segment by its extreme points, not by its
// control points.
Box curveBounds(const Outline& outline);

// Where a run's ink lies, in drawing units: the em box of its advance (placeText's box) and
// `glyphs` (TextMeasure::glyphBox; empty when unknown), turned by the escapement.
Box textInk(const TextRun& run, const TextMetrics& metrics, const Box& glyphs);

// Where a drawing's ink lies, whatever scale it is shown at, and the fit of the view that
// keeps all of it inside an image. A stroked outline reaches half its pen's width beyond
// itself (round caps and joins, and butt caps, stay within that) and a pen is never under a
// pixel, so each stroked outline counts grown by half its width in drawing units and by half a
// pixel at the scale, whichever is more; a point is a disc as wide as its pen; a picture fills
// its rectangle; a text, what textInk says.
class InkExtents {
  public:
    // The object's ink. Curved outlines are made at `scale` (a tenth of a pixel there: make
    // them at the fit's scale or above); texts are measured with `measure`, or, without one or
    // when it cannot measure the face, have an advance of 0.6 of their height a character;
    // texts under kMinTextPixels at `scale` draw nothing.
    void add(uint32_t kind, const VecAnyObject& d, double scale, TextMeasure* measure);
    // Ink whose box is the same at every scale.
    void add(const Box& box) {
        fixed_.add(box);
        outline_.add(box);
    }
    // Adds the ink `other` gathered: the union of their boxes, the same as adding its objects
    // here (for ink gathered in parts, as on several threads).
    void merge(const InkExtents& other);
    bool empty() const { return !fixed_.any && !hairline_.any; }
    // The ink's box at `scale` device pixels per drawing unit.
    Box at(double scale) const;
    // The largest scale at which the ink fits width x height pixels with kFitMargin on each
    // side, and the ink's centre there. Outlines that are all one point keep one unit a pixel,
    // as fitBox does, unless their ink is too large for that.
    Fit fit(double width, double height) const;

  private:
    void stroked(const Box& outline, const VecPen& pen);

    Box fixed_;    // ink whose reach is in drawing units
    Box hairline_; // outlines whose ink reaches half a pixel beyond them, at least
    Box outline_;  // every outline, pens left out
    Shape shape_;  // kept between objects for its buffers
};

// ---- strings ----

// UTF-16 up to its zero unit or `limit` units as UTF-8; a lone surrogate, U+FFFE and U+FFFF
// become U+FFFD.
std::string utf8FromUtf16(const char16_t* text, size_t limit);
// The bytes as valid UTF-8: each byte that does not start or continue a well-formed sequence
// (overlong forms, surrogates and values beyond U+10FFFF included) becomes U+FFFD.
std::string validUtf8(std::string_view bytes);

} // namespace geo
