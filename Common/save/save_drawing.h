// Drawing export: writes a vector drawing as a DRW file of version 4.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

namespace drw {

int32_t saveDrawing(VectorHandle* vector, const char* fileName);

} // namespace drw
