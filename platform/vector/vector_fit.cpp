// The view of fit mode: the drawing's extents as the model has them (or, for a drawing whose
// model reports none, the objects' bounds) and its ink, fitted into the viewport.
#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>

#include "vector_internal.h"
#include "vector_store.h"
#include "vector_walk.h"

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

// Adds every object's ink to `ink`, chunk by chunk on the calling thread's walk threads, each
// with a measure of its own, the chunks' ink merged in chunk order (vector_walk.h). False when
// a thread ran out of memory: the ink is then incomplete.
bool addObjectInk(VectorHandle* vector, double scale, MeasureMaker makeMeasure,
                  geo::InkExtents& ink) {
    if (!isLiveHandle(vector) || vector->drawing == nullptr) return true;
    const VecDrawing* d = vector->drawing;
    const ObjectChunks chunks(d);
    const size_t count = chunks.count();
    Vector<geo::InkExtents> parts(count);
    const bool done = walkChunks(count, walkWorkers(count), [&] {
        std::unique_ptr<geo::TextMeasure> measure;
        if (makeMeasure != nullptr) measure = makeMeasure();
        return [&, cursor = chunks.cursor(), measure = std::move(measure)](size_t chunk) mutable {
            geo::InkExtents part;
            AnyDescription lent;
            // Lent, not copied: a picture's pixels stay where they are.
            cursor.visit(chunk, [&](const ObjectSlot& slot) {
                if (descriptionSize(slot.kind) == 0) return;
                expandRecord(d, slot, lent);
                part.add(slot.kind, lent, scale, measure.get());
            });
            parts[chunk].merge(part);
        };
    });
    if (!done) return false;
    for (const geo::InkExtents& part : parts)
        ink.merge(part);
    return true;
}

} // namespace

bool fitDrawing(VectorHandle* vector, double width, double height, MeasureMaker makeMeasure,
                geo::Fit& fit) {
    Extents e{};
    geo::Box box;
    if (findExtents(vector, e)) {
        box.add(e.minX, e.minY);
        box.add(e.maxX, e.maxY);
    }
    try {
        geo::InkExtents ink;
        ink.add(box);
        // The outlines' fit is the largest the ink's can be: curves made at its scale are
        // within a tenth of a pixel at the ink's.
        const double scale = geo::fitBox(box, width, height).scale;
        // Part of the ink would be another view: the extents' fit below, as for no room at all.
        if (!addObjectInk(vector, scale, makeMeasure, ink)) throw std::bad_alloc();
        if (ink.empty()) return false;
        fit = ink.fit(width, height);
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
