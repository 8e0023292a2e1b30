// The pieces of rendering that live in files of their own: the layer choice
// (render_layers.cpp) and the painting in bands (render_bands.cpp).
#pragma once

#include <cairo.h>

#include "document.h"
#include "raster_kernel.h"
#include "render_options.h"
#include "vector_fit.h"

namespace drwlib {

// A drawing holding copies of the chosen layers, for a render that paints only those; it is
// painted in the whole drawing's view (paintInto), so that layers painted apart line up.
class LayerSubset {
  public:
    LayerSubset() = default;
    LayerSubset(const LayerSubset&) = delete;
    LayerSubset& operator=(const LayerSubset&) = delete;
    ~LayerSubset();

    // DRW_OK, or the failure set on the document.
    drw_status build(drw_document* document, const char* const* names);

    VectorHandle* get() { return &vector_; }

  private:
    static bool describe(VectorHandle* vector, int32_t index, LayerHandle& layer,
                         LayerDescription& description);

    struct Copy {
        VectorHandle* target;
        LayerHandle layer;
        int32_t status;
    };

    static int32_t copyObject(VectorHandle* source, ObjectHandle* object, void* userData);
    int32_t copyLayer(VectorHandle* source, int32_t index);

    VectorHandle vector_{};
    bool ready_ = false;
};

// Paints the whole view (`view`, vecSetPaintFit's) into `image` in `count` horizontal bands,
// one thread each (see render_bands.cpp); the vector kernel's status.
int32_t paintBands(drw_document* document, cairo_surface_t* image, VectorHandle* vector,
                   const VecFit& view, int32_t count);

// The number of bands for an image of the options' size on `threads` threads (0: one for
// each processor, for a drawing of enough objects).
int32_t bandCount(drw_document* document, VectorHandle* vector, const drw_render_options& options,
                  int32_t threads);

} // namespace drwlib
