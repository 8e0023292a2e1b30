// The vector kernel's drawing model: how drawings, layers and objects are stored.
//
// A drawing keeps its layers in order; a layer keeps one small slot per object, in insertion
// order, so that handles reach an object by index in constant time. Each object is a compact
// record in the drawing's arena, a list of large blocks filled one after the other (see
// "Stored records" below); a raster's bitmap is owned by its record and released with it.
//
// Every block of the model comes from allocateBlock, which the test control can make fail;
// a failure throws std::bad_alloc, and the C operations turn it into -1 (see guarded()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// An object of a layer: its kind, its check value and its stored record in the arena.
struct ObjectSlot {
    uint32_t kind;
    uint32_t serial;
    unsigned char* record;
};

struct Layer {
    LayerDescription description;
    uint32_t number;
    Vector<ObjectSlot> objects;
};

// Stores records back to back in chunks. The first chunk holds kFirstChunkSize bytes and
// each further one twice the one before, up to kLargeChunkSize: a small drawing takes little
// memory, and a large one lives in few large chunks, which the system can back with huge
// pages (a load of a million objects otherwise spends a third of its time faulting in pages).
// A record larger than a quarter of the next chunk's size gets a block of its own.
class Arena {
  public:
    static constexpr size_t kFirstChunkSize = 16 * 1024;
    static constexpr size_t kLargeChunkSize = 2 * 1024 * 1024;
    static constexpr size_t kAlignment = 4;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { clear(); }

    // Room for `bytes`, aligned to kAlignment; throws std::bad_alloc.
    unsigned char* allocate(size_t bytes);
    // Changes the size of the most recent allocation in place: true when `block` is that
    // allocation and its chunk has room for `bytes`.
    bool resizeLast(unsigned char* block, size_t bytes) noexcept;
    void clear() noexcept;

  private:
    struct Chunk {
        unsigned char* data;
        size_t size;
    };
    unsigned char* newChunk(size_t size);
    Vector<Chunk> chunks_;
    unsigned char* top_ = nullptr;  // the next free byte of the current chunk
    unsigned char* end_ = nullptr;  // the end of the current chunk
    unsigned char* last_ = nullptr; // the most recent allocation in the current chunk
    size_t nextChunkSize_ = kFirstChunkSize;
};

// A set of byte strings, each stored once and named by its index: the pens, brushes and the
// rest of the descriptions that many objects share. The storage is allocated when the
// drawing is made, so that adding an entry after reserveOne neither fails nor changes the
// number of kernel blocks.
class Interner {
  public:
    static constexpr uint32_t kMissing = UINT32_MAX;

    Interner() = default;
    Interner(const Interner&) = delete;
    Interner& operator=(const Interner&) = delete;

    static constexpr uint32_t kHints = 32;

    void init(); // throws std::bad_alloc
    static uint64_t hash(const void* bytes, size_t length) noexcept;
    uint32_t find(const void* bytes, uint32_t length, uint64_t hash) const noexcept;
    // find, trying first the entry that the last look-up with the same hint (below kHints)
    // found or added; `hash` is set when the hint did not match.
    uint32_t findHinted(const void* bytes, uint32_t length, uint32_t hint, uint64_t& hash) noexcept;
    void setHint(uint32_t hint, uint32_t index) noexcept { hints_[hint % kHints] = index; }
    // Room for one more entry of `length` bytes; throws std::bad_alloc.
    void reserveOne(uint32_t length);
    // Adds an entry that find did not have; needs reserveOne first.
    uint32_t add(const void* bytes, uint32_t length, uint64_t hash) noexcept;
    size_t size() const noexcept { return entries_.size(); }
    const unsigned char* at(uint32_t index) const noexcept {
        return pool_.data() + entries_[index].offset;
    }
    void clear() noexcept; // forgets every entry, keeps the storage

  private:
    struct Entry {
        uint32_t offset;
        uint32_t length;
        uint64_t hash;
    };
    void insertIndex(uint32_t index) noexcept;
    Vector<unsigned char> pool_;
    Vector<Entry> entries_;
    Vector<uint32_t> table_; // index + 1 of an entry, 0 for a free place; a power of two long
    uint32_t hints_[kHints];
};

} // namespace vec

// The kernel's drawing, hung on VectorHandle::drawing.
struct VecDrawing {
    uint32_t id = 0;              // changes on every emptying, so old object handles go stale
    uint32_t nextLayerNumber = 1; // layers are numbered 1, 2, 3 ... as they are added
    uint32_t nextSequence = 0;    // feeds the object serials
    vec::Vector<vec::Layer> layers;
    vec::Arena arena;
    vec::Interner rests;   // descriptions without what is stored per object
    vec::Interner pens;    // pens without their colour
    vec::Interner brushes; // brushes without their colour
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
uint32_t nextSerial(VecDrawing* d) noexcept;

// Stored records. An object is stored compactly: the parts of its description that many
// objects share (the pen and brush without their colours, and everything that is neither
// geometry nor a colour nor a per-object font field) are interned in the drawing and named
// by index; the geometry is kept at the narrowest width that holds every value exactly
// (16-bit integers, floats or doubles), without the z and flags of its points when they are
// all zero; the point array, point types and text follow in the same record. A record is
// expanded to the host layout only when it is asked for.

// Stores a new record of `description` (checked with checkDescription, its parts already
// the caller's to give: the record copies what it points to, and takes over a raster's
// bitmap). Throws std::bad_alloc before anything has changed.
unsigned char* storeRecord(VecDrawing* d, uint32_t kind, const VecObjectHeader* description);

// Stores `replacement` (of `newKind`) in place of the object's record: in the record itself
// when it has room, otherwise in a new one. What the replacement points to is copied; a
// raster's bitmap passes from the old record to the new one. Throws std::bad_alloc before
// anything has changed.
void replaceRecord(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader* replacement,
                   uint32_t newKind);

// Stores the changed geometry of the object (its per-object words, points and scalars; the
// same kind and point count) from `changed`, an expansion of its record: the shared parts,
// point types, text and bitmap stay as they are. Throws std::bad_alloc before anything has
// changed.
void replaceGeometry(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader* changed);

// Expands a record to the host layout. Its points and point types are copied into buffers of
// the calling thread, valid until the next expansion on the thread; its text points into the
// record. Nothing in it belongs to the caller. Throws std::bad_alloc.
void expandRecord(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out);

// expandRecord for what the geometry needs: the per-object words, points, scalars, arrays,
// text and bitmap (and the rest of kinds 18 and 19); the pen, brush and other shared fields
// are left as they were in `out`.
void expandGeometry(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out);

// The bounds of the object's geometry (descriptionBounds of its expansion); false for an
// object without geometry, or when there was no memory to expand it.
bool recordBounds(const VecDrawing* d, const ObjectSlot& slot, Extents& extents) noexcept;

// Expands a record into a description whose points, point types, text and bitmap are
// new blocks owned by it (released with releaseParts). On failure nothing is left allocated.
int32_t copyRecordOut(const VecDrawing* d, const ObjectSlot& slot, AnyDescription& out);

// Releases what a record owns outside the arena (a raster's bitmap).
void releaseRecord(const ObjectSlot& slot) noexcept;

// Bytes of the record as stored (for the benchmarks' accounting and the tests).
size_t recordBytes(const ObjectSlot& slot) noexcept;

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
