// Painted exports: PNG encoded with libpng row by row as the image is read out, and PDF (or SVG
// with text as paths) painted by the vector kernel onto cairo's PDF or SVG surface.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "export.h"
#include "raster_cairo.h"
#include "render.h"

namespace drwlib {

namespace {

constexpr double kPointsPerInch = 72;

// A pixel density from the options: theirs when it is a sensible number, else the default.
double densityOf(const drw_export_options& options) {
    return options.dpi > 0 && options.dpi < 1e6 ? options.dpi : DRW_DEFAULT_DPI;
}

// ---- PNG ----

// libpng reports errors by longjmp: every call into it is made from encodePng, which holds
// nothing that needs destroying while it runs.
struct PngJob {
    Sink* sink;
    cairo_surface_t* surface;
    int32_t width;
    int32_t height;
    bool alpha;
    double dpi;
    uint8_t* row; // width * 4 bytes
    char message[256];
};

void pngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (!job->sink->put(data, size)) png_error(png, "the output refused the bytes");
}

void pngFlush(png_structp) {}

// One surface row as PNG bytes: RGB, or RGBA with straight alpha.
void pngRow(const PngJob& job, int32_t y) {
    const uint8_t* data = cairo_image_surface_get_data(job.surface);
    const auto* source = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(y) * cairo_image_surface_get_stride(job.surface));
    uint8_t* out = job.row;
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t p = source[x];
        uint32_t r = (p >> 16) & 0xFF;
        uint32_t g = (p >> 8) & 0xFF;
        uint32_t b = p & 0xFF;
        if (job.alpha) {
            const uint32_t a = p >> 24;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
            *out++ = static_cast<uint8_t>(a);
        } else {
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
        }
    }
}

bool encodePng(PngJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        std::snprintf(job.message, sizeof job.message, "out of memory for the PNG writer");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
                 static_cast<png_uint_32>(job.height), 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto perMetre = static_cast<png_uint_32>(job.dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int32_t y = 0; y < job.height; ++y) {
        pngRow(job, y);
        png_write_row(png, job.row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

drw_status exportPng(drw_document* document, const Settings& options, Sink& sink) {
    cairo_surface_t* surface = nullptr;
    if (const drw_status status = renderSurface(document, options.render, &surface);
        status != DRW_OK)
        return status;
    std::vector<uint8_t> row(static_cast<size_t>(options.render.width) * 4);
    PngJob job{};
    job.sink = &sink;
    job.surface = surface;
    job.width = options.render.width;
    job.height = options.render.height;
    job.alpha = options.render.transparent != 0;
    job.dpi = densityOf(options);
    job.row = row.data();
    const bool written = encodePng(job);
    cairo_surface_destroy(surface);
    if (sink.failed) return writeFailed(document, "PNG");
    if (!written)
        return fail(document, DRW_ERR_IO,
                    document->name + ": cannot write the PNG: " + job.message);
    return succeed(document);
}

namespace {

// Points per pixel of a PDF page. With a scale (file units per inch on paper) a file unit is
// 72 / scale points, and a pixel of the fitted view 1 / (pixels per unit) file units; the view
// is fitted as the painter fits it (the extents with 2 % of the page free on each side). Else
// the options' density (DRW_DEFAULT_DPI unless they give one).
double pdfPointsPerPixel(drw_document* document, const Settings& options) {
    const drw_render_options& render = options.render;
    if (options.scale > 0 && std::isfinite(options.scale)) {
        drw_rect extents{};
        if (drw_get_extents(document, &extents) == DRW_OK) {
            const double spanX = extents.x1 - extents.x0;
            const double spanY = extents.y1 - extents.y0;
            const double fitX = spanX > 0 ? render.width * 0.96 / spanX : INFINITY;
            const double fitY = spanY > 0 ? render.height * 0.96 / spanY : INFINITY;
            const double pixelsPerUnit = std::fmin(fitX, fitY);
            const double points = kPointsPerInch / (options.scale * pixelsPerUnit);
            if (std::isfinite(points) && points > 0) return points;
        }
    }
    return kPointsPerInch / densityOf(options);
}

cairo_status_t toSink(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Sink*>(closure)->put(data, length) ? CAIRO_STATUS_SUCCESS
                                                          : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

drw_status exportVector(drw_document* document, drw_format format, const Settings& options,
                        Sink& sink) {
    const drw_render_options& render = options.render;
    if (render.width <= 0 || render.height <= 0)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no page of " + std::to_string(render.width) + " x " +
                        std::to_string(render.height) + " pixels");
    const char* name = format == DRW_FORMAT_PDF ? "PDF" : "SVG";
    // The page is the image size in points, or the drawing at the options' scale, or the
    // image's pixels at the options' density.
    const double points = format == DRW_FORMAT_PDF ? pdfPointsPerPixel(document, options) : 1.0;
    const double pageWidth = render.width * points;
    const double pageHeight = render.height * points;
    cairo_surface_t* surface =
        format == DRW_FORMAT_PDF
            ? cairo_pdf_surface_create_for_stream(toSink, &sink, pageWidth, pageHeight)
            : cairo_svg_surface_create_for_stream(toSink, &sink, pageWidth, pageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY,
                    document->name + ": cannot make the " + name + " page: " + reason);
    }
    if (const std::string title = documentTitle(document, options);
        format == DRW_FORMAT_PDF && !title.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    KrnDC context = krnCreateSurfaceDC(surface, render.width, render.height);
    if (context == nullptr) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY, document->name + ": no drawing context on the page");
    }
    if (points != 1.0) cairo_scale(krnDCCairo(context), points, points);
    drw_status status = paintInto(document, context, render);
    krnDeleteBitmapDC(context);
    cairo_surface_finish(surface);
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != DRW_OK) return status;
    if (sink.failed) return writeFailed(document, name);
    if (written != CAIRO_STATUS_SUCCESS)
        return fail(document, written == CAIRO_STATUS_NO_MEMORY ? DRW_ERR_MEMORY : DRW_ERR_IO,
                    document->name + ": cannot write the " + name + ": " +
                        cairo_status_to_string(written));
    return succeed(document);
}

} // namespace drwlib
