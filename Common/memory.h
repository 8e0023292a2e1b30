// Allocation helpers of the filter. Every block comes from the raster kernel, tagged with the
// allocating module's name and the line of the call, and goes back through krnFree.
//
// A module defines `constexpr const char* kModuleTag = "Common/<module>";` before using the
// macros.
#pragma once

#include "raster_kernel.h"

#define DRW_ALLOC(count, size) krnAlloc((count), (size), __LINE__, kModuleTag)
#define DRW_FREE(block) krnFree((block), __LINE__, kModuleTag)
