/*
 * Replaces the process's malloc family with functions that forward to the C library's allocator
 * and keep two shared atomic totals, the bytes in use and their peak. Allocating functions pass
 * their result to added(), directly or through memalign(); free() and realloc() first pass the old
 * block to removed(). heapMeterStart() clears the totals and turns counting on, and
 * heapMeterStop() turns it off and reads them.
 */
#include "heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library's allocator under its own names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> inUse{0};
std::atomic<int64_t> highest{0};

void added(void* block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    const int64_t now = inUse.fetch_add(static_cast<int64_t>(malloc_usable_size(block)),
                                        std::memory_order_relaxed) +
                        static_cast<int64_t>(malloc_usable_size(block));
    int64_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(void* block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    added(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    added(block);
    return block;
}

void* realloc(void* block, size_t size) {
    // Must come first: the old block's size cannot be read once __libc_realloc has freed it.
    removed(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the old block in place; a realloc to 0 frees it.
    added(moved != nullptr ? moved : (size != 0 ? block : nullptr));
    return moved;
}

void free(void* block) {
    removed(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    added(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    // memalign() already counts the block; calling added() here would count it twice.
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(size_t size) {
    return memalign(4096, size);
}

void* pvalloc(size_t size) {
    // Rounds up to whole pages: 5000 + 4095 is 9095, and clearing the low 12 bits leaves 8192.
    return memalign(4096, (size + 4095) & ~static_cast<size_t>(4095));
}

} // extern "C"

namespace drwbench {

void heapMeterStart() {
    counting.store(false);
    inUse.store(0);
    highest.store(0);
    counting.store(true);
}

HeapFigures heapMeterStop() {
    counting.store(false);
    // The peak starts at 0 and only rises, so it is never negative, while the final figure can be.
    return HeapFigures{highest.load(), inUse.load()};
}

} // namespace drwbench
