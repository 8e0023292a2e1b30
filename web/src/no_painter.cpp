// The browser's build has no painter: the page shows the drawing as SVG, and the browser does
// the painting. The kernel calls that would paint answer that they cannot, so that a raster load
// fails with a status instead of the build needing cairo.
#include "raster_kernel.h"
#include "vector_kernel.h"
#include "vector_fit.h"
#include "vector_internal.h"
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

DRW_VECTOR_API void vecSetPaintFit(const VecFit*) {}

// The view the painter would give: the same fit, with texts of an estimated advance, as there
// is no font machinery here to measure them.
DRW_VECTOR_API int32_t vecFitView(VectorHandle* vector, double width, double height, VecFit* fit) {
    if (vector == nullptr || fit == nullptr) return kUnsupported;
    *fit = VecFit{0, 0, 1};
    try {
        geo::Fit found;
        if (vec::fitDrawing(vector, width, height, nullptr, found))
            *fit = VecFit{found.centreX, found.centreY, found.scale};
    } catch (...) {
        return -1;
    }
    return 1;
}

} // extern "C"
