// Image memory: blocks of 1 MiB and more are mapped on their own, starting on a 2 MiB boundary
// and marked for huge pages; smaller ones come from the heap.
#include "image_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace drwlib {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kMapped = true;

// The huge pages cover the block's whole 2 MiB spans. A tail of at least half a huge page is
// mapped as one more (an image of 800 x 600 pixels is one huge page); a shorter one in small
// pages, so that no more than half a huge page is taken beyond the block.
size_t mappedSize(size_t bytes) {
    constexpr size_t kPage = 4096;
    if (bytes % kHugePage >= kHugePage / 2) return (bytes + kHugePage - 1) & ~(kHugePage - 1);
    return (bytes + kPage - 1) & ~(kPage - 1);
}
#else
constexpr bool kMapped = false;
#endif

} // namespace

uint8_t* allocateImageMemory(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    if (!kMapped || bytes < kImageMemoryFrom) {
        void* block = nullptr;
        if (posix_memalign(&block, 64, bytes == 0 ? 1 : bytes) != 0) return nullptr;
        return static_cast<uint8_t*>(std::memset(block, 0, bytes));
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A huge page more than asked for, so that the block can start on a huge page's boundary;
    // what lies before and after it is given back at once. Fresh mappings are zeroed.
    const size_t size = mappedSize(bytes);
    void* mapped =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* start = static_cast<uint8_t*>(mapped);
    const uintptr_t address = reinterpret_cast<uintptr_t>(start);
    const size_t lead = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
    if (lead > 0) munmap(start, lead);
    munmap(start + lead + size, kHugePage - lead);
    madvise(start + lead, size, MADV_HUGEPAGE);
    return start + lead;
#else
    return nullptr;
#endif
}

void releaseImageMemory(uint8_t* memory, size_t bytes) {
    if (memory == nullptr) return;
    if (!kMapped || bytes < kImageMemoryFrom) {
        std::free(memory);
        return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    munmap(memory, mappedSize(bytes));
#endif
}

} // namespace drwlib
