// Test control of the vector kernel: fault injection for the kernel's own allocations and an
// account of its live blocks. Used by tests and tools, never by the filter. Fault injection
// is per thread; the account is shared.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// The n-th allocation of the vector kernel from now on, on this thread, fails (1: the next
// one); 0 turns it off. Only that one allocation fails. Bitmap copies are the raster
// kernel's allocations and follow its own fault injection.
DRW_VECTOR_API void vecTestFailAllocation(int64_t n);
// 1 once the injected failure has happened on this thread.
DRW_VECTOR_API int32_t vecTestAllocationFailureHit(void);
// Allocations the vector kernel has made so far on this thread.
DRW_VECTOR_API int64_t vecTestAllocationCount(void);
// Blocks of the vector kernel alive now, in all threads.
DRW_VECTOR_API int64_t vecTestLiveBlocks(void);

#ifdef __cplusplus
}
#endif
