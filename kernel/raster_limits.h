// Size limits of the raster kernel: what a bitmap may cost, and how a refusal is reported.
//
// The largest pixel storage of any bitmap is fixed (krnBitmapByteLimit). The largest picture
// that krnCreateBitmap makes (the bitmaps a drawing's pictures are loaded into) is a setting of
// the host, per thread, so that hosts running several loads at once can give each its own;
// the filter keeps no settings and never calls krnSetPictureLimit.
#pragma once

#include <stdint.h>

#include "raster_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Statuses of bitmap operations refused for their size: what is asked for is valid but more
// than the kernel allows. Filters pass them on unchanged.
enum {
    KRN_ERR_TOO_LARGE = -2,         // pixel storage over krnBitmapByteLimit()
    KRN_ERR_PICTURE_TOO_LARGE = -3, // a picture of more pixels than krnPictureLimit()
};

// The picture limit when the host has set none: 2^28 pixels (768 MiB at 24 bits).
#define KRN_DEFAULT_PICTURE_PIXELS (UINT64_C(1) << 28)

// Bytes of pixel storage no bitmap may exceed: 1 GiB.
DRW_KERNEL_API uint64_t krnBitmapByteLimit(void);

// Host-side: the largest picture, in pixels, for bitmaps krnCreateBitmap makes on the calling
// thread from now on; 0 restores the default. Returns the limit that applied before.
DRW_KERNEL_API uint64_t krnSetPictureLimit(uint64_t pixels);
// The picture limit of the calling thread.
DRW_KERNEL_API uint64_t krnPictureLimit(void);
// 1 when a picture of width x height pixels is within the calling thread's limit (an empty
// one always is), else KRN_ERR_PICTURE_TOO_LARGE. Lets a loader refuse a picture before it
// reads or allocates anything for it.
DRW_KERNEL_API int32_t krnCheckPicture(int32_t width, int32_t height);

#ifdef __cplusplus
}
#endif
