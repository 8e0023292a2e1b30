// Painting a document's drawing: the view set up as the filter's raster output sets it up,
// the background, the layer choice and the limits on what a render may cost.
#pragma once

#include <cairo.h>

#include "document.h"
#include "processors.h"
#include "raster_kernel.h"
#include "render_options.h"

namespace drwlib {

// Paints the drawing (or the options' layers) into the context, fitted to options.width x
// options.height: white unless the options ask for another background or none. When the
// context paints into `image`, an image surface of that size, a large image is painted in
// horizontal bands on up to `threads` threads (0: one for each processor), with the pixels
// one thread paints.
drw_status paintInto(drw_document* document, KrnDC context, const drw_render_options& options,
                     cairo_surface_t* image = nullptr, int32_t threads = 1);

// A cairo image surface of options.width x options.height with the drawing painted into it:
// RGB24 for an opaque background, ARGB32 for a transparent one, in *out (which the caller
// destroys); or the failure set on the document. Painted in bands on options.threads threads
// as paintInto paints them.
drw_status renderSurface(drw_document* document, const drw_render_options& options,
                         cairo_surface_t** out);

} // namespace drwlib
