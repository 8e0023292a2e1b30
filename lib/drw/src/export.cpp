// Export writers: SVG by the structured writer from the drawing's own layers and objects, DRW
// through the filter's save; DXF by the DXF writer from the drawing's own layers and objects
// (export_dxf.cpp); PDF by the PDF writer likewise (export_pdf.cpp); PNG and SVG with text as
// paths are painted (export_paint.cpp). Each writes to the caller's callback.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export.h"
#include "geometry.h"
#include "processors.h"
#include "render_options.h"
#include "save_losses.h"
#include "svg_writer.h"

using namespace drwlib;

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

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
    svg.threads = options.threads;
    std::string error;
    const drw_status status =
        drw::writeStructuredSvg(&document->vector, svg, toSinkWrite, &sink, error);
    if (status == DRW_OK) return succeed(document);
    if (sink.failed) return writeFailed(document, "SVG");
    return fail(document, status, document->name + ": cannot write the SVG: " + error);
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

} // namespace

namespace drwlib {

int toSinkWrite(void* closure, const void* data, size_t size) {
    return static_cast<Sink*>(closure)->put(data, size) ? 0 : 1;
}

drw_status writeFailed(drw_document* document, const char* format) {
    return fail(document, DRW_ERR_IO,
                document->name + ": cannot write the " + format + ": the output refused it");
}

// The document's title: the caller's, else the drawing's file name without its folder and
// extension; none for a drawing loaded from memory.
std::string documentTitle(const drw_document* document, const drw_export_options& options) {
    // Valid UTF-8 whatever the bytes of a file name or a caller's title (bad bytes as U+FFFD):
    // an SVG is XML, and a PDF's metadata must be text.
    return geo::validUtf8(options.title != nullptr ? options.title : document->title);
}

} // namespace drwlib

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
                    {"drw", DRW_FORMAT_DRW},
                    {"dxf", DRW_FORMAT_DXF}};
    for (const auto& known : kFormats)
        if (strcasecmp(extension, known.name) == 0) return known.format;
    return DRW_FORMAT_AUTO;
}

DRW_API void drw_export_options_init_size(drw_export_options* options, size_t size) {
    if (options == nullptr || size < sizeof options->size) return;
    // The caller's struct holds `size` bytes: every byte of it is set, none after it.
    drw_export_options defaults{};
    defaults.size = size;
    defaults.background = 0xFFFFFF;
    defaults.dpi = DRW_DEFAULT_DPI;
    std::memset(static_cast<void*>(options), 0, size);
    std::memcpy(static_cast<void*>(options), &defaults, std::min(size, sizeof defaults));
}

DRW_API void(drw_export_options_init)(drw_export_options* options) {
    drw_export_options_init_size(options, sizeof *options);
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
        chosen.render.threads = chosen.threads;
        // The threads also find the view of every output, and the size.
        const WalkThreads walks(chosen.threads);
        if (rawValue(format) != DRW_FORMAT_DRW)
            if (const drw_status status = resolveSize(document, chosen.render); status != DRW_OK)
                return status;
        Sink sink{write, userData};
        switch (const int which = rawValue(format)) {
        case DRW_FORMAT_PNG:
            return exportPng(document, chosen, sink);
        case DRW_FORMAT_SVG:
            if (chosen.text_as_paths == 0) return exportStructuredSvg(document, chosen, sink);
            return exportPaintedSvg(document, chosen, sink);
        case DRW_FORMAT_PDF:
            return exportPdf(document, chosen, sink);
        case DRW_FORMAT_DRW:
            return exportDrw(document, chosen, sink);
        case DRW_FORMAT_DXF:
            return exportDxf(document, chosen, sink);
        default:
            return fail(document, DRW_ERR_FORMAT,
                        "no output format numbered " + std::to_string(which) +
                            ": use PNG, PDF, SVG, DRW or DXF");
        }
    });
}

} // extern "C"
