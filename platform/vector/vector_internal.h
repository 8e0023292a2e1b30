// What the vector kernel's painter needs of its drawing model, beyond the public operations.
#pragma once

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
// Fit mode's view of the drawing in width x height pixels: every object's extent as the model
// has it, whether it draws or not, and every object's ink (geo::InkExtents, texts measured with
// `measure`, or estimated without one) centred, keeping the aspect ratio, with the fit's margin
// on each side. False for a drawing with nothing to fit, which keeps one unit a pixel.
bool fitDrawing(VectorHandle* vector, double width, double height, geo::TextMeasure* measure,
                geo::Fit& fit);

} // namespace vec
