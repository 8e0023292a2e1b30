// The render options' defaults and size, which every output shares, painted or not.
#include <algorithm>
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

DRW_API void drw_render_options_init_size(drw_render_options* options, size_t size) {
    if (options == nullptr || size < sizeof options->size) return;
    // The caller's struct holds `size` bytes: every byte of it is set, none after it.
    drw_render_options defaults{};
    defaults.size = size;
    defaults.background = 0xFFFFFF;
    std::memset(static_cast<void*>(options), 0, size);
    std::memcpy(static_cast<void*>(options), &defaults, std::min(size, sizeof defaults));
}

DRW_API void(drw_render_options_init)(drw_render_options* options) {
    drw_render_options_init_size(options, sizeof *options);
}

} // extern "C"
