// The painter's pieces: device geometry with clipping, the view, and the painting state that
// the painters of text and raster objects share with the rest.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "vector_kernel.h"

namespace vec::paint {

struct DevPoint {
    double x;
    double y;
};

// A rectangle in device pixels, right and bottom exclusive.
struct DevRect {
    double left;
    double top;
    double right;
    double bottom;

    bool empty() const { return !(left < right && top < bottom); }
    DevRect grown(double margin) const {
        return {left - margin, top - margin, right + margin, bottom + margin};
    }
    bool touches(const DevRect& r) const {
        return r.right >= left && r.left <= right && r.bottom >= top && r.top <= bottom;
    }
    bool contains(const DevRect& r) const {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
};

// A path in device pixels: figures of straight and cubic Bezier segments. Kept between
// objects so that its buffers are reused.
class DevicePath {
  public:
    enum Op : uint8_t { MoveTo, LineTo, CurveTo, Close };

    void clear() {
        ops_.clear();
        points_.clear();
    }
    void moveTo(DevPoint p) {
        ops_.push_back(MoveTo);
        points_.push_back(p);
    }
    // Starts a figure at p when there is none yet.
    void lineTo(DevPoint p) {
        ops_.push_back(ops_.empty() ? MoveTo : LineTo);
        points_.push_back(p);
    }
    void curveTo(DevPoint c1, DevPoint c2, DevPoint p) {
        if (ops_.empty()) moveTo(c1);
        ops_.push_back(CurveTo);
        points_.push_back(c1);
        points_.push_back(c2);
        points_.push_back(p);
    }
    void close() {
        if (!ops_.empty() && ops_.back() != Close) ops_.push_back(Close);
    }
    bool empty() const { return points_.empty(); }
    const std::vector<Op>& ops() const { return ops_; }
    const std::vector<DevPoint>& points() const { return points_; }

  private:
    std::vector<Op> ops_;
    std::vector<DevPoint> points_;
};

enum class EmitResult { Skipped, Direct, Clipped };

// Scratch buffers of the clipping code, reused between objects.
struct ClipScratch {
    std::vector<DevPoint> flat;
    std::vector<double> along; // distance of each flat point along its figure
    std::vector<uint32_t> figureStarts;
    std::vector<uint8_t> figureClosed;
    std::vector<DevPoint> polygonA;
    std::vector<DevPoint> polygonB;
};

// Hands the path to cairo as the current path, for filling (every figure closed) or for
// stroking (only the figures with Close closed). Geometry that cannot touch `visible` grown by
// `margin` is skipped; a path reaching beyond that rectangle is flattened and clipped to it,
// so cairo only ever sees coordinates near the visible area. A path with a NaN or infinite
// coordinate is skipped. Nothing is left in cairo's path when the result is Skipped.
EmitResult emitPath(cairo_t* cairo, const DevicePath& path, const DevRect& visible, double margin,
                    bool forFill, ClipScratch& scratch);

// The path as polygons and polylines in scratch.flat (figures starting at figureStarts,
// closed where figureClosed says, with each point's distance along its figure in along), Bezier
// pieces flattened to a tenth of a pixel where they can touch `guard` and replaced by their chords
// elsewhere; coordinates are pulled in to a magnitude whose differences stay finite.
// Only with `measure` are the pieces beyond the guard measured along the curve (dashing needs
// it); otherwise their chords' lengths stand.
void flattenPath(const DevicePath& path, const DevRect& guard, ClipScratch& scratch, bool measure);
// Clips a closed polygon to the rectangle (Sutherland-Hodgman), keeping the winding of every
// point inside it; the result is in `polygon`.
void clipPolygon(std::vector<DevPoint>& polygon, std::vector<DevPoint>& spare, const DevRect& rect);
// The box around every point of the path; false when a coordinate is not finite.
bool pathBounds(const DevicePath& path, DevRect& bounds);

// Strokes the path with cairo's current pen in runs of at most `maxRun` segments of its
// flattened figures, each run clipped to `visible` grown by `margin`. A dashed pen (`count`
// dashes) starts each run with the dash offset of its distance along the figure, and the joins
// where a dash runs on from one run into the next are drawn apart, so the dashes and joins
// fall where they would on the whole figure stroked at once; an undashed pen needs round caps,
// which join the runs. Cairo's stroker then never sees more than `maxRun` segments at once
// (its cost grows faster than linearly with mutually overlapping segments) nor coordinates far
// beyond the view.
void strokeInRuns(cairo_t* cairo, const DevicePath& path, const DevRect& visible, double margin,
                  ClipScratch& scratch, const double* dashes, int count, size_t maxRun);
// The most segments one cairo stroke is given.
constexpr size_t kMaxStrokeRun = 32;

// Coordinates beyond this magnitude never reach cairo, whose fixed-point device coordinates
// end near 8 million.
constexpr double kSafeCoordinate = 4194304.0;

// Drawing units to device pixels. Fit mode maps the drawing's extents centred into the
// viewport; otherwise one unit is one pixel with the drawing's origin at the viewport's
// top-left corner. Either way y is flipped (up in the drawing, down on the device) and the
// pan is added in device pixels.
struct View {
    double originX = 0; // device position of the drawing point (centreX, centreY)
    double originY = 0;
    double centreX = 0;
    double centreY = 0;
    double scale = 1; // device pixels per drawing unit

    DevPoint map(double x, double y) const {
        return {originX + (x - centreX) * scale, originY - (y - centreY) * scale};
    }
    DevPoint map(const VecPoint& p) const { return map(p.x, p.y); }
};

// Pens and brushes are the shared geometry's (kernel/geometry.h).
using geo::kHatchSpacing;

// How far a stroke of the pen reaches beyond its path, with room for joins.
inline double penReach(const geo::Pen& pen) {
    return pen.width / 2 + 2;
}

// ---- shapes (paint_shape.cpp) ----

// Buffers of shape building, kept between objects so that they are reused.
struct ShapeBuffers {
    geo::Shape geometry; // the object's shape in drawing units
    DevicePath path;
    DevicePath fillPath; // a second path when fill and outline differ
};

// An object as paths: `fill` filled with the brush, then `stroke` outlined with the pen;
// either may be null. The paths are in the ShapeBuffers the shape was built in.
struct Shape {
    const DevicePath* fill = nullptr;
    const DevicePath* stroke = nullptr;
    geo::Pen pen;
    geo::Fill brush;
};

// The object's shape in device pixels through the view; false when there is nothing to paint
// (a null pen's point, no points, non-finite arcs) and for kinds that are not shapes (text,
// raster objects, kinds the kernel does not define).
bool buildShape(const View& view, uint32_t kind, const VecAnyObject& d, ShapeBuffers& buffers,
                Shape& shape);

struct TextCache;
void releaseTextCache(TextCache* cache);

struct Painter {
    cairo_t* cairo = nullptr;
    VectorHandle* vector = nullptr;
    View view;
    DevRect visible{}; // the viewport within the surface; painting is clipped to it
    ShapeBuffers shapes;
    ClipScratch scratch;
    int32_t status = 1; // first failure while painting (-1 out of memory)

    TextCache* textCache = nullptr; // faces and glyph outlines, made on the first text

    bool imageTarget = false; // the surface is an image (of any format)
    // The part of the view the context is clipped to, when it is less than the view (a band of
    // a larger image, painted apart): shapes wholly outside it are left out.
    DevRect cull{};
    bool culled = false;

    // The host's progress hook, if any, and the objects painted of the total.
    struct {
        int32_t (*call)(void*, uint64_t, uint64_t) = nullptr;
        void* userData = nullptr;
    } progress;
    uint64_t done = 0;
    uint64_t total = 0;

    // The last hatch tile, reused while the pattern and colour stay the same.
    cairo_pattern_t* hatchPattern = nullptr;
    uint32_t hatchKey = 0;
    uint32_t hatchColor = 0;
};

// Paints the shape through cairo (paint_draw.cpp).
void drawShape(Painter& painter, const Shape& shape);
void paintText(Painter& painter, const VecText& text);
void paintRaster(Painter& painter, const VecRaster& raster);

// 0x00BBGGRR as cairo's source colour.
inline void setSourceColor(cairo_t* cairo, uint32_t color) {
    cairo_set_source_rgb(cairo, (color & 0xFFu) / 255.0, ((color >> 8) & 0xFFu) / 255.0,
                         ((color >> 16) & 0xFFu) / 255.0);
}

} // namespace vec::paint
