// Rendering a choice of layers: a drawing of copies of those layers, painted in the whole
// drawing's view.
#include <cmath>
#include <cstring>
#include <vector>

#include "render_parts.h"

namespace drwlib {

// The kernel drawing is freed only if vecInit succeeded, so a build that fails later, on an
// unknown name or a failed copy, still releases the layers copied by then.
LayerSubset::~LayerSubset() {
    if (ready_) vecFree(&vector_);
}

// Works in two passes: the names first mark layers by index, then the marked layers are copied in
// index order. With layers A, B, C and the names C, A, C, the marks are true, false, true, and A
// then C are copied, once each. A name shared by several layers picks all of them, and one that
// matches none fails before anything is copied.
drw_status LayerSubset::build(drw_document* document, const char* const* names) {
    std::memset(&vector_, 0, sizeof vector_);
    int32_t status = vecInit(&vector_);
    if (status != 1) return failKernel(document, status, document->name + ": layer choice");
    ready_ = true;
    VectorHandle* source = &document->vector;
    const int32_t count = vecGetLayerCount(source);
    std::vector<bool> chosen(static_cast<size_t>(count > 0 ? count : 0), false);
    for (const char* const* name = names; *name != nullptr; ++name) {
        bool found = false;
        for (int32_t i = 0; i < count; ++i) {
            LayerHandle layer{};
            LayerDescription description;
            if (!describe(source, i, layer, description)) continue;
            if (utf8(description.name, 64) == *name) {
                chosen[static_cast<size_t>(i)] = true;
                found = true;
            }
            vecFreeLayer(&description);
        }
        if (!found)
            return fail(document, DRW_ERR_ARGUMENT,
                        document->name + ": no layer named \"" + *name + "\"");
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!chosen[static_cast<size_t>(i)]) continue;
        status = copyLayer(source, i);
        if (status != 1) return failKernel(document, status, document->name + ": layer choice");
    }
    vector_.drawingWord = source->drawingWord;
    return DRW_OK;
}

// Clears the description and sets its size before the kernel fills it. After true, the caller
// releases it with vecFreeLayer.
bool LayerSubset::describe(VectorHandle* vector, int32_t index, LayerHandle& layer,
                           LayerDescription& description) {
    std::memset(&description, 0, sizeof description);
    description.size = sizeof description;
    return vecGetLayerByIndex(vector, index, &layer) == 1 &&
           vecGetLayer(vector, &layer, &description) == 1;
}

int32_t LayerSubset::copyObject(VectorHandle* source, ObjectHandle* object, void* userData) {
    auto* copy = static_cast<Copy*>(userData);
    const uint32_t size = vecDescriptionSize(object->kind);
    // An object kind without a description size is left out, and the copy still counts as
    // successful.
    if (size == 0) return 1;
    VecAnyObject d;
    std::memset(&d, 0, sizeof d);
    d.header.size = size;
    d.header.objectKind = object->kind;
    int32_t status = vecGetObject(source, object, object->kind, &d.header);
    if (status != 1) {
        copy->status = status;
        return status;
    }
    ObjectHandle added{};
    status = vecAddObject(copy->target, &copy->layer, object->kind, &d.header, &added);
    // Released whether or not the add succeeded, since vecGetObject filled it.
    vecFreeObject(object->kind, &d.header);
    if (status != 1) copy->status = status;
    return status;
}

int32_t LayerSubset::copyLayer(VectorHandle* source, int32_t index) {
    LayerHandle layer{};
    LayerDescription description;
    if (!describe(source, index, layer, description)) return -9;
    Copy copy{&vector_, {}, 1};
    int32_t status = vecAddLayer(&vector_, &description, &copy.layer, VEC_LAYER_LAST);
    vecFreeLayer(&description);
    if (status != 1) return status;
    status = vecEnumObjects(source, &layer, copyObject, &copy, 0);
    // A failure recorded by copyObject takes precedence over the enumeration's own result.
    return copy.status != 1 ? copy.status : status;
}

} // namespace drwlib
