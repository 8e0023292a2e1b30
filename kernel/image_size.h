// The size of the image a raster load of a drawing gives for a requested size: the one rule
// the filter's info call reports and that hosts computing the size themselves apply.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { DRW_IMAGE_DEFAULT_SIDE = 400, DRW_IMAGE_BITS_PER_PIXEL = 24 };
// The request's size is used as it is (the info request's size mode of that value).
enum { DRW_IMAGE_SIZE_EXACT = 1 };

// Bytes per row of a 24-bit image: rows are padded to whole 32-bit words.
static inline int64_t drwImageRowBytes(int32_t width) {
    return ((int64_t)DRW_IMAGE_BITS_PER_PIXEL * width + 31) / 32 * 4;
}

// The request's width and height, with 400 for each side that is zero or negative, adapted
// to the drawing's aspect ratio by the vector kernel unless sizeMode is
// DRW_IMAGE_SIZE_EXACT. *sizeInBytes receives the 24-bit image's byte count. Returns 1, the
// vector kernel's status, or -9 for an image whose byte count does not fit 32 bits or whose
// size the kernel made negative.
static inline int32_t drwImageSize(VectorHandle* vector, int32_t width, int32_t height,
                                   int32_t sizeMode, int32_t* outWidth, int32_t* outHeight,
                                   uint32_t* sizeInBytes) {
    int32_t w = width > 0 ? width : DRW_IMAGE_DEFAULT_SIDE;
    int32_t h = height > 0 ? height : DRW_IMAGE_DEFAULT_SIDE;
    if (sizeMode != DRW_IMAGE_SIZE_EXACT) {
        const int32_t status = vecAdjustSize(vector, sizeMode, &w, &h);
        if (status != 1) return status;
    }
    if (w < 0 || h < 0) return -9;
    const int64_t bytes = drwImageRowBytes(w) * h;
    if (bytes > (int64_t)UINT32_MAX) return -9;
    *outWidth = w;
    *outHeight = h;
    *sizeInBytes = (uint32_t)bytes;
    return 1;
}

#ifdef __cplusplus
}
#endif
