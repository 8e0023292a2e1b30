// Watching and stopping vecPaint: a host-side hook of the vector kernel, called between the
// objects it paints. Hosts use it for progress reports and to give up on long paintings; the
// filter never sets it, so a raster load paints as it always has.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// vecPaint's status when the hook asked it to stop. What was painted stays painted.
enum { VEC_ERR_CANCELLED = -4 };

// `done` of `total` objects painted so far (total counts every object of every layer, the ones
// painting skips included). A result other than 0 stops the painting.
typedef int32_t (*VecPaintProgress)(void* userData, uint64_t done, uint64_t total);

// Sets the calling thread's hook for the vecPaint calls it makes from now on; null removes it.
// The hook is called once before the first object, after each object, and may be called from
// no other thread. It must not call the vector kernel on the drawing being painted.
DRW_VECTOR_API void vecSetPaintProgress(VecPaintProgress progress, void* userData);

#ifdef __cplusplus
}
#endif
