// Raster objects: a 24-bit bitmap stretched into the rectangle of its two corners.
//
// The image's top row goes to the rectangle's top (the larger y in the drawing) and its first
// column to the left (the smaller x), whichever corner is which: the rectangle does not
// mirror. The bitmap's rowOrder says which storage row is the image's top. Pixels are picked
// nearest-neighbour for every device pixel whose centre lies in the rectangle, and only for
// the visible part of it, so the work is bounded by the visible area whatever the scale, and
// no coordinate beyond it reaches cairo. On an image surface those pixels are written into an
// image of the visible part; on a vector surface the bitmap's own pixels go out with a scaling
// transform (paintRasterScaled). Bitmaps of another depth, or whose storage does not cover
// their geometry, are not drawn.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "paint_internal.h"

namespace vec::paint {

namespace {

// On a vector surface (PDF, SVG, a recording) the picture goes out as its own pixels, scaled
// onto `place` (device pixels) by the pattern's matrix with the nearest filter, and painted
// over `area`, the device pixels it covers within the view: the output holds the picture's
// pixels (only the rows and columns that reach the view), never an image of the page's size,
// and one image however few of them there are: a page of many small pictures costs about what
// their pixels do, not a filled rectangle per sample. Nearest sampling at device pixel
// centres picks the same pixels as the image path.
// The pixel grid of the picture: where it lies in device pixels and the part of it kept.
struct SampleGrid {
    DevRect place;
    double perColumn, perRow; // device pixels a sample
    int32_t c0, c1, r0, r1;   // columns [c0, c1) and rows [r0, r1) reach the area
};

// Samples of a tile's image along each side at most: cairo's PDF surface pads an image by a
// sample each side and takes images of at most 32767 a side.
constexpr int32_t kTileSamples = 16384;

// Samples [s0, s1) of one side (of the grid's kept ones) as one image, over `area`.
void paintTile(Painter& painter, const BitmapHandle& bitmap, const SampleGrid& grid,
               const DevRect& area, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    const double perColumn = grid.perColumn;
    const double perRow = grid.perRow;
    const DevRect& place = grid.place;
    const int32_t columns = c1 - c0;
    const int32_t rows = r1 - r0;
    if (columns <= 0 || rows <= 0 || !(area.right > area.left && area.bottom > area.top)) return;
    cairo_t* cairo = painter.cairo;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        painter.status = -1;
        return;
    }
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t j = 0; j < rows; ++j) {
        const uint8_t* source = geo::storageRow(bitmap, r0 + j) + static_cast<size_t>(c0) * 3u;
        uint32_t* target = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(j) * stride);
        for (int32_t i = 0; i < columns; ++i) {
            const uint8_t* pixel = source + static_cast<size_t>(i) * 3u;
            target[i] = 0xFF000000u | (static_cast<uint32_t>(pixel[2]) << 16) |
                        (static_cast<uint32_t>(pixel[1]) << 8) | pixel[0];
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_surface_destroy(image);
    // Device point p shows sample (p - place's corner) / sample size - first sample kept;
    // counted from the area's corner, so that the matrix holds only numbers near the view.
    cairo_matrix_t matrix;
    // A centre exactly on the border of two samples takes the later one, as the image path
    // does; the nudge is larger than the error of the fixed-point sampling, and for a picture
    // stretched over several device pixels a sample it is that part of a device pixel, so that
    // a centre just short of a sample's start keeps the sample before.
    const double nudgeX = 1.0 / 256 * std::fmin(1.0, 1.0 / perColumn);
    const double nudgeY = 1.0 / 256 * std::fmin(1.0, 1.0 / perRow);
    cairo_matrix_init_translate(&matrix, (area.left - place.left) / perColumn - c0 + nudgeX,
                                (area.top - place.top) / perRow - r0 + nudgeY);
    cairo_matrix_scale(&matrix, 1 / perColumn, 1 / perRow);
    cairo_matrix_translate(&matrix, -area.left, -area.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // No extend: every pixel of the area takes the sample at its centre, which lies in the
    // picture; on a page the picture then ends where it lies. (Padding the edges made cairo's
    // PDF surface copy every picture into a padded image first.)
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_set_source(cairo, pattern);
    cairo_rectangle(cairo, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_fill(cairo);
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_NO_MEMORY) painter.status = -1;
    cairo_pattern_destroy(pattern);
}

// On a vector surface (PDF, SVG, a recording) the picture goes out as its own pixels, scaled
// onto `place` (device pixels) by the pattern's matrix with the nearest filter, and painted
// over `area`, the device pixels it covers within the view: the output holds the picture's
// pixels (only the rows and columns that reach the view), never an image of the page's size,
// and one image however few of them there are: a page of many small pictures costs about what
// their pixels do, not a filled rectangle per sample. Nearest sampling at device pixel
// centres picks the same pixels as the image path. A picture longer than a tile a side goes
// out as tiles that meet where the image path starts their first sample.
void paintRasterScaled(Painter& painter, const BitmapHandle& bitmap, const DevRect& place,
                       const DevRect& area) {
    SampleGrid grid{place,
                    (place.right - place.left) / bitmap.width,
                    (place.bottom - place.top) / bitmap.height,
                    0,
                    0,
                    0,
                    0};
    // The picture's columns and rows that reach the area, one more each side for safety.
    grid.c0 =
        std::max(geo::sampleIndex(area.left + 0.5, place.left, place.right, bitmap.width) - 1, 0);
    grid.c1 =
        std::min(geo::sampleIndex(area.right - 0.5, place.left, place.right, bitmap.width) + 2,
                 bitmap.width);
    grid.r0 =
        std::max(geo::sampleIndex(area.top + 0.5, place.top, place.bottom, bitmap.height) - 1, 0);
    grid.r1 =
        std::min(geo::sampleIndex(area.bottom - 0.5, place.top, place.bottom, bitmap.height) + 2,
                 bitmap.height);
    // The first device pixel of sample k, as the image path picks them, within the area.
    auto edge = [](double start, double size, int32_t k, double low, double high) {
        return std::fmin(std::fmax(std::ceil(start + k * size - 0.5), low), high);
    };
    for (int32_t r = grid.r0; r < grid.r1; r += kTileSamples) {
        const int32_t rEnd = std::min(r + kTileSamples, grid.r1);
        DevRect tile = area;
        if (r > grid.r0) tile.top = edge(place.top, grid.perRow, r, area.top, area.bottom);
        if (rEnd < grid.r1) tile.bottom = edge(place.top, grid.perRow, rEnd, area.top, area.bottom);
        for (int32_t c = grid.c0; c < grid.c1; c += kTileSamples) {
            const int32_t cEnd = std::min(c + kTileSamples, grid.c1);
            tile.left = c > grid.c0 ? edge(place.left, grid.perColumn, c, area.left, area.right)
                                    : area.left;
            tile.right = cEnd < grid.c1
                             ? edge(place.left, grid.perColumn, cEnd, area.left, area.right)
                             : area.right;
            paintTile(painter, bitmap, grid, tile, std::max(c - 1, grid.c0),
                      std::min(cEnd + 1, grid.c1), std::max(r - 1, grid.r0),
                      std::min(rEnd + 1, grid.r1));
            if (painter.status != 1) return;
        }
    }
}

// `area` cut to the context's clip where the context draws in device pixels.
DevRect clippedTo(cairo_t* cairo, DevRect area) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cairo, &matrix);
    if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 || matrix.x0 != 0 ||
        matrix.y0 != 0) {
        return area;
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cairo, &x0, &y0, &x1, &y1);
    area.left = std::fmax(area.left, std::floor(x0));
    area.top = std::fmax(area.top, std::floor(y0));
    area.right = std::fmin(area.right, std::ceil(x1));
    area.bottom = std::fmin(area.bottom, std::ceil(y1));
    return area;
}

} // namespace

void paintRaster(Painter& painter, const VecRaster& raster) {
    const BitmapHandle& bitmap = raster.bitmap;
    if (!geo::drawableBitmap(bitmap)) return;
    const DevPoint a = painter.view.map(raster.pointA);
    const DevPoint b = painter.view.map(raster.pointB);
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
        return;
    }
    const double left = std::fmin(a.x, b.x);
    const double right = std::fmax(a.x, b.x);
    const double top = std::fmin(a.y, b.y);
    const double bottom = std::fmax(a.y, b.y);
    if (!(right > left && bottom > top)) return;

    // Device pixels i with left <= i + 0.5 < right, within the visible area and the caller's
    // clip (a band of a larger image): each pixel's sample depends on its own place only, so
    // pixels outside the clip need not be made.
    DevRect visible = painter.visible;
    if (painter.imageTarget) visible = clippedTo(painter.cairo, visible);
    const double x0 = std::fmax(std::ceil(left - 0.5), visible.left);
    const double x1 = std::fmin(std::ceil(right - 0.5), visible.right);
    const double y0 = std::fmax(std::ceil(top - 0.5), visible.top);
    const double y1 = std::fmin(std::ceil(bottom - 0.5), visible.bottom);
    if (!(x1 > x0 && y1 > y0)) return;
    const int32_t firstX = static_cast<int32_t>(x0);
    const int32_t firstY = static_cast<int32_t>(y0);
    const int32_t width = static_cast<int32_t>(x1) - firstX;
    const int32_t height = static_cast<int32_t>(y1) - firstY;

    if (!painter.imageTarget) {
        paintRasterScaled(painter, bitmap, {left, top, right, bottom},
                          {x0, y0, x0 + width, y0 + height});
        return;
    }

    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        painter.status = -1;
        return;
    }
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
        columns[static_cast<size_t>(i)] =
            geo::sampleIndex(firstX + i + 0.5, left, right, bitmap.width);
    }
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t j = 0; j < height; ++j) {
        const int32_t row = geo::sampleIndex(firstY + j + 0.5, top, bottom, bitmap.height);
        const uint8_t* source = geo::storageRow(bitmap, row);
        uint32_t* target = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(j) * stride);
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t* pixel =
                source + static_cast<size_t>(columns[static_cast<size_t>(i)]) * 3u;
            target[i] = 0xFF000000u | (static_cast<uint32_t>(pixel[2]) << 16) |
                        (static_cast<uint32_t>(pixel[1]) << 8) | pixel[0];
        }
    }
    cairo_surface_mark_dirty(image);

    cairo_t* cairo = painter.cairo;
    cairo_set_source_surface(cairo, image, firstX, firstY);
    cairo_rectangle(cairo, firstX, firstY, width, height);
    cairo_fill(cairo);
    cairo_surface_destroy(image);
}

} // namespace vec::paint
