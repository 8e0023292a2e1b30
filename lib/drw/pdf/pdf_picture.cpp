// Pictures on the page (as platform/vector/paint_raster.cpp places, flips and samples them):
// each one image of its own samples, /Interpolate false so that a reader picks the nearest
// sample, drawn over its rectangle by one transformation. The image's top row goes to the
// rectangle's top (the larger y) and its first column to the left, whichever corner is which.
// Only the samples that reach the page are kept, so a picture far larger than the page costs
// what its visible part does; a picture whose single samples are far larger than the page is
// written instead as the page's pixels it covers, each the sample at its centre, as the
// painter's image path picks them, so that no number of the page grows without bound.
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "pdf_numbers.h"
#include "pdf_page.h"

namespace drw::pdf {

using geo::sampleIndex;
using geo::storageRow;

bool Page::picture(const VecRaster& raster, PictureUse& use) {
    BitmapHandle bitmap; // a copy: the description packs it unaligned
    std::memcpy(&bitmap, &raster.bitmap, sizeof bitmap);
    if (!geo::drawableBitmap(bitmap)) return false;
    const geo::Point a = view_.pixel({raster.pointA.x, raster.pointA.y});
    const geo::Point b = view_.pixel({raster.pointB.x, raster.pointB.y});
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return false;
    const double left = std::fmin(a.x, b.x);
    const double right = std::fmax(a.x, b.x);
    const double top = std::fmin(a.y, b.y);
    const double bottom = std::fmax(a.y, b.y);
    if (!(right > left && bottom > top)) return false;
    // The pixels whose centres lie in the rectangle, on the page.
    const double x0 = std::fmax(std::ceil(left - 0.5), 0);
    const double x1 = std::fmin(std::ceil(right - 0.5), view_.width);
    const double y0 = std::fmax(std::ceil(top - 0.5), 0);
    const double y1 = std::fmin(std::ceil(bottom - 0.5), view_.height);
    if (!(x1 > x0 && y1 > y0)) return false;

    const double perColumn = (right - left) / bitmap.width;
    const double perRow = (bottom - top) / bitmap.height;
    use = PictureUse{};
    use.c0 = std::max(sampleIndex(x0 + 0.5, left, right, bitmap.width) - 1, 0);
    use.c1 = std::min(sampleIndex(x1 - 0.5, left, right, bitmap.width) + 2, bitmap.width);
    use.r0 = std::max(sampleIndex(y0 + 0.5, top, bottom, bitmap.height) - 1, 0);
    use.r1 = std::min(sampleIndex(y1 - 0.5, top, bottom, bitmap.height) + 2, bitmap.height);
    // Where the kept samples lie, in pixels of the image.
    double placeLeft = left + use.c0 * perColumn;
    double placeRight = left + use.c1 * perColumn;
    double placeTop = top + use.r0 * perRow;
    double placeBottom = top + use.r1 * perRow;
    const double reach = std::fmax(view_.width, view_.height);
    if (placeLeft < -reach || placeTop < -reach || placeRight > view_.width + reach ||
        placeBottom > view_.height + reach) {
        use.resampled = true;
        use.x0 = static_cast<int32_t>(x0);
        use.y0 = static_cast<int32_t>(y0);
        use.width = static_cast<int32_t>(x1 - x0);
        use.height = static_cast<int32_t>(y1 - y0);
        use.left = left;
        use.right = right;
        use.top = top;
        use.bottom = bottom;
        placeLeft = x0;
        placeRight = x1;
        placeTop = y0;
        placeBottom = y1;
    }
    use.object = sink->reserve();
    use.length = sink->reserve();
    // The image's unit square onto the place, in drawing units.
    const double s = view_.scale;
    const double unitsLeft = view_.centreX + (placeLeft - view_.width / 2) / s;
    const double unitsBottom = view_.centreY + (view_.height / 2 - placeBottom) / s;
    content_ += "q ";
    appendPrecise(content_, (placeRight - placeLeft) / s);
    content_ += " 0 0 ";
    appendPrecise(content_, (placeBottom - placeTop) / s);
    content_ += ' ';
    point({unitsLeft, unitsBottom});
    content_ += "cm /I";
    content_ += std::to_string(use.object);
    content_ += " Do Q\n";
    restored();
    return true;
}

int32_t pictureWidth(const PictureUse& use) {
    return use.resampled ? use.width : use.c1 - use.c0;
}

int32_t pictureHeight(const PictureUse& use) {
    return use.resampled ? use.height : use.r1 - use.r0;
}

std::string pictureEntries(const PictureUse& use) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(pictureWidth(use)) +
           " /Height " + std::to_string(pictureHeight(use)) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate false";
}

bool pictureRows(const PictureUse& use, const BitmapHandle& bitmap,
                 const std::function<bool(const uint8_t*, size_t)>& take) {
    const int32_t width = pictureWidth(use);
    const int32_t height = pictureHeight(use);
    std::vector<uint8_t> row;
    std::vector<int32_t> columns;
    try {
        row.resize(static_cast<size_t>(width) * 3);
        columns.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < width; ++i)
        columns[static_cast<size_t>(i)] =
            use.resampled ? sampleIndex(use.x0 + i + 0.5, use.left, use.right, bitmap.width)
                          : use.c0 + i;
    for (int32_t j = 0; j < height; ++j) {
        const int32_t source =
            use.resampled ? sampleIndex(use.y0 + j + 0.5, use.top, use.bottom, bitmap.height)
                          : use.r0 + j;
        const uint8_t* pixels = storageRow(bitmap, source);
        uint8_t* out = row.data();
        for (const int32_t column : columns) {
            const uint8_t* pixel = pixels + static_cast<size_t>(column) * 3u; // blue, green, red
            *out++ = pixel[2];
            *out++ = pixel[1];
            *out++ = pixel[0];
        }
        if (!take(row.data(), row.size())) return false;
    }
    return true;
}

bool writePicture(PdfFile& file, const PictureUse& use, const BitmapHandle& bitmap) {
    // Deflate's fastest level: pictures are mostly photographs or flat areas, where the
    // stronger levels cost several times the time for a few percent.
    if (!file.beginStream(use.object, use.length, pictureEntries(use), 1)) return false;
    const bool rows = pictureRows(
        use, bitmap, [&](const uint8_t* data, size_t size) { return file.streamData(data, size); });
    return rows && file.endStream();
}

} // namespace drw::pdf
