// Layers of a drawing: added at the end, numbered 1, 2, 3 ... in the order they were added,
// their descriptions copied in and out whole. privateData is the caller's: stored, handed
// back, never followed.

#include <cstring>

#include "vector_store.h"

namespace vec {

namespace {

// A layer description as stored: the caller's bytes with its size, and a name that ends
// within its 64 units whatever the caller put there.
void storeDescription(LayerDescription& stored, const LayerDescription& given) {
    std::memcpy(&stored, &given, sizeof stored);
    stored.size = sizeof(LayerDescription);
    stored.name[63] = 0;
}

} // namespace

} // namespace vec

using namespace vec;

extern "C" {

// Queries of a handle whose drawing vecFree released answer as for an empty drawing.
DRW_VECTOR_API int32_t vecGetLayerCount(VectorHandle* vector) {
    if (!isLiveHandle(vector)) return kInvalid;
    if (vector->drawing == nullptr) return 0;
    return static_cast<int32_t>(vector->drawing->layers.size());
}

// An index outside the layers (negative ones included) gives -9 and leaves *layer as it was.
DRW_VECTOR_API int32_t vecGetLayerByIndex(VectorHandle* vector, int32_t index, LayerHandle* layer) {
    if (!isLiveHandle(vector) || layer == nullptr || index < 0) return kInvalid;
    VecDrawing* d = vector->drawing;
    if (d == nullptr || static_cast<size_t>(index) >= d->layers.size()) return kInvalid;
    layer->index = static_cast<uint32_t>(index);
    layer->number = d->layers[static_cast<size_t>(index)].number;
    return kOk;
}

// Only VEC_LAYER_LAST is known: the new layer becomes the last one. The handle slot may be
// null.
DRW_VECTOR_API int32_t vecAddLayer(VectorHandle* vector, const LayerDescription* description,
                                   LayerHandle* layer, int32_t where) {
    if (description == nullptr || description->size != sizeof(LayerDescription) ||
        where != VEC_LAYER_LAST)
        return kInvalid;
    return guarded([&] {
        VecDrawing* d = drawingForChange(vector);
        if (d == nullptr) return kInvalid;
        if (d->layers.size() >= UINT32_MAX || d->nextLayerNumber == UINT32_MAX) return kOutOfMemory;
        reserveOneMore(d->layers);
        Layer added;
        storeDescription(added.description, *description);
        added.number = d->nextLayerNumber;
        d->layers.push_back(std::move(added));
        d->nextLayerNumber += 1;
        if (layer != nullptr) {
            layer->index = static_cast<uint32_t>(d->layers.size() - 1);
            layer->number = d->layers.back().number;
        }
        return kOk;
    });
}

// Copies the whole 144-byte description out; the caller's size field need not be set.
DRW_VECTOR_API int32_t vecGetLayer(VectorHandle* vector, const LayerHandle* layer,
                                   LayerDescription* description) {
    if (!isLiveHandle(vector) || description == nullptr) return kInvalid;
    Layer* found = findLayer(vector->drawing, layer);
    if (found == nullptr) return kInvalid;
    std::memcpy(description, &found->description, sizeof *description);
    return kOk;
}

DRW_VECTOR_API int32_t vecSetLayer(VectorHandle* vector, const LayerHandle* layer,
                                   const LayerDescription* description) {
    if (!isLiveHandle(vector) || description == nullptr ||
        description->size != sizeof(LayerDescription))
        return kInvalid;
    Layer* found = findLayer(vector->drawing, layer);
    if (found == nullptr) return kInvalid;
    storeDescription(found->description, *description);
    return kOk;
}

// A layer description owns nothing of the kernel's, so there is nothing to release.
DRW_VECTOR_API int32_t vecFreeLayer(LayerDescription* description) {
    return description == nullptr ? kInvalid : kOk;
}

// The callback may change the drawing; layers are visited by index until the first result
// other than 1, or until no layer is left at the next index.
DRW_VECTOR_API int32_t vecEnumLayers(VectorHandle* vector, VecLayerCallback callback,
                                     void* userData) {
    if (!isLiveHandle(vector) || callback == nullptr) return kInvalid;
    for (size_t i = 0;; ++i) {
        VecDrawing* d = vector->drawing;
        if (d == nullptr || i >= d->layers.size()) return kOk;
        LayerHandle handle{static_cast<uint32_t>(i), d->layers[i].number};
        int32_t result = callback(vector, &handle, userData);
        if (result != kOk) return result;
    }
}

} // extern "C"
