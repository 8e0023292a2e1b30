// Objects of a layer: descriptions stored as compact records (everything they point to copied
// in), expanded to copies owned by the caller until vecFreeObject, and enumerated in
// insertion order.

#include <cstring>

#include "vector_lend.h"
#include "vector_store.h"

using namespace vec;

namespace {

constexpr uint32_t kInitialisedMark = 0x4A424F56u; // "VOBJ"

} // namespace

extern "C" {

// The kernel's part of the header, bytes 8 to 31: a mark and zeros. Nothing past byte 31 is
// written, since the description may be of any kind and size.
DRW_VECTOR_API int32_t vecInitObject(VecObjectHeader* description) {
    if (description == nullptr) return kInvalid;
    std::memset(description->kernel, 0, sizeof description->kernel);
    std::memcpy(description->kernel, &kInitialisedMark, sizeof kInitialisedMark);
    return kOk;
}

// Refused with -9, changing nothing: an unknown kind, a size other than sizeof the kind's
// description, a header kind other than `kind`, a negative point count, a null point array
// (or null point types of a path) with points to copy, a raster description whose bitmap is
// not a 168-byte record. A null text is stored as the empty text. The handle slot may be
// null.
DRW_VECTOR_API int32_t vecAddObject(VectorHandle* vector, const LayerHandle* layer, uint32_t kind,
                                    const VecObjectHeader* description, ObjectHandle* object) {
    if (!isLiveHandle(vector)) return kInvalid;
    int32_t status = checkDescription(kind, description);
    if (status != kOk) return status;
    VecDrawing* d = vector->drawing;
    Layer* target = findLayer(d, layer);
    if (target == nullptr) return kInvalid;
    if (target->objects.size() >= UINT32_MAX) return kOutOfMemory;
    return guarded([&] {
        AnyDescription copy;
        std::memcpy(&copy, description, descriptionSize(kind));
        // A raster's bitmap is copied first, and the record takes the copy over; everything
        // else the description points to is copied into the record itself.
        if (kind == VEC_RASTER) {
            int32_t copied = copyParts(&copy.header, kind);
            if (copied != kOk) return copied;
        }
        PartsGuard guard(&copy.header, kind == VEC_RASTER ? kind : 0);
        reserveOneMore(target->objects);
        unsigned char* record = storeRecord(d, kind, &copy.header);
        guard.dismiss();
        ObjectSlot slot{kind, nextSerial(d), record};
        target->objects.push_back(slot);
        if (object != nullptr) {
            object->index = static_cast<uint32_t>(target->objects.size() - 1);
            object->kind = kind;
            object->layer = layer->index;
            object->serial = slot.serial;
        }
        return kOk;
    });
}

// The caller's buffer must be set up for the object's kind: `kind` is the object's kind and
// description->size is sizeof that kind's description; otherwise -9 and nothing is written.
DRW_VECTOR_API int32_t vecGetObject(VectorHandle* vector, const ObjectHandle* object, uint32_t kind,
                                    VecObjectHeader* description) {
    if (!isLiveHandle(vector) || description == nullptr) return kInvalid;
    ObjectSlot* slot = findObject(vector->drawing, object);
    if (slot == nullptr || slot->kind != kind || description->size != descriptionSize(kind))
        return kInvalid;
    return guarded([&] {
        AnyDescription copy;
        int32_t copied = copyRecordOut(vector->drawing, *slot, copy);
        if (copied != kOk) return copied;
        std::memcpy(description, &copy, descriptionSize(kind));
        return kOk;
    });
}

// vecGetObject without the copies (vector_lend.h): the record expanded where the thread keeps
// its expansions.
DRW_VECTOR_API int32_t vecLendObject(VectorHandle* vector, const ObjectHandle* object,
                                     uint32_t kind, VecObjectHeader* description) {
    if (!isLiveHandle(vector) || description == nullptr) return kInvalid;
    ObjectSlot* slot = findObject(vector->drawing, object);
    if (slot == nullptr || slot->kind != kind || description->size != descriptionSize(kind))
        return kInvalid;
    return guarded([&] {
        AnyDescription lent;
        expandRecord(vector->drawing, *slot, lent);
        std::memcpy(description, &lent, descriptionSize(kind));
        return kOk;
    });
}

// Releases what a description from vecGetObject owns and clears those pointers, so that a
// second call does nothing.
DRW_VECTOR_API int32_t vecFreeObject(uint32_t kind, VecObjectHeader* description) {
    if (description == nullptr || descriptionSize(kind) == 0 ||
        description->size != descriptionSize(kind) || description->objectKind != kind)
        return kInvalid;
    releaseParts(description, kind);
    return kOk;
}

// Objects in insertion order; the same stopping rule as vecEnumLayers. `flags` carries
// nothing.
DRW_VECTOR_API int32_t vecEnumObjects(VectorHandle* vector, const LayerHandle* layer,
                                      VecObjectCallback callback, void* userData, int32_t) {
    if (!isLiveHandle(vector) || callback == nullptr || layer == nullptr) return kInvalid;
    LayerHandle target = *layer;
    if (findLayer(vector->drawing, &target) == nullptr) return kInvalid;
    for (size_t i = 0;; ++i) {
        Layer* current = findLayer(vector->drawing, &target);
        if (current == nullptr || i >= current->objects.size()) return kOk;
        const ObjectSlot& slot = current->objects[i];
        ObjectHandle handle{static_cast<uint32_t>(i), slot.kind, target.index, slot.serial};
        int32_t result = callback(vector, &handle, userData);
        if (result != kOk) return result;
    }
}

} // extern "C"
