// The render options' size as every output resolves it; render.h has the painting.
#pragma once

#include "document.h"

namespace drwlib {

// The options' size with a size of 0 (either side) made the image size drw_image_size gives
// for it; DRW_ERR_ARGUMENT set on the document for a negative side.
drw_status resolveSize(drw_document* document, drw_render_options& options);

} // namespace drwlib
