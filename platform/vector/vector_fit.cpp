// The view's extents: the drawing's as the model has them or, for a drawing whose model
// reports none, the objects' bounds.
#include <cmath>
#include <initializer_list>

#include "vector_internal.h"

namespace vec {

namespace {

// Extents from the objects' bounds, for a drawing whose model reports none (a single point,
// or objects on one line) but that still has objects to show.
struct BoundsScan {
    Extents extents{};
    bool any = false;
};

int32_t onBoundsObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    BoundsScan& scan = *static_cast<BoundsScan*>(userData);
    VecPoint a{};
    VecPoint b{};
    if (vecGetObjectBounds(vector, object, &a, &b, 1) != 1) return 1;
    for (const VecPoint* p : {&a, &b}) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y)) return 1;
    }
    const Extents e{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                    std::fmax(a.y, b.y)};
    if (!scan.any) {
        scan.extents = e;
        scan.any = true;
    } else {
        scan.extents.minX = std::fmin(scan.extents.minX, e.minX);
        scan.extents.minY = std::fmin(scan.extents.minY, e.minY);
        scan.extents.maxX = std::fmax(scan.extents.maxX, e.maxX);
        scan.extents.maxY = std::fmax(scan.extents.maxY, e.maxY);
    }
    return 1;
}

// The scan is a fallback for the view only: a layer it cannot go through adds no extents.
int32_t onBoundsLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onBoundsObject, userData, 0);
    return 1;
}

} // namespace

bool findExtents(VectorHandle* vector, Extents& extents) {
    if (drawingExtents(vector, extents)) return true;
    BoundsScan scan;
    (void)vecEnumLayers(vector, onBoundsLayer, &scan); // what was found is all there is
    extents = scan.extents;
    return scan.any;
}

} // namespace vec
