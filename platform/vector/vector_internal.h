// What the vector kernel's painter needs of its drawing model, beyond the public operations.
#pragma once

#include <memory>

#include "geometry.h"
#include "vector_kernel.h"

namespace vec {

struct Extents {
    double minX, minY, maxX, maxY;
};

// The view of a drawing: fit mode (set by vecResetViewA/B/C) fits the drawing's extents into
// the viewport at painting time; pan is the vecSetPan offset in device pixels.
struct ViewState {
    int fitMode;
    int32_t panX;
    int32_t panY;
};

// Bounding box of every object of the drawing in vector coordinates (pens not included);
// false for a drawing without objects or without extent.
bool drawingExtents(const VectorHandle* vector, Extents& extents);
bool viewState(const VectorHandle* vector, ViewState& view);
// drawingExtents, or for a drawing without extent the box of its objects' finite bounds;
// false when there are none.
bool findExtents(VectorHandle* vector, Extents& extents);
// Makes the text measure of one thread of a walk over the drawing; each thread has its own.
using MeasureMaker = std::unique_ptr<geo::TextMeasure> (*)();
// Fit mode's view of the drawing in width x height pixels: every object's extent as the model
// has it, whether it draws or not, and every object's ink (geo::InkExtents, texts measured
// with what `makeMeasure` makes, or estimated without one) centred, keeping the aspect ratio,
// with the fit's margin on each side. False for a drawing with nothing to fit, which keeps one
// unit a pixel. The ink is walked on the calling thread's walk threads (vecSetWalkThreads);
// without room to walk it all, the extents are fitted.
bool fitDrawing(VectorHandle* vector, double width, double height, MeasureMaker makeMeasure,
                geo::Fit& fit);

} // namespace vec
