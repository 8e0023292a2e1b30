// Vector handles: set-up, emptying and release, the size adapted to a drawing, and the view.

#include <cmath>
#include <cstring>
#include <new>

#include "vector_geometry.h"
#include "vector_store.h"
#include "vector_walk.h"

namespace vec {

namespace {

// The box of some of the objects; `any` once one had bounds.
struct PartExtents {
    Extents box{0, 0, 0, 0};
    bool any = false;

    void add(const Extents& e) noexcept {
        if (!any) {
            box = e;
            any = true;
            return;
        }
        box.minX = std::fmin(box.minX, e.minX);
        box.minY = std::fmin(box.minY, e.minY);
        box.maxX = std::fmax(box.maxX, e.maxX);
        box.maxY = std::fmax(box.maxY, e.maxY);
    }
    void add(const PartExtents& part) noexcept {
        if (part.any) add(part.box);
    }
};

PartExtents chunkExtents(const VecDrawing* d, ObjectChunks::Cursor& cursor, size_t chunk) {
    PartExtents part;
    cursor.visit(chunk, [&](const ObjectSlot& slot) {
        Extents e;
        if (recordBounds(d, slot, e)) part.add(e);
    });
    return part;
}

// Every object's bounds, chunk by chunk, merged in chunk order (vector_walk.h).
PartExtents objectExtents(const VecDrawing* d) noexcept {
    const ObjectChunks chunks(d);
    const size_t count = chunks.count();
    PartExtents total;
    if (const int32_t workers = walkWorkers(count); workers > 1) {
        auto* parts = new (std::nothrow) PartExtents[count];
        if (parts != nullptr) {
            const bool done = walkChunks(count, workers, [&] {
                return [&, cursor = chunks.cursor()](size_t chunk) mutable {
                    parts[chunk] = chunkExtents(d, cursor, chunk);
                };
            });
            if (done)
                for (size_t i = 0; i < count; ++i)
                    total.add(parts[i]);
            delete[] parts;
            if (done) return total;
        }
    }
    // One thread (or no room for the parts): the same chunks in the same order.
    ObjectChunks::Cursor cursor = chunks.cursor();
    for (size_t i = 0; i < count; ++i)
        total.add(chunkExtents(d, cursor, i));
    return total;
}

} // namespace

bool drawingExtents(const VectorHandle* vector, Extents& extents) {
    if (!isLiveHandle(vector) || vector->drawing == nullptr) return false;
    const PartExtents found = objectExtents(vector->drawing);
    const Extents& total = found.box;
    // A drawing that is a single point (or whose geometry is not finite) has no extent; a
    // drawing that is a horizontal or vertical line has one, flat in one direction.
    if (!found.any || !std::isfinite(total.minX) || !std::isfinite(total.minY) ||
        !std::isfinite(total.maxX) || !std::isfinite(total.maxY))
        return false;
    if (total.maxX == total.minX && total.maxY == total.minY) return false;
    extents = total;
    return true;
}

bool viewState(const VectorHandle* vector, ViewState& view) {
    if (!isLiveHandle(vector)) return false;
    view = vector->drawing != nullptr ? vector->drawing->view : ViewState{0, 0, 0};
    return true;
}

namespace {

int32_t setFitMode(VectorHandle* vector) {
    return guarded([&] {
        VecDrawing* d = drawingForChange(vector);
        if (d == nullptr) return kInvalid;
        d->view.fitMode = 1;
        return kOk;
    });
}

// The length that keeps `other / length` equal to the drawing's ratio, rounded, between 1
// and `limit`.
int32_t fittedLength(double ratio, int32_t other, int32_t limit) {
    double length = std::round(ratio * other);
    if (!(length >= 1)) return 1;
    if (length >= limit) return limit;
    return static_cast<int32_t>(length);
}

} // namespace

} // namespace vec

using namespace vec;

extern "C" {

// A new, empty drawing on a handle of 908 bytes; every public field starts at zero.
DRW_VECTOR_API int32_t vecInit(VectorHandle* vector) {
    if (vector == nullptr) return kInvalid;
    std::memset(vector, 0, sizeof *vector);
    return guarded([&] {
        vector->drawing = createDrawing();
        vector->size = sizeof(VectorHandle);
        vector->magic = kVectorMagic;
        return kOk;
    });
}

// Removes every layer and object and resets the view; the handle's own fields (viewport,
// drawing word, paintOver) keep their values. A handle whose drawing vecFree released gets
// a new one.
DRW_VECTOR_API int32_t vecEmpty(VectorHandle* vector) {
    return guarded([&] {
        if (!isLiveHandle(vector)) return kInvalid;
        if (vector->drawing == nullptr) {
            vector->drawing = createDrawing();
        } else {
            emptyDrawing(vector->drawing);
        }
        return kOk;
    });
}

// Releases the drawing. The handle stays set up: it reads as an empty drawing, the next
// change gives it a new drawing, and a second vecFree does nothing. A handle that vecInit
// never set up (a zero-filled one, say) is left alone.
DRW_VECTOR_API int32_t vecFree(VectorHandle* vector) {
    if (vector == nullptr) return kInvalid;
    if (!isLiveHandle(vector)) return kOk;
    destroyDrawing(vector->drawing);
    vector->drawing = nullptr;
    return kOk;
}

// Mode 0 fits the drawing's aspect ratio into *width x *height: the side that limits keeps
// its length, the other is rounded to the nearest pixel and is never below 1. A drawing
// without objects, without extent, or flat in one direction keeps the request, and so does a
// request that is not positive in both directions.
DRW_VECTOR_API int32_t vecAdjustSize(VectorHandle* vector, int32_t mode, int32_t* width,
                                     int32_t* height) {
    if (!isLiveHandle(vector) || width == nullptr || height == nullptr) return kInvalid;
    if (mode != 0) return kInvalid;
    Extents e;
    if (!drawingExtents(vector, e)) return kOk;
    double drawingWidth = e.maxX - e.minX;
    double drawingHeight = e.maxY - e.minY;
    if (!(drawingWidth > 0) || !(drawingHeight > 0) || !std::isfinite(drawingWidth) ||
        !std::isfinite(drawingHeight))
        return kOk;
    int32_t w = *width;
    int32_t h = *height;
    if (w <= 0 || h <= 0) return kOk;
    // Compare w / h with the drawing's ratio without dividing by a small number.
    if (static_cast<double>(w) * drawingHeight <= static_cast<double>(h) * drawingWidth) {
        *height = fittedLength(drawingHeight / drawingWidth, w, h);
    } else {
        *width = fittedLength(drawingWidth / drawingHeight, h, w);
    }
    return kOk;
}

// The three resets put the view in fit mode; their arguments carry nothing.
DRW_VECTOR_API int32_t vecResetViewA(VectorHandle* vector, int32_t, int32_t) {
    return setFitMode(vector);
}

DRW_VECTOR_API int32_t vecResetViewB(VectorHandle* vector, int32_t) {
    return setFitMode(vector);
}

DRW_VECTOR_API int32_t vecResetViewC(VectorHandle* vector, int32_t) {
    return setFitMode(vector);
}

DRW_VECTOR_API int32_t vecSetPan(VectorHandle* vector, const VecPan* pan) {
    if (pan == nullptr) return kInvalid;
    return guarded([&] {
        VecDrawing* d = drawingForChange(vector);
        if (d == nullptr) return kInvalid;
        d->view.panX = pan->x;
        d->view.panY = pan->y;
        return kOk;
    });
}

} // extern "C"
