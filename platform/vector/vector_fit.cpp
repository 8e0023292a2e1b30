// The view of fit mode: the drawing's extents as the model has them (or, for a drawing whose
// model reports none, the objects' bounds) and its ink, fitted into the viewport.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "vector_internal.h"
#include "vector_lend.h"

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

// The drawing's ink, object by object, lent through the public operations.
struct InkScan {
    geo::InkExtents ink;
    double scale = 1;
    geo::TextMeasure* measure = nullptr;
    VecAnyObject buffer;
};

int32_t onInkObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    InkScan& scan = *static_cast<InkScan*>(userData);
    const uint32_t kind = object->kind;
    const uint32_t size = vecDescriptionSize(kind);
    if (size == 0) return 1;
    std::memset(&scan.buffer, 0, sizeof scan.buffer);
    scan.buffer.header.size = size;
    scan.buffer.header.objectKind = kind;
    // Lent, not copied: a picture's pixels stay where they are.
    if (vecLendObject(vector, object, kind, &scan.buffer.header) != 1) return 1;
    scan.ink.add(kind, scan.buffer, scan.scale, scan.measure);
    return 1;
}

// The scan is for the view only: a layer it cannot go through adds no ink.
int32_t onInkLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onInkObject, userData, 0);
    return 1;
}

} // namespace

bool fitDrawing(VectorHandle* vector, double width, double height, geo::TextMeasure* measure,
                geo::Fit& fit) {
    Extents e{};
    geo::Box box;
    if (findExtents(vector, e)) {
        box.add(e.minX, e.minY);
        box.add(e.maxX, e.maxY);
    }
    try {
        InkScan scan;
        // The outlines' fit is the largest the ink's can be: curves made at its scale are
        // within a tenth of a pixel at the ink's.
        scan.scale = geo::fitBox(box, width, height).scale;
        scan.measure = measure;
        scan.ink.add(box);
        (void)vecEnumLayers(vector, onInkLayer, &scan);
        if (scan.ink.empty()) return false;
        fit = scan.ink.fit(width, height);
        return true;
    } catch (const std::bad_alloc&) {
        // No room to look at the ink: the extents, as the model has them.
        if (!box.any) return false;
        fit = geo::fitBox(box, width, height);
        return true;
    }
}

bool findExtents(VectorHandle* vector, Extents& extents) {
    if (drawingExtents(vector, extents)) return true;
    BoundsScan scan;
    (void)vecEnumLayers(vector, onBoundsLayer, &scan); // what was found is all there is
    extents = scan.extents;
    return scan.any;
}

} // namespace vec
