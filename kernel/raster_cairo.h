// The cairo side of the raster kernel's drawing contexts, for the vector kernel's painter and
// for hosts that paint onto other surfaces (PDF, SVG).
#pragma once

#include <cairo.h>

#include "raster_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// The cairo context to paint through, in device pixels with y growing downwards; its
// surface is width x height of the context.
DRW_KERNEL_API cairo_t* krnDCCairo(KrnDC context);
DRW_KERNEL_API int32_t krnDCWidth(KrnDC context);
DRW_KERNEL_API int32_t krnDCHeight(KrnDC context);
// A drawing context on a caller's cairo surface of the given size; krnDeleteBitmapDC releases
// the context and leaves the surface to its owner (flushed). Null on failure.
DRW_KERNEL_API KrnDC krnCreateSurfaceDC(cairo_surface_t* surface, int32_t width,
                                        int32_t height);

#ifdef __cplusplus
}
#endif
