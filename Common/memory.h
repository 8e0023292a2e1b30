// Allocation helpers of the filter. Every block comes from the raster kernel, tagged with the
// allocating module's name and the line of the call, and goes back through krnFree.
//
// A module defines `constexpr const char* kModuleTag = "Common/<module>";` before using the
// macros.
#pragma once

#include "raster_kernel.h"

#define DRW_ALLOC(count, size) krnAlloc((count), (size), __LINE__, kModuleTag)
#define DRW_FREE(block) krnFree((block), __LINE__, kModuleTag)

namespace drw {

// Owns one block and frees it through krnFree when it goes out of scope, unless released.
class BlockGuard {
  public:
    BlockGuard(void* block, const char* tag) : block_(block), tag_(tag) {}
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;
    ~BlockGuard() {
        if (block_ != nullptr) krnFree(block_, __LINE__, tag_);
    }
    void* get() const { return block_; }
    void* release() {
        void* block = block_;
        block_ = nullptr;
        return block;
    }

  private:
    void* block_;
    const char* tag_;
};

} // namespace drw
