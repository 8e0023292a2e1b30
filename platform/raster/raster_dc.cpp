// Drawing contexts: a cairo context on a 24-bit bitmap, or on a caller's cairo surface.
//
// A bitmap context paints into a cairo RGB24 image surface of the bitmap's size. The surface
// takes the bitmap's pixels when painting starts (the first krnDCCairo), so painting goes over
// whatever the bitmap holds at that moment, also when the caller filled the bitmap after
// creating the context; krnDeleteBitmapDC copies the surface back into the bitmap's rows. A
// context that was never painted through leaves the bitmap untouched.
//
// Surface row 0 is the top of the image. With KRN_ROWS_TOP_DOWN storage row 0 is the top
// too; any other rowOrder value is taken as KRN_ROWS_BOTTOM_UP, storage row 0 the bottom.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "raster_cairo.h"
#include "raster_kernel.h"

struct KrnDrawingContext {
    BitmapHandle* bitmap = nullptr;     // the bitmap painted on; null for surface contexts
    cairo_surface_t* surface = nullptr; // one reference held by the context
    cairo_t* cairo = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool loaded = false; // the bitmap's pixels are in the surface
};

namespace {

// True when the bitmap has 24-bit storage that covers width x height pixels.
bool hasPixelStorage(const BitmapHandle* bitmap) {
    if (bitmap->width <= 0 || bitmap->height <= 0) return false;
    if (bitmap->storage == 0 || bitmap->pixels == nullptr) return false;
    const uint64_t rowBytes = static_cast<uint64_t>(bitmap->width) * 3u;
    if (bitmap->bytesPerRow <= 0 || static_cast<uint64_t>(bitmap->bytesPerRow) < rowBytes) {
        return false;
    }
    const uint64_t total =
        static_cast<uint64_t>(bitmap->bytesPerRow) * static_cast<uint64_t>(bitmap->height);
    return total <= bitmap->sizeInBytes;
}

// The bitmap storage row that holds image row `row` (0 = top).
uint8_t* storageRow(const BitmapHandle* bitmap, int32_t row) {
    const int32_t index = bitmap->rowOrder == KRN_ROWS_TOP_DOWN ? row : bitmap->height - 1 - row;
    return bitmap->pixels + static_cast<size_t>(index) * static_cast<size_t>(bitmap->bytesPerRow);
}

// The bitmap still has the storage and geometry the context was made for (a caller may have
// freed or rebuilt it meanwhile).
bool bitmapMatches(const KrnDrawingContext* context) {
    const BitmapHandle* bitmap = context->bitmap;
    return bitmap != nullptr && bitmap->bitsPerPixel == 24 && hasPixelStorage(bitmap) &&
           bitmap->width == context->width && bitmap->height == context->height;
}

void loadPixels(KrnDrawingContext* context) {
    if (!bitmapMatches(context)) return;
    BitmapHandle* bitmap = context->bitmap;
    cairo_surface_t* surface = context->surface;
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < context->height; ++y) {
        const uint8_t* source = storageRow(bitmap, y);
        uint32_t* target = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < context->width; ++x) {
            const uint8_t* pixel = source + static_cast<size_t>(x) * 3u;
            target[x] = 0xFF000000u | (static_cast<uint32_t>(pixel[2]) << 16) |
                        (static_cast<uint32_t>(pixel[1]) << 8) | pixel[0];
        }
    }
    cairo_surface_mark_dirty(surface);
}

void storePixels(KrnDrawingContext* context) {
    if (!bitmapMatches(context)) return;
    BitmapHandle* bitmap = context->bitmap;
    cairo_surface_t* surface = context->surface;
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < context->height; ++y) {
        const uint32_t* source =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        uint8_t* target = storageRow(bitmap, y);
        for (int32_t x = 0; x < context->width; ++x) {
            uint8_t* pixel = target + static_cast<size_t>(x) * 3u;
            pixel[0] = static_cast<uint8_t>(source[x]);
            pixel[1] = static_cast<uint8_t>(source[x] >> 8);
            pixel[2] = static_cast<uint8_t>(source[x] >> 16);
        }
    }
}

// Wraps a surface (whose reference the context takes over) into a context; null and the
// surface released when cairo fails.
KrnDC makeContext(cairo_surface_t* surface, BitmapHandle* bitmap, int32_t width, int32_t height) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cairo = cairo_create(surface);
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    KrnDrawingContext* context = new (std::nothrow) KrnDrawingContext;
    if (context == nullptr) {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    context->bitmap = bitmap;
    context->surface = surface;
    context->cairo = cairo;
    context->width = width;
    context->height = height;
    return context;
}

} // namespace

extern "C" {

// A bitmap without pixels (an empty geometry, or no storage yet) gets a context on an empty
// surface: everything painted through it is dropped.
DRW_KERNEL_API KrnDC krnCreateBitmapDC(BitmapHandle* bitmap) {
    if (bitmap == nullptr || bitmap->bitsPerPixel != 24) return nullptr;
    if (!hasPixelStorage(bitmap)) {
        if (bitmap->width > 0 && bitmap->height > 0 && bitmap->storage != 0) {
            return nullptr; // storage that does not cover the geometry
        }
        return makeContext(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 0, 0), nullptr, 0, 0);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap->width, bitmap->height);
    return makeContext(surface, bitmap, bitmap->width, bitmap->height);
}

DRW_KERNEL_API KrnDC krnCreateSurfaceDC(cairo_surface_t* surface, int32_t width, int32_t height) {
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    if (width < 0 || height < 0) return nullptr;
    KrnDC context = makeContext(cairo_surface_reference(surface), nullptr, width, height);
    if (context != nullptr) context->loaded = true; // nothing to take over
    return context;
}

DRW_KERNEL_API void krnDeleteBitmapDC(KrnDC context) {
    if (context == nullptr) return;
    if (context->bitmap != nullptr && context->loaded) storePixels(context);
    cairo_surface_flush(context->surface);
    cairo_destroy(context->cairo);
    cairo_surface_destroy(context->surface);
    delete context;
}

DRW_KERNEL_API cairo_t* krnDCCairo(KrnDC context) {
    if (context == nullptr) return nullptr;
    if (!context->loaded) {
        if (context->bitmap != nullptr) loadPixels(context);
        context->loaded = true;
    }
    return context->cairo;
}

DRW_KERNEL_API int32_t krnDCWidth(KrnDC context) {
    return context == nullptr ? 0 : context->width;
}

DRW_KERNEL_API int32_t krnDCHeight(KrnDC context) {
    return context == nullptr ? 0 : context->height;
}

} // extern "C"
