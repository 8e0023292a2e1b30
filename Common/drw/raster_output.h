// Raster output: paints a loaded drawing into a 24-bit bitmap of the requested size and hands
// it to the host's row callback one row at a time.
#pragma once

#include <stdint.h>

#include "filter_api.h"
#include "import/load_state.h"

namespace drw {

// Takes over a context whose drawing has been loaded into its own vector: paints it, releases
// the context (the drawing is gone before the first row is delivered), delivers the rows and
// returns the request's status.
int32_t renderDrawing(LoadContext& context, const LoadRequest& request);

// Hands the bitmap's rows to `callback`, from its last row index to its first, each announced
// with its delivery number; stops at the first callback result other than 1 and returns it.
int32_t deliverRows(BitmapHandle* bitmap, uint32_t callbackValue, BitmapHandle* hostBitmap,
                    FltRowCallback callback, uintptr_t userData);

} // namespace drw
