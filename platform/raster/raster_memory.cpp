// Memory of the raster kernel: krnAlloc and krnFree with an account of every live block, and
// the test controls that read the account and inject allocation failures.
//
// Every block carries a header in front of the caller's bytes: its size, its tag and line, and
// the links of the list of live blocks. Tags are interned: the account keeps its own copy of
// every tag string, because the library that passed it may be unloaded while its blocks live.
// The account is shared and guarded by one mutex; fault injection is per thread.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <new>
#include <string>
#include <unordered_map>

#include "raster_account.h"
#include "raster_kernel.h"
#include "raster_test_control.h"

namespace drw::raster {
namespace {

// One interned tag with the live blocks and bytes accounted under it. Entries are never
// freed: blocks and thread caches point at them for the life of the process.
struct TagEntry {
    std::string name;
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;
};

constexpr uint32_t kLiveMagic = 0x4B524E41;  // a live block
constexpr uint32_t kFreedMagic = 0x46524545; // a block that has been released
constexpr unsigned char kFreshFill = 0xA5;   // the contents of a new krnAlloc block
constexpr uint64_t kLargestKrnAlloc = UINT32_MAX;

// Sits in front of every block; its size keeps the caller's bytes aligned like malloc's, which
// aligns for max_align_t (16 bytes on x86, 8 on wasm32) and no more.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    uint32_t magic;
    int32_t line;
    uint64_t bytes;
    TagEntry* tag;
    BlockHeader* previous;
    BlockHeader* next;
};

struct Account {
    std::mutex lock;
    BlockHeader* first = nullptr; // oldest live block
    BlockHeader* last = nullptr;  // newest live block
    std::unordered_map<const char*, TagEntry*> tagsByAddress;
    std::unordered_map<std::string, TagEntry*> tagsByName;
};

// The account outlives every static destructor: blocks may be freed while the process exits.
Account& account() {
    static Account* shared = new Account;
    return *shared;
}

// Fork safety: the account is made when the kernel is loaded, before any thread allocates, and
// the fork handlers hold its lock across a fork, so that a child forked while another thread
// allocates starts with the lock free and the block list whole.
struct AccountForkHandlers {
    AccountForkHandlers() {
        account();
        pthread_atfork([] { account().lock.lock(); }, [] { account().lock.unlock(); },
                       [] { account().lock.unlock(); });
    }
} accountForkHandlers;

// Fault injection and counting of this thread.
thread_local int64_t tAllocations = 0;
thread_local int64_t tFailCountdown = 0; // 0: off; n: the n-th allocation from now fails
thread_local bool tFailureHit = false;

// The tag entry this thread used last, so that runs of allocations from one call site skip
// the tag table.
thread_local const char* tLastTagAddress = nullptr;
thread_local TagEntry* tLastTag = nullptr;

// Finds or interns `tag`; the account's lock is held. Null when memory runs out.
TagEntry* internTag(Account& shared, const char* tag) {
    auto byAddress = shared.tagsByAddress.find(tag);
    if (byAddress != shared.tagsByAddress.end() && byAddress->second->name == tag)
        return byAddress->second;
    TagEntry* entry = nullptr;
    auto byName = shared.tagsByName.find(tag);
    if (byName != shared.tagsByName.end()) {
        entry = byName->second;
    } else {
        entry = new TagEntry;
        entry->name = tag;
        shared.tagsByName.emplace(entry->name, entry);
    }
    shared.tagsByAddress[tag] = entry;
    return entry;
}

// Counts one allocation of this thread and tells whether it is the injected failure.
bool injectedFailure() {
    ++tAllocations;
    if (tFailCountdown > 0 && --tFailCountdown == 0) {
        tFailureHit = true;
        return true;
    }
    return false;
}

[[noreturn]] void reportBadFree(const void* block, int32_t line, const char* file) {
    std::fprintf(stderr, "raster kernel: krnFree of a block it does not own (%p) at %s:%d\n", block,
                 file != nullptr ? file : "?", static_cast<int>(line));
    std::abort();
}

bool tagMatches(const TagEntry* entry, const char* prefix) {
    return prefix == nullptr || entry->name.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

void* allocateAccounted(uint64_t bytes, bool zero, const char* tag, int32_t line) {
    if (bytes == 0 || bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    if (tag == nullptr) tag = "?";
    if (injectedFailure()) return nullptr;
    size_t total = sizeof(BlockHeader) + static_cast<size_t>(bytes);
    void* raw = zero ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->magic = kLiveMagic;
    header->line = line;
    header->bytes = bytes;
    header->next = nullptr;

    Account& shared = account();
    TagEntry* entry = nullptr;
    try {
        std::lock_guard<std::mutex> guard(shared.lock);
        if (tLastTagAddress == tag && tLastTag->name == tag) {
            entry = tLastTag;
        } else {
            entry = internTag(shared, tag);
            tLastTagAddress = tag;
            tLastTag = entry;
        }
        header->tag = entry;
        header->previous = shared.last;
        if (shared.last != nullptr)
            shared.last->next = header;
        else
            shared.first = header;
        shared.last = header;
        entry->liveBlocks += 1;
        entry->liveBytes += static_cast<int64_t>(bytes);
    } catch (const std::bad_alloc&) {
        std::free(raw);
        return nullptr;
    }
    return header + 1;
}

void freeAccounted(void* block, int32_t line, const char* tag) {
    if (block == nullptr) return;
    // A pointer the kernel never handed out cannot have a header in front of it; checking for
    // one is the best the kernel can do without a lookup per free.
    if (reinterpret_cast<uintptr_t>(block) % alignof(BlockHeader) != 0)
        reportBadFree(block, line, tag);
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != kLiveMagic) reportBadFree(block, line, tag);
    Account& shared = account();
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        if (header->magic != kLiveMagic) reportBadFree(block, line, tag);
        header->magic = kFreedMagic;
        if (header->previous != nullptr)
            header->previous->next = header->next;
        else
            shared.first = header->next;
        if (header->next != nullptr)
            header->next->previous = header->previous;
        else
            shared.last = header->previous;
        header->tag->liveBlocks -= 1;
        header->tag->liveBytes -= static_cast<int64_t>(header->bytes);
    }
    std::free(header);
}

} // namespace drw::raster

using namespace drw::raster;

extern "C" {

// Refuses 0 and any count * size beyond 32 bits: the host's sizes are 32-bit, and a product
// that wraps there is an overflow even where this build's size_t could hold it. A new block
// is filled with 0xA5, so that code relying on zeroed memory shows it at once.
DRW_KERNEL_API void* krnAlloc(uint32_t count, uint32_t size, int32_t line, const char* file) {
    uint64_t bytes = static_cast<uint64_t>(count) * size;
    if (bytes == 0 || bytes > kLargestKrnAlloc) return nullptr;
    void* block = allocateAccounted(bytes, false, file, line);
    if (block != nullptr) std::memset(block, kFreshFill, static_cast<size_t>(bytes));
    return block;
}

// Releases a block of krnAlloc; null is harmless. A block the kernel does not own (never
// allocated, or already freed) is reported on stderr and aborts the process: continuing would
// corrupt the heap silently.
DRW_KERNEL_API void krnFree(void* block, int32_t line, const char* file) {
    freeAccounted(block, line, file);
}

DRW_KERNEL_API void krnFill(void* destination, int32_t value, uint32_t count) {
    if (destination == nullptr || count == 0) return;
    std::memset(destination, value & 0xFF, count);
}

// Overlapping ranges are copied as if through a temporary buffer.
DRW_KERNEL_API void krnCopy(void* destination, const void* source, uint32_t count) {
    if (destination == nullptr || source == nullptr || count == 0) return;
    std::memmove(destination, source, count);
}

DRW_KERNEL_API int64_t krnTestLiveBlocks(const char* tagPrefix) {
    Account& shared = account();
    std::lock_guard<std::mutex> guard(shared.lock);
    int64_t blocks = 0;
    for (const auto& [name, entry] : shared.tagsByName)
        if (tagMatches(entry, tagPrefix)) blocks += entry->liveBlocks;
    return blocks;
}

DRW_KERNEL_API int64_t krnTestLiveBytes(const char* tagPrefix) {
    Account& shared = account();
    std::lock_guard<std::mutex> guard(shared.lock);
    int64_t bytes = 0;
    for (const auto& [name, entry] : shared.tagsByName)
        if (tagMatches(entry, tagPrefix)) bytes += entry->liveBytes;
    return bytes;
}

DRW_KERNEL_API int64_t krnTestAllocationCount(void) {
    return tAllocations;
}

// The report lists the live blocks oldest first, one "tag:line bytes\n" line each. The return
// value is the report's length without its terminating zero (as snprintf counts), so a buffer
// of at least that plus one byte holds it whole; a shorter buffer gets a cut, terminated
// report. -1 when memory for the report runs out.
DRW_KERNEL_API int32_t krnTestLiveReport(const char* tagPrefix, char* buffer, int32_t size) {
    std::string report;
    try {
        Account& shared = account();
        std::lock_guard<std::mutex> guard(shared.lock);
        char line[64];
        for (const BlockHeader* block = shared.first; block != nullptr; block = block->next) {
            if (!tagMatches(block->tag, tagPrefix)) continue;
            std::snprintf(line, sizeof line, ":%d %llu\n", static_cast<int>(block->line),
                          static_cast<unsigned long long>(block->bytes));
            report += block->tag->name;
            report += line;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (buffer != nullptr && size > 0) {
        size_t copied = report.size() < static_cast<size_t>(size) - 1
                            ? report.size()
                            : static_cast<size_t>(size) - 1;
        std::memcpy(buffer, report.data(), copied);
        buffer[copied] = '\0';
    }
    return report.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(report.size());
}

DRW_KERNEL_API void krnTestFailAllocation(int64_t n) {
    tFailCountdown = n > 0 ? n : 0;
    tFailureHit = false;
}

DRW_KERNEL_API int32_t krnTestAllocationFailureHit(void) {
    return tFailureHit ? 1 : 0;
}

} // extern "C"
