// The exporters' shared pieces: the options as read, the caller's write callback as a sink that
// remembers a refusal, and the exports that paint, which the browser's build leaves out
// (export_paint.cpp, export_png.cpp).
#pragma once

#include <string>

#include "document.h"

namespace drwlib {

// The caller's export options as the library read them, with the render's part of them (its
// size made the image size) beside.
struct Settings : drw_export_options {
    drw_render_options render;
};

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

// The sink as a drw_write_fn (closure: the Sink).
int toSinkWrite(void* closure, const void* data, size_t size);

// Sets "<name>: cannot write the <format>: the output refused it" on the document.
drw_status writeFailed(drw_document* document, const char* format);

// The document's title: the caller's, else the drawing's file name without its folder and
// extension; none for a drawing loaded from memory.
std::string documentTitle(const drw_document* document, const drw_export_options& options);

// A pixel density from the options: theirs when it is a sensible number, else the default.
inline double densityOf(const drw_export_options& options) {
    return options.dpi > 0 && options.dpi < 1e6 ? options.dpi : DRW_DEFAULT_DPI;
}

// DXF, by the DXF writer (export_dxf.cpp).
drw_status exportDxf(drw_document* document, const Settings& options, Sink& sink);
// PNG of the fitted view (export_png.cpp).
drw_status exportPng(drw_document* document, const Settings& options, Sink& sink);
// PDF, by the PDF writer (export_pdf.cpp).
drw_status exportPdf(drw_document* document, const Settings& options, Sink& sink);
// SVG with text as paths, painted onto cairo's SVG surface (export_paint.cpp).
drw_status exportPaintedSvg(drw_document* document, const Settings& options, Sink& sink);

} // namespace drwlib
