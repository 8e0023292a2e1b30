// The browser's build has no painter: the page shows the drawing as SVG, and the browser does
// the painting. The kernel calls that would paint answer that they cannot, so that a raster load
// fails with a status instead of the build needing cairo.
#include "raster_kernel.h"
#include "vector_kernel.h"
#include "vector_progress.h"

namespace {

constexpr int32_t kUnsupported = -9;

} // namespace

extern "C" {

DRW_KERNEL_API KrnDC krnCreateBitmapDC(BitmapHandle*) {
    return nullptr;
}

DRW_KERNEL_API void krnDeleteBitmapDC(KrnDC) {}

DRW_VECTOR_API int32_t vecPaint(KrnDC, VectorHandle*, int32_t) {
    return kUnsupported;
}

DRW_VECTOR_API void vecSetPaintProgress(VecPaintProgress, void*) {}

} // extern "C"
