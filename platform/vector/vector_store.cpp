// Storage of the vector kernel's drawings: kernel memory with fault injection, the arena of
// records, the interned parts of descriptions, deep copies of what descriptions point to,
// and handle look-ups.

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "vector_store.h"
#include "vector_test_control.h"

namespace vec {

namespace {

// Allocations left on this thread until the injected failure; 0 means none is armed. Set to 3, two
// allocations succeed, the third throws, and the count then rests at 0 so that later ones succeed
// again.
thread_local int64_t failCountdown = 0;
thread_local bool failureHit = false;
thread_local int64_t allocationCount = 0;
// Shared by all threads, unlike the counters above, so a block released on another thread than the
// one that allocated it still balances the count.
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint32_t> drawingIds{0x2545F491u};

} // namespace

// The attempt is counted before anything can fail, so allocationCount includes failed requests,
// while liveBlocks rises only once operator new has returned.
void* allocateBlock(size_t bytes) {
    ++allocationCount;
    if (failCountdown > 0 && --failCountdown == 0) {
        failureHit = true;
        throw std::bad_alloc();
    }
    void* block = ::operator new(bytes == 0 ? 1 : bytes);
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Null returns before the counter is touched; otherwise releasing the null that allocateArray
// gives for a count of 0 would make liveBlocks drift.
void releaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    ::operator delete(block);
}

// Draws on the same countdown and counters as allocateBlock, so an armed failure can hit either
// kind of block.
void* allocateAlignedBlock(size_t bytes, size_t alignment) {
    ++allocationCount;
    if (failCountdown > 0 && --failCountdown == 0) {
        failureHit = true;
        throw std::bad_alloc();
    }
    void* block = ::operator new (bytes == 0 ? 1 : bytes, std::align_val_t{alignment});
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// The alignment must be the one the block was allocated with, because the aligned operator delete
// has to match its operator new.
void releaseAlignedBlock(void* block, size_t alignment) noexcept {
    if (block == nullptr) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    ::operator delete (block, std::align_val_t{alignment});
}

// The list entry is reserved before the block is allocated: the push_back at the end then cannot
// throw and leave a block that no chunk records.
unsigned char* Arena::newChunk(size_t size) {
    reserveOneMore(chunks_);
    unsigned char* data;
    if (size == kLargeChunkSize) {
        // Aligned to its size, so that the system can map it as one huge page.
        data = static_cast<unsigned char*>(allocateAlignedBlock(size, kLargeChunkSize));
        // Only a hint to the system: the result is ignored, and the chunk works the same with
        // ordinary pages.
        madvise(data, size, MADV_HUGEPAGE);
    } else {
        data = allocateArray<unsigned char>(size);
    }
    chunks_.push_back(Chunk{data, size});
    return data;
}

// Bumps top_ through the current chunk. The sum is checked before rounding up to a multiple of 4
// (13 bytes take 16), and newChunk runs before any position changes, so a failed allocation leaves
// the arena as it was.
unsigned char* Arena::allocate(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kAlignment) throw std::bad_alloc();
    const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    // The limit follows the next chunk's size, not the current one's: 4096 bytes before the first
    // chunk exists, 8192 once it does, and 512 KiB when chunks have reached full size. It also
    // ensures that a rounded request fits in a fresh chunk.
    if (rounded > nextChunkSize_ / 4) {
        // A block of its own; the current chunk goes on being filled.
        return newChunk(rounded);
    }
    // Before the first chunk both pointers are null, so the room is 0 and a chunk is made. Later,
    // what is left at the end of the old chunk stays unused.
    if (static_cast<size_t>(end_ - top_) < rounded) {
        const size_t size = nextChunkSize_;
        unsigned char* data = newChunk(size);
        // Doubling from 16 KiB reaches exactly 2 MiB after seven steps, which is the size newChunk
        // and clear compare with to choose the aligned functions.
        if (nextChunkSize_ < kLargeChunkSize) nextChunkSize_ *= 2;
        top_ = data;
        end_ = data + size;
        last_ = nullptr;
    }
    unsigned char* block = top_;
    top_ += rounded;
    last_ = block;
    return block;
}

// Grows or shrinks by moving top_ alone; the bytes stay where they are. A block at offset 100
// resized to 22 bytes moves top_ to offset 124. A block that allocate placed outside the current
// chunk is never last_, so it is refused and the caller must allocate anew.
bool Arena::resizeLast(unsigned char* block, size_t bytes) noexcept {
    if (block == nullptr || block != last_ || bytes > SIZE_MAX - kAlignment) return false;
    const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (rounded > static_cast<size_t>(end_ - block)) return false;
    top_ = block + rounded;
    return true;
}

// Frees the bytes of the records but nothing they own, so bitmaps must be released first, as
// releaseObjects does. The chunk's size tells which function allocated it.
void Arena::clear() noexcept {
    for (const Chunk& chunk : chunks_) {
        if (chunk.size == kLargeChunkSize)
            releaseAlignedBlock(chunk.data, kLargeChunkSize);
        else
            releaseBlock(chunk.data);
    }
    // Swapping with an empty vector gives back the list's own block too, which a plain clear would
    // keep.
    Vector<Chunk>().swap(chunks_);
    top_ = end_ = last_ = nullptr;
    nextChunkSize_ = kFirstChunkSize;
}

namespace {

constexpr uint32_t kInitialTable = 64; // places; entries at most half of them
constexpr size_t kInitialPool = 4096;

inline uint64_t load64(const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Brings the high bits down into the low ones. find uses only the low bits as a table place, and
// multiplication alone carries differences upwards only.
inline uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

void Interner::init() {
    std::fill(std::begin(hints_), std::end(hints_), kMissing);
    pool_.reserve(kInitialPool);
    entries_.reserve(kInitialTable / 2);
    table_.assign(kInitialTable, 0);
}

// Four independent lanes over 8-byte words, so that the multiplications overlap.
uint64_t Interner::hash(const void* bytes, size_t length) noexcept {
    const auto* p = static_cast<const unsigned char*>(bytes);
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    // The length seeds a lane because the tail is padded with zeros: without it, a string and the
    // same string with one more zero byte could hash alike.
    uint64_t lane[4] = {length, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                        0xA4093822299F31D0ull};
    size_t i = 0;
    for (; i + 32 <= length; i += 32)
        for (int k = 0; k < 4; ++k)
            lane[k] = (lane[k] ^ load64(p + i + 8 * k)) * kPrime;
    for (; i + 8 <= length; i += 8)
        lane[0] = (lane[0] ^ load64(p + i)) * kPrime;
    // Takes the last 0 to 7 bytes. A length of 45 is one round of 32 bytes, one word of 8 and a
    // tail of 5.
    uint64_t tail = 0;
    for (size_t k = 0; i < length; ++i, k += 8)
        tail |= static_cast<uint64_t>(p[i]) << k;
    lane[1] = (lane[1] ^ tail) * kPrime;
    // The two shifts of lane 1 together rotate it by one, so its top bit is not lost.
    return mix(lane[0] ^ (lane[1] << 1) ^ (lane[2] << 2) ^ (lane[3] << 3) ^ (lane[1] >> 63));
}

// Linear probing from the hash's low bits: in a table of 64, place 63 is followed by place 0. The
// loop ends because reserveOne keeps at least half the places free. The bytes are compared even
// when the hashes agree, so two different strings never share an index.
uint32_t Interner::find(const void* bytes, uint32_t length, uint64_t h) const noexcept {
    const size_t mask = table_.size() - 1;
    for (size_t place = h & mask;; place = (place + 1) & mask) {
        const uint32_t slot = table_[place];
        if (slot == 0) return kMissing;
        const Entry& e = entries_[slot - 1];
        if (e.hash == h && e.length == length &&
            std::memcmp(pool_.data() + e.offset, bytes, length) == 0)
            return slot - 1;
    }
}

// A matching hint saves both the hashing and the probing; h is then taken from the entry, so it is
// set on every path. The hint is only a guess checked against the bytes, and kMissing fails the
// bounds test. When nothing is found the hint stays as it was.
uint32_t Interner::findHinted(const void* bytes, uint32_t length, uint32_t hint,
                              uint64_t& h) noexcept {
    const uint32_t tried = hints_[hint % kHints];
    if (tried < entries_.size()) {
        const Entry& e = entries_[tried];
        if (e.length == length && std::memcmp(pool_.data() + e.offset, bytes, length) == 0) {
            h = e.hash;
            return tried;
        }
    }
    h = hash(bytes, length);
    const uint32_t found = find(bytes, length, h);
    if (found != kMissing) hints_[hint % kHints] = found;
    return found;
}

// Does everything that can throw on behalf of add. The first test keeps pool offsets within 32
// bits and leaves index + 1 well inside the table's element type.
void Interner::reserveOne(uint32_t length) {
    if (pool_.size() > UINT32_MAX - length || entries_.size() >= UINT32_MAX / 4)
        throw std::bad_alloc();
    // Grows the pool at least twofold, so that many small entries do not each cause a
    // reallocation.
    if (pool_.capacity() - pool_.size() < length) {
        size_t wanted = pool_.capacity() * 2;
        if (wanted < pool_.size() + length) wanted = pool_.size() + length;
        pool_.reserve(wanted);
    }
    reserveOneMore(entries_);
    // Keeps the table at most half full: with 64 places, the 33rd entry doubles it to 128. The
    // larger table is allocated before the swap, so a failure leaves the old one in use, and the
    // stored hashes let the entries be placed again without reading their bytes.
    if ((entries_.size() + 1) * 2 > table_.size()) {
        Vector<uint32_t> larger(table_.size() * 2, 0);
        larger.swap(table_);
        for (uint32_t i = 0; i < entries_.size(); ++i)
            insertIndex(i);
    }
}

// Does not look for duplicates; it needs a free place and an entry already in entries_, whose hash
// it reads.
void Interner::insertIndex(uint32_t index) noexcept {
    const size_t mask = table_.size() - 1;
    size_t place = entries_[index].hash & mask;
    while (table_[place] != 0)
        place = (place + 1) & mask;
    table_[place] = index + 1;
}

// Must follow reserveOne with at least this length: the function is noexcept, so an allocation
// failure in here would end the program.
uint32_t Interner::add(const void* bytes, uint32_t length, uint64_t h) noexcept {
    const auto offset = static_cast<uint32_t>(pool_.size());
    const auto* p = static_cast<const unsigned char*>(bytes);
    pool_.insert(pool_.end(), p, p + length);
    const auto index = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{offset, length, h});
    insertIndex(index);
    return index;
}

void Interner::clear() noexcept {
    pool_.clear();
    entries_.clear();
    std::fill(table_.begin(), table_.end(), 0u);
    std::fill(std::begin(hints_), std::end(hints_), kMissing);
}

// The count is passed on as it stands, even if negative; checkDescription refuses such a count and
// copyParts treats it as 0.
PointArray pointArrayOf(const VecObjectHeader* description, uint32_t kind) {
    const auto* any = reinterpret_cast<const AnyDescription*>(description);
    switch (kind) {
    case VEC_POLYLINE:
        return {true, any->polyline.points, any->polyline.pointCount, false, nullptr};
    case VEC_CURVE:
        return {true, any->curve.points, any->curve.pointCount, false, nullptr};
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return {true, any->curveEx.points, any->curveEx.pointCount, false, nullptr};
    case VEC_POLYGON:
        return {true, any->polygon.points, any->polygon.pointCount, false, nullptr};
    case VEC_POLYDRAW:
        return {true, any->polyDraw.points, any->polyDraw.pointCount, true,
                any->polyDraw.pointTypes};
    default:
        return {false, nullptr, 0, false, nullptr};
    }
}

// Leaves the point count alone, so a description released by releaseParts has null pointers but
// its old count. Types are ignored except for a polydraw path.
void setPointArray(VecObjectHeader* description, uint32_t kind, VecPoint* points, uint8_t* types) {
    auto* any = reinterpret_cast<AnyDescription*>(description);
    switch (kind) {
    case VEC_POLYLINE:
        any->polyline.points = points;
        break;
    case VEC_CURVE:
        any->curve.points = points;
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        any->curveEx.points = points;
        break;
    case VEC_POLYGON:
        any->polygon.points = points;
        break;
    case VEC_POLYDRAW:
        any->polyDraw.points = points;
        any->polyDraw.pointTypes = types;
        break;
    default:
        break;
    }
}

// The stated size and kind must match before the bytes are copied, so that no more is read than
// the caller declared. The checks then work on an aligned copy. Array pointers may be null only
// when the count is 0.
int32_t checkDescription(uint32_t kind, const VecObjectHeader* description) {
    if (description == nullptr) return kInvalid;
    uint32_t size = descriptionSize(kind);
    if (size == 0 || description->size != size || description->objectKind != kind) return kInvalid;
    AnyDescription copy;
    std::memcpy(&copy, description, size);
    PointArray array = pointArrayOf(&copy.header, kind);
    if (array.present) {
        if (array.count < 0) return kInvalid;
        if (array.count > 0 && array.points == nullptr) return kInvalid;
        if (array.hasTypes && array.count > 0 && array.types == nullptr) return kInvalid;
    }
    if (kind == VEC_RASTER) {
        if (copy.raster.bitmapSize != sizeof(uint32_t) + sizeof(BitmapHandle) ||
            copy.raster.bitmap.size != KRN_BITMAP_HANDLE_SIZE)
            return kInvalid;
    }
    // A null text is taken as an empty one.
    return kOk;
}

namespace {

// A copy of the bitmap through the raster kernel: same geometry, depth, row order and pixels.
int32_t copyBitmap(const BitmapHandle& source, BitmapHandle& out) {
    // Built in a local and assigned to out at the end, so a failure leaves the caller's handle
    // unchanged.
    BitmapHandle copy;
    std::memset(&copy, 0, sizeof copy);
    bool withPixels = source.storage == 1 && source.pixels != nullptr && source.sizeInBytes > 0;
    int32_t status;
    if (withPixels) {
        status = krnCreateBitmap(&copy, KRN_BITMAP_HANDLE_SIZE, 1, source.width, source.height,
                                 source.bitsPerPixel, 0, 0, KRN_ROWS_BOTTOM_UP, 0, 0);
    } else {
        status = krnInitBitmap(&copy, KRN_BITMAP_HANDLE_SIZE, source.width, source.height,
                               source.bitsPerPixel);
        if (status == kOk && source.storage == 1) status = krnAllocBitmap(&copy, 1);
    }
    if (status != kOk) return status;
    if (withPixels) {
        // The copy below uses the source's byte count, so the new bitmap must have the same total
        // size and row stride, or the pixels would overrun it or land in the wrong rows.
        if (copy.pixels == nullptr || copy.sizeInBytes != source.sizeInBytes ||
            copy.bytesPerRow != source.bytesPerRow) {
            krnFreeBitmap(&copy);
            return kInvalid;
        }
        std::memcpy(copy.pixels, source.pixels, source.sizeInBytes);
    }
    copy.rowOrder = source.rowOrder;
    copy.xResolution = source.xResolution;
    copy.yResolution = source.yResolution;
    out = copy;
    return kOk;
}

size_t textLength(const char16_t* text) {
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != 0)
            ++length;
    return length;
}

} // namespace

// Expects a description whose pointers still refer to someone else's data; they are read as the
// source and then overwritten. Each pointer is replaced only after its copy is complete, so
// releaseParts must not be called on the description if this fails.
int32_t copyParts(VecObjectHeader* description, uint32_t kind) {
    PointArray array = pointArrayOf(description, kind);
    if (array.present) {
        size_t count = array.count > 0 ? static_cast<size_t>(array.count) : 0;
        VecPoint* points = allocateArray<VecPoint>(count);
        uint8_t* types = nullptr;
        if (array.hasTypes) {
            try {
                types = allocateArray<uint8_t>(count);
            } catch (...) {
                // The points are not yet in the description, so nobody else would release them.
                releaseBlock(points);
                throw;
            }
        }
        // For a count of 0 both new arrays are null. They are still stored below, so that
        // releaseParts does not later free the source's pointers.
        if (count > 0) {
            std::memcpy(points, array.points, count * sizeof(VecPoint));
            if (types != nullptr) std::memcpy(types, array.types, count);
        }
        setPointArray(description, kind, points, types);
        return kOk;
    }
    auto* any = reinterpret_cast<AnyDescription*>(description);
    if (kind == VEC_TEXT) {
        size_t length = textLength(any->text.text);
        // Without this test length + 1 could wrap to 0, and allocateArray would return null for
        // the terminator to be written to. A text of 3 units takes 4, or 8 bytes.
        if (length == SIZE_MAX) throw std::bad_alloc();
        char16_t* text = allocateArray<char16_t>(length + 1);
        if (length > 0) std::memcpy(text, any->text.text, length * sizeof(char16_t));
        text[length] = 0;
        any->text.text = text;
        return kOk;
    }
    if (kind == VEC_RASTER) {
        BitmapHandle source = any->raster.bitmap;
        BitmapHandle copy;
        int32_t status = copyBitmap(source, copy);
        if (status != kOk) return status;
        any->raster.bitmap = copy;
        return kOk;
    }
    return kOk;
}

// Only for descriptions that own their parts, as after copyParts. Pointers are set to null
// afterwards, so releasing points or text twice does nothing the second time.
void releaseParts(VecObjectHeader* description, uint32_t kind) noexcept {
    PointArray array = pointArrayOf(description, kind);
    if (array.present) {
        releaseBlock(array.points);
        releaseBlock(array.types);
        setPointArray(description, kind, nullptr, nullptr);
        return;
    }
    auto* any = reinterpret_cast<AnyDescription*>(description);
    if (kind == VEC_TEXT) {
        releaseBlock(any->text.text);
        any->text.text = nullptr;
    } else if (kind == VEC_RASTER) {
        // The record sits unaligned in the packed description: work on an aligned copy.
        BitmapHandle bitmap = any->raster.bitmap;
        krnFreeBitmap(&bitmap);
        any->raster.bitmap = bitmap;
    }
}

// The step is odd, so the 32-bit sum passes through all 2^32 values before one repeats. Relaxed
// order is enough, because only the distinctness of the ids matters.
uint32_t newDrawingId() noexcept {
    return drawingIds.fetch_add(0x9E3779B9u, std::memory_order_relaxed);
}

// The interners get their storage here, so that emptyDrawing can reuse it without allocating. If
// one of them fails, the destructor gives back what the others had obtained.
VecDrawing* createDrawing() {
    void* block = allocateBlock(sizeof(VecDrawing));
    auto* d = new (block) VecDrawing();
    try {
        d->rests.init();
        d->pens.init();
        d->brushes.init();
    } catch (...) {
        d->~VecDrawing();
        releaseBlock(block);
        throw;
    }
    d->id = newDrawingId();
    return d;
}

namespace {

// Reads the records, so it must run while the arena still holds them.
void releaseObjects(VecDrawing* d) noexcept {
    for (Layer& layer : d->layers)
        for (const ObjectSlot& slot : layer.objects)
            releaseRecord(slot);
}

} // namespace

void destroyDrawing(VecDrawing* d) noexcept {
    if (d == nullptr) return;
    releaseObjects(d);
    d->~VecDrawing();
    releaseBlock(d);
}

// Objects go first, then the layers and the arena bytes their slots point to. The interners can be
// cleared only because no record that names their entries remains.
void emptyDrawing(VecDrawing* d) noexcept {
    releaseObjects(d);
    Vector<Layer>().swap(d->layers);
    d->arena.clear();
    d->rests.clear();
    d->pens.clear();
    d->brushes.clear();
    // Needed because nextSequence restarts at 0: under the old id, the first new object would get
    // the same serial as the first old one.
    d->id = newDrawingId();
    d->nextLayerNumber = 1;
    d->nextSequence = 0;
    d->view = ViewState{0, 0, 0};
}

bool isLiveHandle(const VectorHandle* vector) noexcept {
    return vector != nullptr && vector->size == sizeof(VectorHandle) &&
           vector->magic == kVectorMagic;
}

// If creation throws, the handle's drawing stays null and the handle remains usable for another
// try.
VecDrawing* drawingForChange(VectorHandle* vector) {
    if (!isLiveHandle(vector)) return nullptr;
    if (vector->drawing == nullptr) vector->drawing = createDrawing();
    return vector->drawing;
}

// The result points into the layer vector, so it is valid only until that vector grows or is
// emptied.
Layer* findLayer(VecDrawing* d, const LayerHandle* handle) noexcept {
    if (d == nullptr || handle == nullptr || handle->index >= d->layers.size()) return nullptr;
    Layer& layer = d->layers[handle->index];
    return layer.number == handle->number ? &layer : nullptr;
}

// Both indexes are checked before use; the serial and the kind must then match the slot, since the
// place may by now hold another object.
ObjectSlot* findObject(VecDrawing* d, const ObjectHandle* handle) noexcept {
    if (d == nullptr || handle == nullptr || handle->layer >= d->layers.size()) return nullptr;
    Layer& layer = d->layers[handle->layer];
    if (handle->index >= layer.objects.size()) return nullptr;
    ObjectSlot& slot = layer.objects[handle->index];
    if (slot.serial != handle->serial || slot.kind != handle->kind) return nullptr;
    return &slot;
}

// The multiplier is odd, so distinct sequence numbers give distinct products in 32 bits, and 0 is
// never returned. With id 0x2545F491, the first object gets 0x2545F491 ^ 0x85EBCA77 = 0xA0AE3EE6.
uint32_t nextSerial(VecDrawing* d) noexcept {
    uint32_t serial = d->id ^ (++d->nextSequence * 0x85EBCA77u);
    return serial == 0 ? 1 : serial;
}

} // namespace vec

extern "C" {

// Arms the calling thread only; 0 or a negative n disarms it. Either way the record of an earlier
// hit is cleared.
DRW_VECTOR_API void vecTestFailAllocation(int64_t n) {
    vec::failCountdown = n > 0 ? n : 0;
    vec::failureHit = false;
}

DRW_VECTOR_API int32_t vecTestAllocationFailureHit(void) {
    return vec::failureHit ? 1 : 0;
}

// The calling thread's total since it started; nothing resets it, so callers compare two readings.
DRW_VECTOR_API int64_t vecTestAllocationCount(void) {
    return vec::allocationCount;
}

DRW_VECTOR_API int64_t vecTestLiveBlocks(void) {
    return vec::liveBlocks.load(std::memory_order_relaxed);
}

} // extern "C"
