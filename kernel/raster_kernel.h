// Raster kernel interface: memory, files, bitmaps and drawing contexts on bitmaps.
//
// Every operation has C linkage and returns a 32-bit status (1 success, negative failure)
// unless stated otherwise. The records are fixed byte by byte for the 32-bit host ABI; the
// abi32 build checks every offset. In 64-bit builds pointer fields widen and the records grow.
// Fields named reserved* are bytes of the host ABI whose meaning is not used here; they
// are there to keep every named field at its offset.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRW_BUILDING_KERNEL)
#define DRW_KERNEL_API __attribute__((visibility("default")))
#else
#define DRW_KERNEL_API
#endif

// Flags and permission bits of krnOpen (the common low-level open values).
enum {
    KRN_O_RDONLY = 0x0000,
    KRN_O_WRONLY = 0x0001,
    KRN_O_RDWR = 0x0002,
    KRN_O_CREAT = 0x0100,
    KRN_O_TRUNC = 0x0200,
    KRN_O_BINARY = 0x8000,
    KRN_S_IREAD = 0x0100,
    KRN_S_IWRITE = 0x0080,
};

enum { KRN_SEEK_SET = 0, KRN_SEEK_CUR = 1, KRN_SEEK_END = 2 };

// Row order of a bitmap (BitmapHandle::rowOrder).
enum { KRN_ROWS_BOTTOM_UP = 0, KRN_ROWS_TOP_DOWN = 1 };

enum { KRN_BITMAP_HANDLE_SIZE = 168 };

// A bitmap: geometry and pixel storage. Pixels are stored row by row, each row bytesPerRow
// bytes long; a 24-bit pixel is the three bytes blue, green, red.
typedef struct BitmapHandle {
    uint32_t size;         // 0: 168
    uint32_t magic;        // 4: set by krnInitBitmap, tells an initialised record
    int32_t width;         // 8: pixels per row
    uint32_t reserved0;    // 12
    int32_t height;        // 16: rows
    int32_t bitsPerPixel;  // 20
    int32_t bytesPerRow;   // 24: ((bits * width + 31) / 32) * 4, 0 for an empty bitmap
    uint32_t storage;      // 28: 1 once pixel storage exists
    union {                // 32: pixel storage, owned by the kernel (8 bytes in every ABI)
        uint8_t* pixels;
        uint64_t pixelsPad;
    };
    uint32_t sizeInBytes;  // 40: bytesPerRow * height
    int32_t accessCount;   // 44: nesting depth of krnAccessBitmap
    uint32_t reserved1;    // 48
    int32_t rowOrder;      // 52: KRN_ROWS_BOTTOM_UP (row 0 is the bottom) or KRN_ROWS_TOP_DOWN
    uint32_t reserved2[4]; // 56
    int32_t xResolution;   // 72
    int32_t yResolution;   // 76
    uint32_t reserved3[22]; // 80..167
} BitmapHandle;

// A drawing context on a bitmap (or, for hosts, on another painting surface).
typedef struct KrnDrawingContext* KrnDC;

// Memory. The tag is the caller's source file, the line its line: the kernel keeps an account
// of every live block by tag. A count * size that overflows, or 0, gives null.
DRW_KERNEL_API void* krnAlloc(uint32_t count, uint32_t size, int32_t line, const char* file);
DRW_KERNEL_API void krnFree(void* block, int32_t line, const char* file);
DRW_KERNEL_API void krnFill(void* destination, int32_t value, uint32_t count);
DRW_KERNEL_API void krnCopy(void* destination, const void* source, uint32_t count);

// Files. Handles are small non-negative integers; krnOpen returns -1 when the open fails.
// krnRead and krnWrite return the number of bytes moved (-1 for a bad handle).
// krnSeek returns the new position, or -1.
DRW_KERNEL_API int32_t krnOpen(const char* fileName, int32_t flags, int32_t permission);
DRW_KERNEL_API int32_t krnClose(int32_t handle);
DRW_KERNEL_API int32_t krnRead(int32_t handle, void* buffer, int32_t count);
DRW_KERNEL_API int32_t krnWrite(int32_t handle, const void* buffer, int32_t count);
DRW_KERNEL_API int32_t krnSeek(int32_t handle, int32_t offset, int32_t origin);

// Bitmaps. A bitmap whose width or height is zero or negative is valid and empty: it has no
// pixels and keeps the height it was given.
DRW_KERNEL_API int32_t krnInitBitmap(BitmapHandle* bitmap, uint32_t size, int32_t width,
                                     int32_t height, int32_t bitsPerPixel);
DRW_KERNEL_API int32_t krnAllocBitmap(BitmapHandle* bitmap, int32_t clear);
// krnInitBitmap and krnAllocBitmap in one. storage must be 1; rowOrder is stored in the
// record; palette, colorOrder, data and dataSize are reserved and must be 0.
DRW_KERNEL_API int32_t krnCreateBitmap(BitmapHandle* bitmap, uint32_t size, int32_t storage,
                                       int32_t width, int32_t height, int32_t bitsPerPixel,
                                       int32_t palette, int32_t colorOrder, int32_t rowOrder,
                                       int32_t data, int32_t dataSize);
DRW_KERNEL_API int32_t krnFreeBitmap(BitmapHandle* bitmap);
DRW_KERNEL_API int32_t krnFillBitmap(BitmapHandle* bitmap, int32_t value);
DRW_KERNEL_API int32_t krnAccessBitmap(BitmapHandle* bitmap);
DRW_KERNEL_API int32_t krnReleaseBitmap(BitmapHandle* bitmap);
// Copies count bytes (at most bytesPerRow) of row `row`; returns the bytes copied or a
// negative status.
DRW_KERNEL_API int32_t krnGetRow(BitmapHandle* bitmap, void* buffer, int32_t row,
                                 uint32_t count);
DRW_KERNEL_API int32_t krnPutRow(BitmapHandle* bitmap, const void* buffer, int32_t row,
                                 uint32_t count);

// Drawing contexts. What is painted through the context is in the bitmap's rows once
// krnDeleteBitmapDC returns; painting honours the bitmap's rowOrder. Null on failure.
DRW_KERNEL_API KrnDC krnCreateBitmapDC(BitmapHandle* bitmap);
DRW_KERNEL_API void krnDeleteBitmapDC(KrnDC context);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BitmapHandle) == 168);
static_assert(offsetof(BitmapHandle, height) == 16);
static_assert(offsetof(BitmapHandle, bytesPerRow) == 24);
static_assert(offsetof(BitmapHandle, rowOrder) == 52);
static_assert(offsetof(BitmapHandle, xResolution) == 72);
static_assert(offsetof(BitmapHandle, yResolution) == 76);
#endif
