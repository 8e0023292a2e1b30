// Raster objects: a 24-bit bitmap stretched into the rectangle of its two corners.
//
// The image's top row goes to the rectangle's top (the larger y in the drawing) and its first
// column to the left (the smaller x), whichever corner is which: the rectangle does not
// mirror. The bitmap's rowOrder says which storage row is the image's top. Pixels are picked
// nearest-neighbour for every device pixel whose centre lies in the rectangle, and only for
// the visible part of it, so the work is bounded by the visible area whatever the scale, and
// no coordinate beyond it reaches cairo. Bitmaps of another depth, or whose storage does not
// cover their geometry, are not drawn.

#include <cairo.h>

#include <cmath>
#include <vector>

#include "paint_internal.h"

namespace vec::paint {

namespace {

bool drawable(const BitmapHandle& bitmap) {
    if (bitmap.bitsPerPixel != 24 || bitmap.width <= 0 || bitmap.height <= 0) return false;
    if (bitmap.pixels == nullptr || bitmap.bytesPerRow <= 0) return false;
    if (static_cast<uint64_t>(bitmap.bytesPerRow) < static_cast<uint64_t>(bitmap.width) * 3u) {
        return false;
    }
    return static_cast<uint64_t>(bitmap.bytesPerRow) * static_cast<uint64_t>(bitmap.height) <=
           bitmap.sizeInBytes;
}

// Index of the source sample for the device pixel centre `centre` of the span start..end.
int32_t sampleIndex(double centre, double start, double end, int32_t count) {
    const double u = (centre - start) / (end - start) * count;
    if (!(u > 0)) return 0;
    if (u >= count) return count - 1;
    return static_cast<int32_t>(u);
}

} // namespace

void paintRaster(Painter& painter, const VecRaster& raster) {
    const BitmapHandle& bitmap = raster.bitmap;
    if (!drawable(bitmap)) return;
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

    // Device pixels i with left <= i + 0.5 < right, within the visible area.
    const DevRect& visible = painter.visible;
    const double x0 = std::fmax(std::ceil(left - 0.5), visible.left);
    const double x1 = std::fmin(std::ceil(right - 0.5), visible.right);
    const double y0 = std::fmax(std::ceil(top - 0.5), visible.top);
    const double y1 = std::fmin(std::ceil(bottom - 0.5), visible.bottom);
    if (!(x1 > x0 && y1 > y0)) return;
    const int32_t firstX = static_cast<int32_t>(x0);
    const int32_t firstY = static_cast<int32_t>(y0);
    const int32_t width = static_cast<int32_t>(x1) - firstX;
    const int32_t height = static_cast<int32_t>(y1) - firstY;

    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        painter.status = -1;
        return;
    }
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
        columns[static_cast<size_t>(i)] = sampleIndex(firstX + i + 0.5, left, right, bitmap.width);
    }
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t j = 0; j < height; ++j) {
        const int32_t row = sampleIndex(firstY + j + 0.5, top, bottom, bitmap.height);
        const int32_t storageRow =
            bitmap.rowOrder == KRN_ROWS_TOP_DOWN ? row : bitmap.height - 1 - row;
        const uint8_t* source = bitmap.pixels + static_cast<size_t>(storageRow) *
                                                    static_cast<size_t>(bitmap.bytesPerRow);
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
