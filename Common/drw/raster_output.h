// Raster output: paints a loaded drawing into a 24-bit bitmap of the requested size and hands
// it to the host's row callback one row at a time. It sees the drawing, never the load.
#pragma once

#include <stdint.h>

#include "filter_api.h"
#include "raster_kernel.h"
#include "vector_kernel.h"

namespace drw {

// Paints the drawing into a new 24-bit image of the request's size, in the host's row order:
// 1 with `image` set, or the failure with nothing left allocated.
int32_t paintDrawing(VectorHandle* vector, const LoadRequest& request, BitmapHandle*& image);

// Gives the host bitmap the request's resolution, delivers the image's rows to the host's row
// callback and frees the image: the delivery's status.
int32_t deliverImage(BitmapHandle* image, const LoadRequest& request);

// Hands the bitmap's rows to `callback`, from its last row index to its first, each announced
// with its delivery number; stops at the first callback result other than 1 and returns it.
int32_t deliverRows(BitmapHandle* bitmap, uint32_t callbackValue, BitmapHandle* hostBitmap,
                    FltRowCallback callback, uintptr_t userData);

} // namespace drw
