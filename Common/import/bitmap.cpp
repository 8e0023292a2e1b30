// Bitmap objects: a 24-bit image, whose pixels follow in row records, placed in a rectangle.
#include <stdint.h>
#include <string.h>

#include "import/follow_on.h"
#include "import/object_handlers.h"
#include "memory.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";
constexpr int32_t kBitsPerPixel = 24;
constexpr int32_t kBytesPerPixel = 3;

// Reads the row records into `pixels` (width * height * 3 bytes). Every record must bring
// whole rows of exactly `width` pixels, no more rows than the image still needs, and as many
// bytes as it claims; anything else is damaged content, so nothing is ever read past a
// record or written past the buffer.
int32_t readRows(RecordReader& reader, int32_t width, int32_t height, uint8_t* pixels) {
    const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
    int32_t rowsRead = 0;
    while (rowsRead < height) {
        const int32_t status = readFollowOn(reader, FollowOn::kNext);
        if (status != kStatusOk) return status;
        if (reader.recordLength < static_cast<int32_t>(sizeof(BitmapRowHeader)) ||
            reader.data == nullptr)
            return kStatusBadContent;
        BitmapRowHeader row;
        memcpy(&row, reader.data, sizeof row);
        if (row.pixelsPerRow != width || row.rowCount > height - rowsRead) return kStatusBadContent;
        const size_t bytes = rowBytes * row.rowCount;
        if (bytes > static_cast<size_t>(reader.recordLength) - sizeof row) return kStatusBadContent;
        if (bytes > 0)
            memcpy(pixels + rowBytes * static_cast<size_t>(rowsRead), reader.data + sizeof row,
                   bytes);
        rowsRead += row.rowCount;
    }
    return kStatusOk;
}

// Exchanges the first and third byte of every pixel (the file holds them in the opposite
// order to the bitmap) and stores the rows.
int32_t storeRows(BitmapHandle& bitmap, uint8_t* pixels, int32_t width, int32_t height) {
    const int32_t stride = width * kBytesPerPixel;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(stride);
        for (int32_t p = 0; p < width; ++p) {
            uint8_t* pixel = row + static_cast<size_t>(p) * kBytesPerPixel;
            const uint8_t first = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = first;
        }
        const int32_t stored = krnPutRow(&bitmap, row, r, static_cast<uint32_t>(stride));
        if (stored != stride) return stored;
    }
    return kStatusOk;
}

} // namespace

int32_t addBitmap(LoadState& load, FileOrigin origin, const ObjectPayload& payload) {
    const BitmapPayload& image = payload.bitmap;
    if (image.bitsPerPixel != kBitsPerPixel) return kStatusBadDepth;
    const int32_t width = image.width;
    const int32_t height = image.height;
    // The rows are consumed at the stored stride: only a stride of exactly three bytes a
    // pixel keeps every row inside the pixel buffer, and a negative size has no pixels to
    // place.
    if (width < 0 || height < 0 || image.rowStride != width * kBytesPerPixel)
        return kStatusBadContent;

    VecRaster description;
    krnFill(&description, 0, sizeof description);
    const int32_t initialised = vecInitObject(&description.header);
    if (initialised != kStatusOk) return initialised;
    description.header.size = sizeof(VecRaster);
    description.header.objectKind = VEC_RASTER;
    description.pointA = filePoint(origin, image.x1, image.y1);
    description.pointB = filePoint(origin, image.x2, image.y2);
    description.bitmapSize = sizeof(uint32_t) + KRN_BITMAP_HANDLE_SIZE;

    // The bitmap record sits at an offset that is not a multiple of its alignment in 64-bit
    // builds, so it is built in an aligned record of its own and copied into the description
    // byte for byte just before the add. The handler owns it and releases it afterwards.
    BitmapHandle bitmap;
    krnFill(&bitmap, 0, sizeof bitmap);
    const int32_t created = krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, width, height,
                                            kBitsPerPixel, 0, 0, 1, 0, 0);
    if (created != kStatusOk) return created;
    bitmap.rowOrder = KRN_ROWS_BOTTOM_UP;

    // An image with no rows or no columns is added empty; it paints as nothing. Width and
    // height are at most 32767, so the product fits.
    uint8_t* pixels = nullptr;
    const int32_t pixelCount = width * height;
    if (pixelCount > 0) {
        pixels = static_cast<uint8_t*>(
            DRW_ALLOC(static_cast<uint32_t>(pixelCount), static_cast<uint32_t>(kBytesPerPixel)));
        if (pixels == nullptr) {
            krnFreeBitmap(&bitmap);
            return kStatusOutOfMemory;
        }
    }

    int32_t status = readRows(load.reader, width, height, pixels);
    if (status == kStatusOk && pixels != nullptr) status = storeRows(bitmap, pixels, width, height);
    if (status == kStatusOk) {
        // The bitmap takes the group offsets but is not placed: it is neither scaled nor
        // moved after the add, and it does not use up a member of a pending instance.
        krnCopy(&description.bitmap, &bitmap, sizeof bitmap);
        status = addOffsetObject(load, description.header);
    }
    if (pixels != nullptr) DRW_FREE(pixels);
    krnFreeBitmap(&bitmap);
    return status;
}

} // namespace drw
