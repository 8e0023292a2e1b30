// The vector kernel's drawing model: how drawings, layers and objects are stored.
//
// A drawing keeps its layers in order; a layer keeps one small slot per object, in insertion
// order, so that handles reach an object by index in constant time. The object descriptions
// themselves live by value in the drawing's arena, a list of large blocks filled one after
// the other; what a description points to (points, point types, text, a bitmap) is owned by
// the stored description and released with it.
//
// Every block of the model comes from allocateBlock, which the test control can make fail;
// a failure throws std::bad_alloc, and the C operations turn it into -1 (see guarded()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "vector_internal.h"
#include "vector_kernel.h"

namespace vec {

constexpr int32_t kOk = 1;
constexpr int32_t kOutOfMemory = -1;
constexpr int32_t kInvalid = -9;

constexpr uint32_t kVectorMagic = 0x56575244u; // "DRWV"

// One block of kernel memory; throws std::bad_alloc when it cannot be had (or when the test
// control says so).
void* allocateBlock(size_t bytes);
void releaseBlock(void* block) noexcept;
// The same for a block aligned to `alignment` bytes, released with releaseAlignedBlock.
void* allocateAlignedBlock(size_t bytes, size_t alignment);
void releaseAlignedBlock(void* block, size_t alignment) noexcept;

// An array of count elements from allocateBlock; null for a count of 0.
template <class T> T* allocateArray(size_t count) {
    if (count == 0) return nullptr;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocateBlock(count * sizeof(T)));
}

template <class T> struct KernelAllocator {
    using value_type = T;
    KernelAllocator() noexcept = default;
    template <class U> KernelAllocator(const KernelAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocateBlock(n * sizeof(T)));
    }
    void deallocate(T* block, size_t) noexcept { releaseBlock(block); }
    template <class U> bool operator==(const KernelAllocator<U>&) const noexcept { return true; }
};

template <class T> using Vector = std::vector<T, KernelAllocator<T>>;

// Makes room for one more element with geometric growth, so that a following push_back
// cannot throw.
template <class T> void reserveOneMore(Vector<T>& v) {
    if (v.size() < v.capacity()) return;
    size_t wanted = v.capacity() < 8 ? 8 : v.capacity() * 2;
    if (wanted > v.max_size()) wanted = v.max_size();
    if (wanted <= v.size()) throw std::bad_alloc();
    v.reserve(wanted);
}

// Where a stored description lives in the arena.
struct Location {
    uint32_t chunk;
    uint32_t offset;
};

struct ObjectSlot {
    uint32_t kind;
    uint32_t serial;
    Location location;
};

struct Layer {
    LayerDescription description;
    uint32_t number;
    Vector<ObjectSlot> objects;
};

// Stores descriptions back to back in chunks. The first chunk holds kFirstChunkSize bytes and
// each further one twice the one before, up to kLargeChunkSize: a small drawing takes little
// memory, and a large one lives in few large chunks, which the system can back with huge
// pages (a load of a million objects otherwise spends a third of its time faulting in pages).
class Arena {
  public:
    static constexpr uint32_t kFirstChunkSize = 64 * 1024;
    static constexpr uint32_t kLargeChunkSize = 2 * 1024 * 1024;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { clear(); }

    // Room for `bytes` (at most a description's size); throws std::bad_alloc.
    Location allocate(uint32_t bytes);
    unsigned char* at(Location location) const {
        return chunks_[location.chunk].data + location.offset;
    }
    void clear() noexcept;

  private:
    struct Chunk {
        unsigned char* data;
        uint32_t size;
    };
    Vector<Chunk> chunks_;
    uint32_t used_ = 0;
};

} // namespace vec

// The kernel's drawing, hung on VectorHandle::drawing.
struct VecDrawing {
    uint32_t id = 0;              // changes on every emptying, so old object handles go stale
    uint32_t nextLayerNumber = 1; // layers are numbered 1, 2, 3 ... as they are added
    uint32_t nextSequence = 0;    // feeds the object serials
    vec::Vector<vec::Layer> layers;
    vec::Arena arena;
    vec::ViewState view{0, 0, 0};
};

namespace vec {

// Any description, by value; large enough for every kind.
using AnyDescription = VecAnyObject;

// sizeof the description of `kind`, 0 for a kind the kernel does not know.
inline uint32_t descriptionSize(uint32_t kind) {
    return vecDescriptionSize(kind);
}

// The point array of a description of the point-list kinds (4, 5, 6, 13, 18, 19). The
// fields are read and written by value: in packed descriptions they need not be aligned.
struct PointArray {
    bool present; // the kind has a point array
    VecPoint* points;
    int32_t count;
    bool hasTypes; // kind 13
    uint8_t* types;
};
PointArray pointArrayOf(const VecObjectHeader* description, uint32_t kind);
void setPointArray(VecObjectHeader* description, uint32_t kind, VecPoint* points, uint8_t* types);

// Checks a caller's description of `kind`: size, kind and the array fields. kOk or kInvalid.
int32_t checkDescription(uint32_t kind, const VecObjectHeader* description);

// Replaces everything the description points to by copies owned by it. On failure
// (std::bad_alloc, or a raster kernel status) nothing has changed in the description.
int32_t copyParts(VecObjectHeader* description, uint32_t kind);
// Releases what a description owns and clears those pointers.
void releaseParts(VecObjectHeader* description, uint32_t kind) noexcept;

// Releases a description's parts when it goes out of scope, unless dismissed.
class PartsGuard {
  public:
    PartsGuard(VecObjectHeader* description, uint32_t kind)
        : description_(description), kind_(kind) {}
    PartsGuard(const PartsGuard&) = delete;
    PartsGuard& operator=(const PartsGuard&) = delete;
    ~PartsGuard() {
        if (description_ != nullptr) releaseParts(description_, kind_);
    }
    void dismiss() { description_ = nullptr; }

  private:
    VecObjectHeader* description_;
    uint32_t kind_;
};

// Drawings.
VecDrawing* createDrawing();                 // throws std::bad_alloc
void destroyDrawing(VecDrawing* d) noexcept; // releases every object, then the drawing
void emptyDrawing(VecDrawing* d) noexcept;   // removes all content; new id
uint32_t newDrawingId() noexcept;

// The handle's checks. A live handle has been set up by vecInit (size and magic); its
// drawing may be null after vecFree, which then reads as an empty drawing.
bool isLiveHandle(const VectorHandle* vector) noexcept;
// The handle's drawing, created when vecFree had released it; null for a handle that is not
// live. Throws std::bad_alloc.
VecDrawing* drawingForChange(VectorHandle* vector);

Layer* findLayer(VecDrawing* d, const LayerHandle* handle) noexcept;
// The slot an object handle names; null for a stale or foreign handle.
ObjectSlot* findObject(VecDrawing* d, const ObjectHandle* handle) noexcept;
inline VecObjectHeader* storedDescription(VecDrawing* d, const ObjectSlot& slot) {
    return reinterpret_cast<VecObjectHeader*>(d->arena.at(slot.location));
}
uint32_t nextSerial(VecDrawing* d) noexcept;

// Stores a new description for an object in place of its old one (its kind may differ):
// the new one takes over its parts, the old one's are released. Throws std::bad_alloc
// before anything has changed.
void replaceStored(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader* replacement,
                   uint32_t newKind);

// Runs a C operation's body; no exception leaves it (out of memory is -1).
template <class F> int32_t guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kOutOfMemory;
    }
}

} // namespace vec
