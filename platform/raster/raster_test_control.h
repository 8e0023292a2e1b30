// Test control of the raster kernel: the account of live blocks, and fault injection.
// Used by tests and tools, never by the filter. Fault injection is per thread; the account
// is shared and thread-safe.
#pragma once

#include <stdint.h>

#include "raster_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Live blocks and bytes whose tag starts with `tagPrefix` (null or "" for all). Blocks the
// kernel allocates for itself (bitmap storage) carry the tag "raster/bitmap".
DRW_KERNEL_API int64_t krnTestLiveBlocks(const char* tagPrefix);
DRW_KERNEL_API int64_t krnTestLiveBytes(const char* tagPrefix);
// Allocations made so far on this thread (krnAlloc and bitmap storage).
DRW_KERNEL_API int64_t krnTestAllocationCount(void);
// Writes one line per live block ("tag:line bytes") into buffer, zero-terminated; returns the
// length the full report needs.
DRW_KERNEL_API int32_t krnTestLiveReport(const char* tagPrefix, char* buffer, int32_t size);
// The n-th allocation from now on this thread fails (1: the next one); 0 turns it off.
// Only that one allocation fails.
DRW_KERNEL_API void krnTestFailAllocation(int64_t n);
// 1 once the injected allocation failure has happened on this thread.
DRW_KERNEL_API int32_t krnTestAllocationFailureHit(void);
// After `bytes` more bytes on this thread, reads (or writes) deliver short counts and then
// nothing; -1 turns it off.
DRW_KERNEL_API void krnTestFailReadsAfter(int64_t bytes);
DRW_KERNEL_API void krnTestFailWritesAfter(int64_t bytes);
// Turns off every injected fault of this thread.
DRW_KERNEL_API void krnTestResetFaults(void);

#ifdef __cplusplus
}
#endif
