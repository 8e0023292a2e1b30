// Rendering: the drawing painted by the vector kernel through a raster-kernel drawing context,
// with the view fitted to the image exactly as the filter's raster output fits it, so that an
// image rendered here is pixel for pixel what a raster load of the same size delivers.
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "image_memory.h"
#include "raster_cairo.h"
#include "render_parts.h"
#include "vector_progress.h"

namespace drwlib {

namespace {

// Cairo's image surfaces end at DRW_MAX_IMAGE_SIDE, the most DRW_LIMIT_IMAGE_SIDE can be.
static_assert(DRW_MAX_IMAGE_SIDE <= 32767);
constexpr uint32_t kWhite = 0xFFFFFF;

// The render's progress callback, which the document holds while it paints, called by the
// vector kernel between objects.
int32_t reportProgress(void* userData, uint64_t done, uint64_t total) {
    const auto& document = *static_cast<const drw_document*>(userData);
    return document.progress(document.progressData, static_cast<size_t>(done),
                             static_cast<size_t>(total)) != 0
               ? 1
               : 0;
}

// The one call that paints: the place where painting is watched (the document holds the
// render's progress callback meanwhile; the vector kernel's hook, the thread's, is set for
// this call only) and where the limits that apply while painting are handed to the kernel.
// Into an image (`image`, the context's surface) of enough pixels it paints in bands.
int32_t paint(drw_document* document, KrnDC context, VectorHandle* vector, const VecFit& view,
              cairo_surface_t* image, int32_t bands) {
    if (image != nullptr && bands > 1) return paintBands(document, image, vector, view, bands);
    if (document->progress != nullptr) vecSetPaintProgress(reportProgress, document);
    vecSetPaintFit(&view);
    const int32_t status = vecPaint(context, vector, 1);
    vecSetPaintFit(nullptr);
    vecSetPaintProgress(nullptr, nullptr);
    return status;
}

const cairo_user_data_key_t kImageMemory{};

struct ImageMemory {
    uint8_t* data;
    size_t bytes;
};

void releaseImage(void* block) {
    auto* memory = static_cast<ImageMemory*>(block);
    releaseImageMemory(memory->data, memory->bytes);
    delete memory;
}

// An image surface over image memory (image_memory.h), which it gives back when destroyed;
// where that cannot be had, one of cairo's own.
cairo_surface_t* newImageSurface(cairo_format_t format, int32_t width, int32_t height) {
    const int stride = cairo_format_stride_for_width(format, width);
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // A small image costs few page faults however it is held.
    auto* memory = stride > 0 && height > 0 && bytes >= kImageMemoryFrom
                       ? new (std::nothrow) ImageMemory{nullptr, bytes}
                       : nullptr;
    if (memory != nullptr) memory->data = allocateImageMemory(bytes);
    if (memory == nullptr || memory->data == nullptr) {
        delete memory;
        return cairo_image_surface_create(format, width, height);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(memory->data, format, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kImageMemory, memory, releaseImage) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        releaseImage(memory);
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

void fillBackground(KrnDC context, const drw_render_options& options) {
    cairo_t* cairo = krnDCCairo(context);
    if (cairo == nullptr) return;
    cairo_save(cairo);
    cairo_rectangle(cairo, 0, 0, options.width, options.height);
    cairo_set_source_rgb(cairo, ((options.background >> 16) & 0xFF) / 255.0,
                         ((options.background >> 8) & 0xFF) / 255.0,
                         (options.background & 0xFF) / 255.0);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

} // namespace

drw_status paintInto(drw_document* document, KrnDC context, const drw_render_options& options,
                     cairo_surface_t* image, int32_t threads) {
    const WalkThreads walks(options.threads);
    LayerSubset subset;
    VectorHandle* vector = &document->vector;
    if (options.layers != nullptr) {
        if (const drw_status status = subset.build(document, options.layers); status != DRW_OK)
            return status;
        vector = subset.get();
    }
    // As the raster output does: the view fitted to the whole image, no pan; the whole
    // drawing's view (fit mode's, found once) for a choice of layers too.
    VecFit view{};
    int32_t status = vecFitView(&document->vector, options.width, options.height, &view);
    if (status != 1) return failKernel(document, status, document->name + ": cannot set the view");
    status = vecResetViewC(vector, 0);
    SetRect(&vector->viewport, 0, 0, options.width, options.height);
    const VecPan pan{0, 0};
    if (status == 1) status = vecSetPan(vector, &pan);
    if (status != 1) return failKernel(document, status, document->name + ": cannot set the view");

    // White is the painter's own fill; any other background is filled here and painted over.
    const bool white = !options.transparent && (options.background & 0xFFFFFF) == kWhite;
    if (!options.transparent && !white) fillBackground(context, options);
    vector->paintOver = white ? 0 : 1;
    document->progress = options.progress;
    document->progressData = options.progress_data;
    status = paint(document, context, vector, view, image,
                   image != nullptr ? bandCount(document, vector, options, threads) : 1);
    document->progress = nullptr;
    document->progressData = nullptr;
    vector->paintOver = 0;
    if (status == VEC_ERR_CANCELLED)
        return fail(document, DRW_ERR_CANCELLED, document->name + ": painting stopped");
    if (status != 1)
        return fail(document, status == -1 ? DRW_ERR_MEMORY : DRW_ERR_PAINT,
                    document->name + ": cannot paint: " + kernelText(status));
    return DRW_OK;
}

drw_status renderSurface(drw_document* document, const drw_render_options& options,
                         cairo_surface_t** out) {
    *out = nullptr;
    if (const drw_status status = checkImageSize(document, options.width, options.height);
        status != DRW_OK)
        return status;
    if (options.threads < 0)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no painting on " + std::to_string(options.threads) + " threads");
    cairo_surface_t* surface =
        newImageSurface(options.transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                        options.width, options.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY,
                    document->name + ": no room for an image of " + std::to_string(options.width) +
                        " x " + std::to_string(options.height) + " pixels");
    }
    KrnDC context = krnCreateSurfaceDC(surface, options.width, options.height);
    if (context == nullptr) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY, document->name + ": no drawing context on the image");
    }
    const drw_status status = paintInto(document, context, options, surface, options.threads);
    krnDeleteBitmapDC(context);
    if (status != DRW_OK) {
        cairo_surface_destroy(surface);
        return status;
    }
    cairo_surface_flush(surface);
    *out = surface;
    return DRW_OK;
}

} // namespace drwlib

using namespace drwlib;

namespace {

// One row of a cairo image surface (native-endian 0xAARRGGBB words, premultiplied) in the
// caller's format.
void convertRow(const uint32_t* source, int32_t width, bool opaque, drw_pixel_format format,
                uint8_t* target) {
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = source[x];
        uint32_t a = opaque ? 255 : p >> 24;
        uint32_t r = (p >> 16) & 0xFF;
        uint32_t g = (p >> 8) & 0xFF;
        uint32_t b = p & 0xFF;
        if (format != DRW_PIXEL_RGBA_PREMULTIPLIED && a != 255) {
            if (a == 0) {
                r = g = b = 0;
            } else {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
        }
        if (format == DRW_PIXEL_RGB) {
            target[0] = static_cast<uint8_t>(r);
            target[1] = static_cast<uint8_t>(g);
            target[2] = static_cast<uint8_t>(b);
            target += 3;
        } else {
            target[0] = static_cast<uint8_t>(r);
            target[1] = static_cast<uint8_t>(g);
            target[2] = static_cast<uint8_t>(b);
            target[3] = static_cast<uint8_t>(a);
            target += 4;
        }
    }
}

} // namespace

extern "C" {

DRW_API drw_status drw_render(drw_document* document, const drw_render_options* given,
                              drw_pixel_format format, uint8_t* pixels, size_t stride) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (given == nullptr || pixels == nullptr)
            return fail(document, DRW_ERR_ARGUMENT, "no options or no pixel buffer");
        drw_render_options read;
        if (const drw_status status =
                readOptions(document, given, drw_render_options_init, read, "render");
            status != DRW_OK)
            return status;
        const drw_render_options* options = &read;
        // The caller's buffer has a size of the caller's: a default cannot be chosen for it.
        if (options->width <= 0 || options->height <= 0)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no image of " + std::to_string(options->width) + " x " +
                            std::to_string(options->height) +
                            " pixels: give the size of the pixel buffer (drw_image_size gives "
                            "the default size)");
        const int which = rawValue(format);
        if (which != DRW_PIXEL_RGBA_PREMULTIPLIED && which != DRW_PIXEL_RGBA &&
            which != DRW_PIXEL_RGB)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no pixel format numbered " + std::to_string(which));
        const uint64_t bytesPerPixel = format == DRW_PIXEL_RGB ? 3 : 4;
        if (options->width > 0 && stride < static_cast<uint64_t>(options->width) * bytesPerPixel)
            return fail(document, DRW_ERR_ARGUMENT,
                        "a stride of " + std::to_string(stride) + " bytes is short of " +
                            std::to_string(options->width) + " pixels");
        cairo_surface_t* surface = nullptr;
        if (const drw_status status = renderSurface(document, *options, &surface); status != DRW_OK)
            return status;
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int sourceStride = cairo_image_surface_get_stride(surface);
        for (int32_t y = 0; y < options->height; ++y)
            convertRow(
                reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * sourceStride),
                options->width, !options->transparent, format,
                pixels + static_cast<size_t>(y) * stride);
        cairo_surface_destroy(surface);
        return succeed(document);
    });
}

DRW_API drw_status drw_render_cairo(drw_document* document, struct _cairo* cairo,
                                    const drw_render_options* given) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (given == nullptr || cairo == nullptr)
            return fail(document, DRW_ERR_ARGUMENT, "no options or no cairo context");
        drw_render_options read;
        if (const drw_status status =
                readOptions(document, given, drw_render_options_init, read, "render");
            status != DRW_OK)
            return status;
        const WalkThreads walks(read.threads);
        if (const drw_status status = resolveSize(document, read); status != DRW_OK) return status;
        const drw_render_options* options = &read;
        if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS)
            return fail(document, DRW_ERR_ARGUMENT,
                        std::string("the cairo context is in error: ") +
                            cairo_status_to_string(cairo_status(cairo)));
        // The painter paints through a context of its own on the caller's target, given the
        // caller's transformation and clip.
        cairo_surface_t* target = cairo_get_group_target(cairo);
        KrnDC context = krnCreateSurfaceDC(target, options->width, options->height);
        if (context == nullptr)
            return fail(document, DRW_ERR_MEMORY, "no drawing context on the cairo surface");
        cairo_t* own = krnDCCairo(context);
        cairo_matrix_t matrix;
        cairo_get_matrix(cairo, &matrix);
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cairo);
        cairo_set_matrix(own, &matrix);
        if (clip->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < clip->num_rectangles; ++i) {
                const cairo_rectangle_t& r = clip->rectangles[i];
                cairo_rectangle(own, r.x, r.y, r.width, r.height);
            }
            cairo_clip(own);
        }
        cairo_rectangle_list_destroy(clip);
        const drw_status status = paintInto(document, context, *options);
        krnDeleteBitmapDC(context);
        cairo_surface_mark_dirty(target);
        return status == DRW_OK ? succeed(document) : status;
    });
}

} // extern "C"
