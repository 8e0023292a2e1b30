// The render options' defaults and size, which every output shares, painted or not.
#include <cstring>

#include "render_options.h"

namespace drwlib {

drw_status resolveSize(drw_document* document, drw_render_options& options) {
    if (options.width < 0 || options.height < 0)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no image of " + std::to_string(options.width) + " x " +
                        std::to_string(options.height) + " pixels");
    if (options.width > 0 && options.height > 0) return DRW_OK;
    return imageSizeFor(document, options.width, options.height, false, options.width,
                        options.height);
}

} // namespace drwlib

extern "C" {

DRW_API void drw_render_options_init(drw_render_options* options) {
    if (options == nullptr) return;
    std::memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->background = 0xFFFFFF;
}

} // extern "C"
