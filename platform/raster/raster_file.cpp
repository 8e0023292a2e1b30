// Files of the raster kernel: krnOpen, krnRead, krnWrite, krnSeek and krnClose on real files,
// buffered per handle, and the test controls that cut reads and writes short.
//
// The filter reads its files a byte at a time, so a read that the buffer can serve costs one
// function call and a copy: the handle table is a fixed array of atomic slot pointers, locked
// only while a handle is opened or closed, and no lock is taken per read. A handle is used by
// one thread at a time (as the filter does); different handles may be used on different
// threads at once.
//
// Each handle keeps the logical position itself and moves data with pread and pwrite at
// explicit offsets, so the buffer can hold either bytes read ahead or bytes not yet written,
// and a seek, a read after a write or a write after a read always lands at the exact position.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "raster_kernel.h"
#include "raster_test_control.h"

namespace {

constexpr int32_t kBufferSize = 64 * 1024;
constexpr int32_t kSlotCount = 1024;
// Handles start above 0, so that a handle field left zero by mistake is no open file.
constexpr int32_t kFirstHandle = 3;
constexpr int32_t kKnownFlags = KRN_O_WRONLY | KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC |
                                0x0400 /* exclusive create */ | 0x4000 /* text mode */ |
                                KRN_O_BINARY;
constexpr int32_t kExclusiveFlag = 0x0400;

struct FileSlot {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    // The buffer holds `cursor` bytes not yet written at bufferStart; otherwise it holds
    // `filled` bytes read from bufferStart, of which `cursor` have been consumed.
    bool dirty = false;
    bool writeFailed = false; // a write to the file failed: krnClose reports it
    int64_t bufferStart = 0;
    int32_t cursor = 0;
    int32_t filled = 0;
    unsigned char buffer[kBufferSize];
};

std::atomic<FileSlot*> gSlots[kSlotCount];
std::mutex gOpenCloseLock;

// A child forked while another thread opens or closes a file starts with the lock free.
struct OpenCloseForkHandlers {
    OpenCloseForkHandlers() {
        pthread_atfork([] { gOpenCloseLock.lock(); }, [] { gOpenCloseLock.unlock(); },
                       [] { gOpenCloseLock.unlock(); });
    }
} openCloseForkHandlers;

// Budgets of the injected read and write failures of this thread (-1: off). Threads that set
// a budget are counted, so the read path consults its thread's budget only when some thread
// has one.
thread_local int64_t tReadBudget = -1;
thread_local int64_t tWriteBudget = -1;
std::atomic<int32_t> gThreadsWithBudget{0};

FileSlot* slotOf(int32_t handle) {
    if (handle < kFirstHandle || handle - kFirstHandle >= kSlotCount) return nullptr;
    return gSlots[handle - kFirstHandle].load(std::memory_order_acquire);
}

void setBudget(int64_t& budget, int64_t bytes) {
    bool wasArmed = tReadBudget >= 0 || tWriteBudget >= 0;
    budget = bytes >= 0 ? bytes : -1;
    bool isArmed = tReadBudget >= 0 || tWriteBudget >= 0;
    if (isArmed && !wasArmed) gThreadsWithBudget.fetch_add(1, std::memory_order_relaxed);
    if (!isArmed && wasArmed) gThreadsWithBudget.fetch_sub(1, std::memory_order_relaxed);
}

// Cuts `count` to what the budget allows.
int32_t withinBudget(int64_t budget, int32_t count) {
    if (budget < 0 || budget >= count) return count;
    return static_cast<int32_t>(budget);
}

void spendBudget(int64_t& budget, int32_t moved) {
    if (budget >= 0) budget = budget > moved ? budget - moved : 0;
}

// Writes all `count` bytes at `offset`; returns the bytes written before an error.
int64_t writeFully(int fd, const unsigned char* data, int64_t count, int64_t offset) {
    int64_t written = 0;
    while (written < count) {
        ssize_t n = ::pwrite(fd, data + written, static_cast<size_t>(count - written),
                             static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    return written;
}

// Reads up to `count` bytes at `offset`, retrying interrupted and partial reads; returns the
// bytes read (fewer at the end of the file or on an error).
int64_t readFully(int fd, unsigned char* data, int64_t count, int64_t offset) {
    int64_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fd, data + got, static_cast<size_t>(count - got),
                            static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    return got;
}

// Writes the buffered bytes out. On an error the bytes that did not reach the file are
// dropped, the position stays after those that did, and the handle remembers the failure.
// Returns the number of buffered bytes that were lost.
int32_t flush(FileSlot& slot) {
    if (!slot.dirty) return 0;
    int64_t written = writeFully(slot.fd, slot.buffer, slot.cursor, slot.bufferStart);
    int32_t lost = slot.cursor - static_cast<int32_t>(written);
    if (lost > 0) slot.writeFailed = true;
    slot.bufferStart += written;
    slot.cursor = 0;
    slot.filled = 0;
    slot.dirty = false;
    return lost;
}

int32_t readSlow(FileSlot& slot, unsigned char* out, int32_t count) {
    flush(slot);
    int32_t done = 0;
    while (done < count) {
        int32_t available = slot.filled - slot.cursor;
        if (available > 0) {
            int32_t take = available < count - done ? available : count - done;
            std::memcpy(out + done, slot.buffer + slot.cursor, static_cast<size_t>(take));
            slot.cursor += take;
            done += take;
            continue;
        }
        int64_t position = slot.bufferStart + slot.cursor;
        slot.bufferStart = position;
        slot.cursor = 0;
        slot.filled = 0;
        if (count - done >= kBufferSize) {
            // A large read bypasses the buffer.
            int64_t got = readFully(slot.fd, out + done, count - done, position);
            slot.bufferStart = position + got;
            done += static_cast<int32_t>(got);
            break;
        }
        int64_t got = readFully(slot.fd, slot.buffer, kBufferSize, position);
        if (got <= 0) break;
        slot.filled = static_cast<int32_t>(got);
    }
    return done;
}

int32_t writeBuffered(FileSlot& slot, const unsigned char* data, int32_t count) {
    if (slot.writeFailed) return 0;
    if (!slot.dirty) {
        // Turn the read buffer into a write buffer at the current position.
        slot.bufferStart += slot.cursor;
        slot.cursor = 0;
        slot.filled = 0;
        slot.dirty = true;
    }
    int32_t done = 0;
    while (done < count) {
        if (slot.cursor == 0 && count - done >= kBufferSize) {
            // A large write bypasses the buffer.
            int64_t written = writeFully(slot.fd, data + done, count - done, slot.bufferStart);
            slot.bufferStart += written;
            done += static_cast<int32_t>(written);
            if (done < count) slot.writeFailed = true;
            return done;
        }
        int32_t space = kBufferSize - slot.cursor;
        int32_t take = space < count - done ? space : count - done;
        std::memcpy(slot.buffer + slot.cursor, data + done, static_cast<size_t>(take));
        slot.cursor += take;
        done += take;
        if (slot.cursor == kBufferSize) {
            // Of the bytes lost in a failed flush, the newest `take` are this call's.
            int32_t lost = flush(slot);
            if (lost > 0) return done - (lost < take ? lost : take);
            slot.dirty = true;
        }
    }
    return done;
}

int openFlags(int32_t flags) {
    int result = O_CLOEXEC;
    switch (flags & 3) {
    case KRN_O_RDONLY:
        result |= O_RDONLY;
        break;
    case KRN_O_WRONLY:
        result |= O_WRONLY;
        break;
    default:
        result |= O_RDWR;
        break;
    }
    if (flags & KRN_O_CREAT) result |= O_CREAT;
    if (flags & KRN_O_TRUNC) result |= O_TRUNC;
    if (flags & kExclusiveFlag) result |= O_EXCL;
    return result;
}

} // namespace

extern "C" {

// Opens with the common low-level flag values; the binary and text flags change nothing (no
// newline translation ever happens). A created file is readable, and writable by its owner
// and group and others when `permission` has KRN_S_IWRITE, less the process's umask.
// -1 when the file cannot be opened, is a directory, the flags are not the known ones, or
// every handle is in use.
DRW_KERNEL_API int32_t krnOpen(const char* fileName, int32_t flags, int32_t permission) {
    if (fileName == nullptr || (flags & ~kKnownFlags) != 0 || (flags & 3) == 3) return -1;
    mode_t mode = S_IRUSR | S_IRGRP | S_IROTH;
    if (permission & KRN_S_IWRITE) mode |= S_IWUSR | S_IWGRP | S_IWOTH;
    int fd;
    do {
        fd = ::open(fileName, openFlags(flags), mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    FileSlot* slot = new (std::nothrow) FileSlot;
    if (slot == nullptr) {
        ::close(fd);
        return -1;
    }
    slot->fd = fd;
    slot->canRead = (flags & 3) != KRN_O_WRONLY;
    slot->canWrite = (flags & 3) != KRN_O_RDONLY;
    {
        std::lock_guard<std::mutex> guard(gOpenCloseLock);
        for (int32_t i = 0; i < kSlotCount; ++i) {
            if (gSlots[i].load(std::memory_order_relaxed) == nullptr) {
                gSlots[i].store(slot, std::memory_order_release);
                return kFirstHandle + i;
            }
        }
    }
    ::close(fd);
    delete slot;
    return -1;
}

// Writes out what is buffered and closes the file: 1, or -1 for a bad handle or when some
// write to the file failed (the data is not all in the file).
DRW_KERNEL_API int32_t krnClose(int32_t handle) {
    if (handle < kFirstHandle || handle - kFirstHandle >= kSlotCount) return -1;
    FileSlot* slot;
    {
        std::lock_guard<std::mutex> guard(gOpenCloseLock);
        slot = gSlots[handle - kFirstHandle].exchange(nullptr, std::memory_order_acq_rel);
    }
    if (slot == nullptr) return -1;
    flush(*slot);
    bool failed = slot->writeFailed;
    if (::close(slot->fd) != 0 && errno != EINTR) failed = true;
    delete slot;
    return failed ? -1 : 1;
}

// Returns the bytes read: fewer than `count` at the end of the file, on an error or under an
// injected read failure; -1 for a bad handle, a handle opened for writing only, a negative
// count or a null buffer.
DRW_KERNEL_API int32_t krnRead(int32_t handle, void* buffer, int32_t count) {
    FileSlot* slot = slotOf(handle);
    if (slot == nullptr || !slot->canRead || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    bool budgeted = gThreadsWithBudget.load(std::memory_order_relaxed) != 0 && tReadBudget >= 0;
    if (budgeted) count = withinBudget(tReadBudget, count);
    auto* out = static_cast<unsigned char*>(buffer);
    int32_t done;
    if (!slot->dirty && count <= slot->filled - slot->cursor) {
        if (count == 1)
            *out = slot->buffer[slot->cursor];
        else
            std::memcpy(out, slot->buffer + slot->cursor, static_cast<size_t>(count));
        slot->cursor += count;
        done = count;
    } else {
        done = readSlow(*slot, out, count);
    }
    if (budgeted) spendBudget(tReadBudget, done);
    return done;
}

// Returns the bytes accepted: fewer than `count` under an injected write failure or when the
// file cannot take them (then the handle's krnClose reports the failure); -1 for a bad
// handle, a handle opened for reading only, a negative count or a null buffer.
DRW_KERNEL_API int32_t krnWrite(int32_t handle, const void* buffer, int32_t count) {
    FileSlot* slot = slotOf(handle);
    if (slot == nullptr || !slot->canWrite || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    bool budgeted = gThreadsWithBudget.load(std::memory_order_relaxed) != 0 && tWriteBudget >= 0;
    if (budgeted) count = withinBudget(tWriteBudget, count);
    int32_t done = writeBuffered(*slot, static_cast<const unsigned char*>(buffer), count);
    if (budgeted) spendBudget(tWriteBudget, done);
    return done;
}

// Returns the new position, or -1 (the position unchanged) for a bad handle or origin, a
// position before the start or beyond what 32 bits hold, or when buffered bytes could not be
// written.
DRW_KERNEL_API int32_t krnSeek(int32_t handle, int32_t offset, int32_t origin) {
    FileSlot* slot = slotOf(handle);
    if (slot == nullptr) return -1;
    int64_t base;
    switch (origin) {
    case KRN_SEEK_SET:
        base = 0;
        break;
    case KRN_SEEK_CUR:
        base = slot->bufferStart + slot->cursor;
        break;
    case KRN_SEEK_END: {
        if (flush(*slot) > 0) return -1;
        struct stat status;
        if (::fstat(slot->fd, &status) != 0) return -1;
        base = status.st_size;
        break;
    }
    default:
        return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    if (slot->dirty) {
        if (target == slot->bufferStart + slot->cursor) return static_cast<int32_t>(target);
        if (flush(*slot) > 0) return -1;
    }
    if (target >= slot->bufferStart && target <= slot->bufferStart + slot->filled) {
        // Inside what the buffer holds: keep the bytes read ahead.
        slot->cursor = static_cast<int32_t>(target - slot->bufferStart);
    } else {
        slot->bufferStart = target;
        slot->cursor = 0;
        slot->filled = 0;
    }
    return static_cast<int32_t>(target);
}

DRW_KERNEL_API void krnTestFailReadsAfter(int64_t bytes) {
    setBudget(tReadBudget, bytes);
}

DRW_KERNEL_API void krnTestFailWritesAfter(int64_t bytes) {
    setBudget(tWriteBudget, bytes);
}

DRW_KERNEL_API void krnTestResetFaults(void) {
    krnTestFailAllocation(0);
    setBudget(tReadBudget, -1);
    setBudget(tWriteBudget, -1);
}

} // extern "C"
