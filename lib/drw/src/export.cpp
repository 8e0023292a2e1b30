// Export writers: PNG encoded with libpng row by row as the image is read out, SVG by the
// structured writer from the drawing's own layers and objects (or, with text as paths, painted
// like PDF), PDF painted by the vector kernel onto cairo's PDF surface, DRW through the filter's
// save. Each writes to the caller's callback.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <png.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document.h"
#include "raster_cairo.h"
#include "render.h"
#include "save_losses.h"
#include "svg_writer.h"

using namespace drwlib;

namespace {

constexpr double kPointsPerInch = 72;
constexpr size_t kCopyChunk = 64 * 1024;

// The caller's export options as the library read them, with the render's part of them (its
// size made the image size) beside.
struct Settings : drw_export_options {
    drw_render_options render;
};

// A pixel density from the options: theirs when it is a sensible number, else the default.
double densityOf(const drw_export_options& options) {
    return options.dpi > 0 && options.dpi < 1e6 ? options.dpi : DRW_DEFAULT_DPI;
}

struct Sink {
    drw_write_fn write;
    void* userData;
    bool failed = false;
    bool put(const void* data, size_t size) {
        if (failed || size == 0) return !failed;
        if (write(userData, data, size) != 0) failed = true;
        return !failed;
    }
};

drw_status writeFailed(drw_document* document, const char* format) {
    return fail(document, DRW_ERR_IO,
                document->name + ": cannot write the " + format + ": the output refused it");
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

// ---- PDF and SVG ----

// The document's title: the caller's, else the drawing's file name without its folder and
// extension; none for a drawing loaded from memory.
std::string documentTitle(const drw_document* document, const drw_export_options& options) {
    if (options.title != nullptr) return options.title;
    return document->title;
}

int toSinkWrite(void* closure, const void* data, size_t size) {
    return static_cast<Sink*>(closure)->put(data, size) ? 0 : 1;
}

drw_status exportStructuredSvg(drw_document* document, const Settings& options, Sink& sink) {
    const drw_render_options& render = options.render;
    drw::SvgOptions svg;
    svg.width = render.width;
    svg.height = render.height;
    svg.background = render.transparent == 0;
    svg.backgroundColor = render.background & 0xFFFFFFu;
    svg.layers = render.layers;
    svg.title = documentTitle(document, options);
    svg.progress = render.progress;
    svg.progressData = render.progress_data;
    std::string error;
    const drw_status status =
        drw::writeStructuredSvg(&document->vector, svg, toSinkWrite, &sink, error);
    if (status == DRW_OK) return succeed(document);
    if (sink.failed) return writeFailed(document, "SVG");
    return fail(document, status, document->name + ": cannot write the SVG: " + error);
}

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

// ---- DRW ----

// fltSave into a private temporary file, whose bytes then go to the sink. What the format
// cannot carry goes to the warning callback first, one line per kind of loss.
drw_status exportDrw(drw_document* document, const Settings& options, Sink& sink) {
    if (const drw_status status = useFilter(document); status != DRW_OK) return status;
    // A drawing the format cannot carry is refused before anything is written, naming the
    // object and the value that does not fit.
    if (const std::string refusal = saveRefusal(&document->vector); !refusal.empty())
        return fail(document, DRW_ERR_CONTENT, document->name + ": cannot save: " + refusal);
    if (options.warning != nullptr)
        for (const std::string& line : saveLosses(&document->vector))
            options.warning(options.warning_data, line.c_str());
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
    if (folder.empty()) folder = ".";
    std::string path = (folder / "drw-save-XXXXXX").string();
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0)
        return fail(document, DRW_ERR_IO,
                    document->name + ": cannot make a temporary file: " + std::strerror(errno));
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.mode = FLT_MODE_VECTOR;
    request.vector = &document->vector;
    const int32_t saved = document->filter->save(&request);
    ::unlink(path.c_str());
    if (saved != FLT_OK) {
        ::close(descriptor);
        return failKernel(document, saved, document->name + ": cannot save");
    }
    // The save wrote the file by its name; the descriptor still reads what it holds.
    std::vector<uint8_t> chunk(kCopyChunk);
    drw_status status = DRW_OK;
    for (;;) {
        const ssize_t n = ::read(descriptor, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = fail(document, DRW_ERR_IO,
                          document->name +
                              ": cannot read the saved drawing back: " + std::strerror(errno));
            break;
        }
        if (n == 0) break;
        if (!sink.put(chunk.data(), static_cast<size_t>(n))) {
            status = writeFailed(document, "DRW file");
            break;
        }
    }
    ::close(descriptor);
    return status == DRW_OK ? succeed(document) : status;
}

int writeToFile(void* userData, const void* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<FILE*>(userData)) == size ? 0 : 1;
}

} // namespace

extern "C" {

DRW_API drw_format drw_format_from_name(const char* name) {
    if (name == nullptr) return DRW_FORMAT_AUTO;
    // The extension: what follows the last dot of the last path component; a name without
    // one is taken as the format's name itself.
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot != nullptr && (slash == nullptr || dot > slash) ? dot + 1 : name;
    static const struct {
        const char* name;
        drw_format format;
    } kFormats[] = {{"png", DRW_FORMAT_PNG},
                    {"pdf", DRW_FORMAT_PDF},
                    {"svg", DRW_FORMAT_SVG},
                    {"drw", DRW_FORMAT_DRW}};
    for (const auto& known : kFormats)
        if (strcasecmp(extension, known.name) == 0) return known.format;
    return DRW_FORMAT_AUTO;
}

DRW_API void drw_export_options_init(drw_export_options* options) {
    if (options == nullptr) return;
    std::memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->background = 0xFFFFFF;
    options->dpi = DRW_DEFAULT_DPI;
}

DRW_API drw_status drw_export(drw_document* document, drw_format format,
                              const drw_export_options* options, drw_write_fn write,
                              void* userData) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (write == nullptr) return fail(document, DRW_ERR_ARGUMENT, "no write callback");
        Settings chosen;
        if (const drw_status status = readOptions<drw_export_options>(
                document, options, drw_export_options_init, chosen, "export");
            status != DRW_OK)
            return status;
        drw_render_options_init(&chosen.render);
        chosen.render.width = chosen.width;
        chosen.render.height = chosen.height;
        chosen.render.background = chosen.background;
        chosen.render.transparent = chosen.transparent;
        chosen.render.layers = chosen.layers;
        chosen.render.progress = chosen.progress;
        chosen.render.progress_data = chosen.progress_data;
        if (rawValue(format) != DRW_FORMAT_DRW)
            if (const drw_status status = resolveSize(document, chosen.render); status != DRW_OK)
                return status;
        Sink sink{write, userData};
        switch (const int which = rawValue(format)) {
        case DRW_FORMAT_PNG:
            return exportPng(document, chosen, sink);
        case DRW_FORMAT_SVG:
            if (chosen.text_as_paths == 0) return exportStructuredSvg(document, chosen, sink);
            return exportVector(document, DRW_FORMAT_SVG, chosen, sink);
        case DRW_FORMAT_PDF:
            return exportVector(document, DRW_FORMAT_PDF, chosen, sink);
        case DRW_FORMAT_DRW:
            return exportDrw(document, chosen, sink);
        default:
            return fail(document, DRW_ERR_FORMAT,
                        "no output format numbered " + std::to_string(which) +
                            ": use PNG, PDF, SVG or DRW");
        }
    });
}

DRW_API drw_status drw_export_file(drw_document* document, const char* path, drw_format format,
                                   const drw_export_options* options) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (path == nullptr || *path == '\0')
            return fail(document, DRW_ERR_ARGUMENT, "no output file name given");
        if (rawValue(format) == DRW_FORMAT_AUTO) format = drw_format_from_name(path);
        if (rawValue(format) == DRW_FORMAT_AUTO)
            return fail(document, DRW_ERR_FORMAT,
                        std::string("cannot tell the output format of ") + path +
                            ": use .png, .pdf, .svg or .drw");
        FILE* file = std::fopen(path, "wb");
        if (file == nullptr)
            return fail(document, DRW_ERR_IO,
                        std::string(path) + ": cannot create: " + std::strerror(errno));
        drw_status status = drw_export(document, format, options, writeToFile, file);
        const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
        const bool closed = std::fclose(file) == 0;
        if (status == DRW_OK && !(flushed && closed))
            status = fail(document, DRW_ERR_IO,
                          std::string(path) + ": cannot write: " + std::strerror(errno));
        else if (status != DRW_OK && document->error.find(path) == std::string::npos)
            document->error = std::string(path) + ": " + document->error;
        if (status != DRW_OK) std::remove(path);
        return status;
    });
}

DRW_API drw_status drw_save(drw_document* document, const char* path) {
    return drw_export_file(document, path, DRW_FORMAT_DRW, nullptr);
}

} // extern "C"
