// Storage of the vector kernel's drawings: kernel memory with fault injection, the arena of
// descriptions, deep copies of what descriptions point to, and handle look-ups.

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <new>

#include "vector_store.h"
#include "vector_test_control.h"

namespace vec {

namespace {

thread_local int64_t failCountdown = 0;
thread_local bool failureHit = false;
thread_local int64_t allocationCount = 0;
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint32_t> drawingIds{0x2545F491u};

} // namespace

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

void releaseBlock(void* block) noexcept {
    if (block == nullptr) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    ::operator delete(block);
}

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

void releaseAlignedBlock(void* block, size_t alignment) noexcept {
    if (block == nullptr) return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    ::operator delete (block, std::align_val_t{alignment});
}

Location Arena::allocate(uint32_t bytes) {
    // Every description starts on an 8-byte boundary, so that its doubles are aligned.
    uint32_t rounded = (bytes + 7u) & ~7u;
    if (rounded == 0 || rounded > kFirstChunkSize) throw std::bad_alloc();
    if (chunks_.empty() || chunks_.back().size - used_ < rounded) {
        const uint32_t size = chunks_.empty()                          ? kFirstChunkSize
                              : chunks_.back().size >= kLargeChunkSize ? kLargeChunkSize
                                                                       : chunks_.back().size * 2;
        reserveOneMore(chunks_);
        unsigned char* data;
        if (size == kLargeChunkSize) {
            // Aligned to its size, so that the system can map it as one huge page.
            data = static_cast<unsigned char*>(allocateAlignedBlock(size, kLargeChunkSize));
            madvise(data, size, MADV_HUGEPAGE);
        } else {
            data = allocateArray<unsigned char>(size);
        }
        chunks_.push_back(Chunk{data, size});
        used_ = 0;
    }
    Location location{static_cast<uint32_t>(chunks_.size() - 1), used_};
    used_ += rounded;
    return location;
}

void Arena::clear() noexcept {
    for (const Chunk& chunk : chunks_) {
        if (chunk.size == kLargeChunkSize)
            releaseAlignedBlock(chunk.data, kLargeChunkSize);
        else
            releaseBlock(chunk.data);
    }
    Vector<Chunk>().swap(chunks_);
    used_ = 0;
}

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
                releaseBlock(points);
                throw;
            }
        }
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

uint32_t newDrawingId() noexcept {
    return drawingIds.fetch_add(0x9E3779B9u, std::memory_order_relaxed);
}

VecDrawing* createDrawing() {
    void* block = allocateBlock(sizeof(VecDrawing));
    auto* d = new (block) VecDrawing();
    d->id = newDrawingId();
    return d;
}

namespace {

void releaseObjects(VecDrawing* d) noexcept {
    for (Layer& layer : d->layers)
        for (const ObjectSlot& slot : layer.objects)
            releaseParts(storedDescription(d, slot), slot.kind);
}

} // namespace

void destroyDrawing(VecDrawing* d) noexcept {
    if (d == nullptr) return;
    releaseObjects(d);
    d->~VecDrawing();
    releaseBlock(d);
}

void emptyDrawing(VecDrawing* d) noexcept {
    releaseObjects(d);
    Vector<Layer>().swap(d->layers);
    d->arena.clear();
    d->id = newDrawingId();
    d->nextLayerNumber = 1;
    d->nextSequence = 0;
    d->view = ViewState{0, 0, 0};
}

bool isLiveHandle(const VectorHandle* vector) noexcept {
    return vector != nullptr && vector->size == sizeof(VectorHandle) &&
           vector->magic == kVectorMagic;
}

VecDrawing* drawingForChange(VectorHandle* vector) {
    if (!isLiveHandle(vector)) return nullptr;
    if (vector->drawing == nullptr) vector->drawing = createDrawing();
    return vector->drawing;
}

Layer* findLayer(VecDrawing* d, const LayerHandle* handle) noexcept {
    if (d == nullptr || handle == nullptr || handle->index >= d->layers.size()) return nullptr;
    Layer& layer = d->layers[handle->index];
    return layer.number == handle->number ? &layer : nullptr;
}

ObjectSlot* findObject(VecDrawing* d, const ObjectHandle* handle) noexcept {
    if (d == nullptr || handle == nullptr || handle->layer >= d->layers.size()) return nullptr;
    Layer& layer = d->layers[handle->layer];
    if (handle->index >= layer.objects.size()) return nullptr;
    ObjectSlot& slot = layer.objects[handle->index];
    if (slot.serial != handle->serial || slot.kind != handle->kind) return nullptr;
    return &slot;
}

uint32_t nextSerial(VecDrawing* d) noexcept {
    uint32_t serial = d->id ^ (++d->nextSequence * 0x85EBCA77u);
    return serial == 0 ? 1 : serial;
}

void replaceStored(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader* replacement,
                   uint32_t newKind) {
    uint32_t oldRoom = (descriptionSize(slot.kind) + 7u) & ~7u;
    uint32_t newSize = descriptionSize(newKind);
    Location location = slot.location;
    if (newSize > oldRoom) location = d->arena.allocate(newSize);
    // Nothing can fail from here on.
    releaseParts(storedDescription(d, slot), slot.kind);
    std::memcpy(d->arena.at(location), replacement, newSize);
    slot.location = location;
    slot.kind = newKind;
}

} // namespace vec

extern "C" {

DRW_VECTOR_API void vecTestFailAllocation(int64_t n) {
    vec::failCountdown = n > 0 ? n : 0;
    vec::failureHit = false;
}

DRW_VECTOR_API int32_t vecTestAllocationFailureHit(void) {
    return vec::failureHit ? 1 : 0;
}

DRW_VECTOR_API int64_t vecTestAllocationCount(void) {
    return vec::allocationCount;
}

DRW_VECTOR_API int64_t vecTestLiveBlocks(void) {
    return vec::liveBlocks.load(std::memory_order_relaxed);
}

} // extern "C"
