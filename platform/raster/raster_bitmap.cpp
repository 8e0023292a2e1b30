// Bitmaps of the raster kernel: geometry, pixel storage and row access.
//
// The record is the caller's; the pixel storage belongs to the kernel, is accounted under the
// tag "raster/bitmap" and is subject to the same injected allocation failures as krnAlloc.
// Rows are addressed by their index in storage: rowOrder says how painting maps rows to the
// picture, never how krnGetRow and krnPutRow count them.

#include <cstring>

#include "raster_account.h"
#include "raster_kernel.h"
#include "raster_limits.h"

namespace {

constexpr uint32_t kBitmapMagic = 0x424D5048;         // an initialised record
constexpr int64_t kLargestStorage = int64_t{1} << 30; // larger bitmaps are refused
constexpr const char* kStorageTag = "raster/bitmap";

thread_local uint64_t pictureLimit = KRN_DEFAULT_PICTURE_PIXELS;

bool supportedDepth(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool initialised(const BitmapHandle* bitmap) {
    return bitmap != nullptr && bitmap->magic == kBitmapMagic;
}

bool hasPixels(const BitmapHandle* bitmap) {
    return initialised(bitmap) && bitmap->storage == 1;
}

// The row's bytes, or null when the bitmap has no such row.
uint8_t* rowAddress(const BitmapHandle* bitmap, int32_t row) {
    if (!hasPixels(bitmap) || bitmap->pixels == nullptr || row < 0 || row >= bitmap->height)
        return nullptr;
    return bitmap->pixels + static_cast<size_t>(row) * static_cast<uint32_t>(bitmap->bytesPerRow);
}

} // namespace

extern "C" {

// Fills the whole record: geometry, no storage, rowOrder bottom-up, zero resolution. An empty
// bitmap (width or height zero or negative) gets 0 bytes per row and 0 bytes of storage but
// keeps its width and height. A size this kernel will not allocate (storage over
// krnBitmapByteLimit) gives KRN_ERR_TOO_LARGE, an unsupported depth -1, both with a record that
// no other bitmap operation accepts (magic 0).
DRW_KERNEL_API int32_t krnInitBitmap(BitmapHandle* bitmap, uint32_t size, int32_t width,
                                     int32_t height, int32_t bitsPerPixel) {
    if (bitmap == nullptr || size < KRN_BITMAP_HANDLE_SIZE) return -1;
    std::memset(bitmap, 0, KRN_BITMAP_HANDLE_SIZE);
    bitmap->size = KRN_BITMAP_HANDLE_SIZE;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->rowOrder = KRN_ROWS_BOTTOM_UP;
    if (!supportedDepth(bitsPerPixel)) return -1;
    int64_t bytesPerRow = 0;
    int64_t sizeInBytes = 0;
    if (width > 0 && height > 0) {
        bytesPerRow = (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
        if (bytesPerRow > kLargestStorage) return KRN_ERR_TOO_LARGE;
        sizeInBytes = bytesPerRow * height;
        if (sizeInBytes > kLargestStorage) return KRN_ERR_TOO_LARGE;
    }
    bitmap->bytesPerRow = static_cast<int32_t>(bytesPerRow);
    bitmap->sizeInBytes = static_cast<uint32_t>(sizeInBytes);
    bitmap->magic = kBitmapMagic;
    return 1;
}

// Gives an initialised bitmap zero-filled pixel storage (`clear` changes nothing: new storage
// is always zero). A bitmap that already has storage keeps it. An empty bitmap gets storage of
// no bytes: 1, and no allocation. -1 for a record krnInitBitmap did not accept, or when the
// storage cannot be allocated.
DRW_KERNEL_API int32_t krnAllocBitmap(BitmapHandle* bitmap, int32_t clear) {
    (void)clear;
    if (!initialised(bitmap)) return -1;
    if (bitmap->storage == 1) return 1;
    if (bitmap->sizeInBytes > 0) {
        void* pixels =
            drw::raster::allocateAccounted(bitmap->sizeInBytes, true, kStorageTag, __LINE__);
        if (pixels == nullptr) return -1;
        bitmap->pixels = static_cast<uint8_t*>(pixels);
    } else {
        bitmap->pixels = nullptr;
    }
    bitmap->storage = 1;
    bitmap->accessCount = 0;
    return 1;
}

// krnInitBitmap, then rowOrder, then krnAllocBitmap. -1 unless storage is 1, rowOrder is one
// of the two orders and the reserved arguments are 0; KRN_ERR_PICTURE_TOO_LARGE, before
// anything is allocated, for more pixels than the thread's picture limit; when the storage
// cannot be allocated the record stays initialised, without storage.
DRW_KERNEL_API int32_t krnCreateBitmap(BitmapHandle* bitmap, uint32_t size, int32_t storage,
                                       int32_t width, int32_t height, int32_t bitsPerPixel,
                                       int32_t palette, int32_t colorOrder, int32_t rowOrder,
                                       int32_t data, int32_t dataSize) {
    if (bitmap == nullptr || storage != 1 || palette != 0 || colorOrder != 0 || data != 0 ||
        dataSize != 0 || (rowOrder != KRN_ROWS_BOTTOM_UP && rowOrder != KRN_ROWS_TOP_DOWN))
        return -1;
    int32_t status = krnInitBitmap(bitmap, size, width, height, bitsPerPixel);
    if (status != 1) return status;
    status = krnCheckPicture(width, height);
    if (status != 1) {
        bitmap->magic = 0;
        return status;
    }
    bitmap->rowOrder = rowOrder;
    return krnAllocBitmap(bitmap, 1);
}

// Releases the storage; the record keeps its geometry and can be given storage again. A
// record without storage (freed before, never allocated, or zero-filled) is left alone: 1.
// -1 only for a null record.
DRW_KERNEL_API int32_t krnFreeBitmap(BitmapHandle* bitmap) {
    if (bitmap == nullptr) return -1;
    if (!initialised(bitmap) || bitmap->storage != 1) return 1;
    drw::raster::freeAccounted(bitmap->pixels, __LINE__, kStorageTag);
    bitmap->pixels = nullptr;
    bitmap->storage = 0;
    bitmap->accessCount = 0;
    return 1;
}

// Sets every byte of the storage to the low byte of `value`.
DRW_KERNEL_API int32_t krnFillBitmap(BitmapHandle* bitmap, int32_t value) {
    if (!hasPixels(bitmap)) return -1;
    if (bitmap->pixels != nullptr) std::memset(bitmap->pixels, value & 0xFF, bitmap->sizeInBytes);
    return 1;
}

// Access brackets nest; the storage is always addressable, so they only count.
DRW_KERNEL_API int32_t krnAccessBitmap(BitmapHandle* bitmap) {
    if (!hasPixels(bitmap) || bitmap->accessCount == INT32_MAX) return -1;
    bitmap->accessCount += 1;
    return 1;
}

// -1 when no access is open.
DRW_KERNEL_API int32_t krnReleaseBitmap(BitmapHandle* bitmap) {
    if (!hasPixels(bitmap) || bitmap->accessCount <= 0) return -1;
    bitmap->accessCount -= 1;
    return 1;
}

// -1 for a bitmap without storage, a row outside 0 .. height - 1, a count beyond bytesPerRow
// or a null buffer.
DRW_KERNEL_API int32_t krnGetRow(BitmapHandle* bitmap, void* buffer, int32_t row, uint32_t count) {
    uint8_t* source = rowAddress(bitmap, row);
    if (source == nullptr || buffer == nullptr ||
        count > static_cast<uint32_t>(bitmap->bytesPerRow))
        return -1;
    std::memcpy(buffer, source, count);
    return static_cast<int32_t>(count);
}

DRW_KERNEL_API int32_t krnPutRow(BitmapHandle* bitmap, const void* buffer, int32_t row,
                                 uint32_t count) {
    uint8_t* destination = rowAddress(bitmap, row);
    if (destination == nullptr || buffer == nullptr ||
        count > static_cast<uint32_t>(bitmap->bytesPerRow))
        return -1;
    std::memcpy(destination, buffer, count);
    return static_cast<int32_t>(count);
}

DRW_KERNEL_API uint64_t krnBitmapByteLimit(void) {
    return static_cast<uint64_t>(kLargestStorage);
}

DRW_KERNEL_API uint64_t krnSetPictureLimit(uint64_t pixels) {
    const uint64_t before = pictureLimit;
    pictureLimit = pixels == 0 ? KRN_DEFAULT_PICTURE_PIXELS : pixels;
    return before;
}

DRW_KERNEL_API uint64_t krnPictureLimit(void) {
    return pictureLimit;
}

DRW_KERNEL_API int32_t krnCheckPicture(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 1;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return pixels <= pictureLimit ? 1 : KRN_ERR_PICTURE_TOO_LARGE;
}

} // extern "C"
