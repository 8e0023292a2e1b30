// The raster kernel's own use of its memory account: blocks it allocates for itself (bitmap
// storage) are accounted and fault-injected exactly like the blocks of krnAlloc.
#pragma once

#include <stdint.h>

namespace drw::raster {

// A block of `bytes` bytes accounted under `tag` (a string the kernel keeps for the whole
// process, e.g. a literal of this library), zero-filled when `zero` is set. Null when the
// allocation fails, is refused (0 bytes) or is the injected failure of this thread.
void* allocateAccounted(uint64_t bytes, bool zero, const char* tag, int32_t line);
// Releases a block of allocateAccounted or krnAlloc; null is harmless.
void freeAccounted(void* block, int32_t line, const char* tag);

} // namespace drw::raster
