// Bitmap objects: a 24-bit image, whose pixels follow in row records, placed in a rectangle.
// Memory: the rows read so far (the buffer grows as they arrive), then for a moment the
// bitmap beside them, then the bitmap and the drawing's copy of it.
#include <stdint.h>
#include <string.h>

#include "import/follow_on.h"
#include "import/object_handlers.h"
#include "memory.h"
#include "raster_limits.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";
constexpr int32_t kBitsPerPixel = 24;
constexpr int32_t kBytesPerPixel = 3;
constexpr uint32_t kFirstCapacity = 64 * 1024; // bytes of the pixel buffer at first

// The pixels read so far. The buffer grows as rows arrive, doubling up to the picture's size,
// so that a picture costs memory in proportion to the rows the file really holds, never to
// the size its header claims: a header whose rows never come costs almost nothing.
struct PixelBuffer {
    uint8_t* bytes;
    uint32_t used;
    uint32_t capacity;
};

// Makes room for `more` bytes, growing by doubling but never beyond `total`, the whole
// picture. 1, or -1 when the larger buffer cannot be allocated (the old one stays).
int32_t reserve(PixelBuffer& buffer, uint32_t more, uint32_t total) {
    const uint32_t needed = buffer.used + more; // used + more <= total: the rows are checked
    if (needed <= buffer.capacity) return kStatusOk;
    uint32_t capacity = buffer.capacity < kFirstCapacity ? kFirstCapacity : buffer.capacity;
    while (capacity < needed)
        capacity = capacity > total / 2 ? total : capacity * 2;
    if (capacity > total) capacity = total;
    uint8_t* bytes = static_cast<uint8_t*>(DRW_ALLOC(1, capacity));
    if (bytes == nullptr) return kStatusOutOfMemory;
    if (buffer.used > 0) memcpy(bytes, buffer.bytes, buffer.used);
    if (buffer.bytes != nullptr) DRW_FREE(buffer.bytes);
    buffer.bytes = bytes;
    buffer.capacity = capacity;
    return kStatusOk;
}

// Reads the row records into the buffer. Every record must bring whole rows of exactly
// `width` pixels, no more rows than the image still needs, and as many bytes as it claims;
// anything else is damaged content, so nothing is ever read past a record or written past
// the buffer. The first and third byte of every pixel are exchanged as they arrive (the file
// holds them in the opposite order to the bitmap).
int32_t readRows(RecordReader& reader, int32_t width, int32_t height, PixelBuffer& buffer) {
    const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
    const uint32_t total = static_cast<uint32_t>(rowBytes * static_cast<size_t>(height));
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
        if (bytes > 0) {
            const int32_t reserved = reserve(buffer, static_cast<uint32_t>(bytes), total);
            if (reserved != kStatusOk) return reserved;
            uint8_t* target = buffer.bytes + buffer.used;
            memcpy(target, reader.data + sizeof row, bytes);
            for (size_t p = 0; p < bytes; p += kBytesPerPixel) {
                const uint8_t first = target[p];
                target[p] = target[p + 2];
                target[p + 2] = first;
            }
            buffer.used += static_cast<uint32_t>(bytes);
        }
        rowsRead += row.rowCount;
    }
    return kStatusOk;
}

// Stores the rows, read in file order, in the bitmap.
int32_t storeRows(BitmapHandle& bitmap, const uint8_t* pixels, int32_t width, int32_t height) {
    const int32_t stride = width * kBytesPerPixel;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(stride);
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
    // A picture over the host's limit is refused before anything of it is read or allocated.
    const int32_t allowed = krnCheckPicture(width, height);
    if (allowed != kStatusOk) return allowed;

    VecRaster description;
    krnFill(&description, 0, sizeof description);
    const int32_t initialised = vecInitObject(&description.header);
    if (initialised != kStatusOk) return initialised;
    description.header.size = sizeof(VecRaster);
    description.header.objectKind = VEC_RASTER;
    description.pointA = filePoint(origin, image.x1, image.y1);
    description.pointB = filePoint(origin, image.x2, image.y2);
    description.bitmapSize = sizeof(uint32_t) + KRN_BITMAP_HANDLE_SIZE;

    // The pixels first, then the bitmap: only rows the file has delivered cost memory. Width
    // and height are at most 32767, so the picture's bytes fit 32 bits.
    PixelBuffer pixels{nullptr, 0, 0};
    int32_t status = readRows(load.reader, width, height, pixels);
    if (status != kStatusOk) {
        if (pixels.bytes != nullptr) DRW_FREE(pixels.bytes);
        return status;
    }

    // The bitmap record sits at an offset that is not a multiple of its alignment in 64-bit
    // builds, so it is built in an aligned record of its own and copied into the description
    // byte for byte just before the add. The handler owns it and releases it afterwards.
    BitmapHandle bitmap;
    krnFill(&bitmap, 0, sizeof bitmap);
    status = krnCreateBitmap(&bitmap, KRN_BITMAP_HANDLE_SIZE, 1, width, height, kBitsPerPixel, 0, 0,
                             1, 0, 0);
    if (status == kStatusOk) {
        bitmap.rowOrder = KRN_ROWS_BOTTOM_UP;
        // An image with no rows or no columns is added empty; it paints as nothing.
        if (pixels.bytes != nullptr) status = storeRows(bitmap, pixels.bytes, width, height);
    }
    // The buffer goes before the add, which copies the bitmap.
    if (pixels.bytes != nullptr) DRW_FREE(pixels.bytes);
    if (status == kStatusOk) {
        // The bitmap takes the group offsets but is not placed: it is neither scaled nor
        // moved after the add, and it does not use up a member of a pending instance.
        krnCopy(&description.bitmap, &bitmap, sizeof bitmap);
        status = addOffsetObject(load, description.header);
    }
    krnFreeBitmap(&bitmap);
    return status;
}

} // namespace drw
