// The view of fit mode, for hosts that write a drawing in another form than vecPaint paints
// it (an SVG, a DXF) and must show it as the painter does: the drawing's ink (every stroke
// with half its pen's width, a pen never under a pixel; texts as their faces measure them;
// pictures) and the model's extents of its objects, centred in the viewport, keeping the
// aspect ratio, with a margin of 2 % of the viewport on each side.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VecFit {
    double centreX; // the drawing point shown at the viewport's centre
    double centreY;
    double scale; // device pixels per drawing unit
} VecFit;

// The view vecPaint gives the drawing in fit mode in a viewport of width x height pixels
// (before the pan). A drawing with nothing to fit keeps one unit a pixel about (0, 0). 1, or
// -9 for an invalid handle or a missing `fit`.
DRW_VECTOR_API int32_t vecFitView(VectorHandle* vector, double width, double height, VecFit* fit);

// Sets the view the calling thread's vecPaint calls in fit mode use from now on, instead of
// finding it themselves (a host painting one drawing in parts finds it once, with vecFitView;
// the pan still applies); null goes back to finding it. The filter never sets it.
DRW_VECTOR_API void vecSetPaintFit(const VecFit* fit);

// Sets how many threads the calling thread's whole-drawing walks (the fit's ink and extents,
// vecAdjustSize's extents) may use from now on: 1 (the default; the filter never changes it)
// up to 256, values beyond taken as the nearest. A drawing of 4096 objects or fewer is walked
// on the calling thread alone; the results are the same on any number of threads. Returns the
// setting before.
DRW_VECTOR_API int32_t vecSetWalkThreads(int32_t threads);
// The calling thread's setting: for a host that hands a walk to a thread of its own.
DRW_VECTOR_API int32_t vecWalkThreads(void);

#ifdef __cplusplus
}
#endif
