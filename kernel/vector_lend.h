// Objects lent rather than copied, for hosts that read a whole drawing object by object (the
// SVG and DXF writers): what vecGetObject copies, above all a picture's pixels, is the
// kernel's own here, read where it is stored.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// The object's description as vecGetObject gives it (the same checks, statuses and fields),
// but nothing in it is the caller's: its points and point types are in a buffer of the calling
// thread, its text and bitmap (pixels included) are the drawing's. They stay valid until the
// calling thread's next call into the vector kernel or the next change of the drawing; the
// description is never passed to vecFreeObject.
DRW_VECTOR_API int32_t vecLendObject(VectorHandle* vector, const ObjectHandle* object,
                                     uint32_t kind, VecObjectHeader* description);

#ifdef __cplusplus
}
#endif
