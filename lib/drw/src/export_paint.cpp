// SVG with text as paths: the drawing painted by the vector kernel onto cairo's SVG surface,
// in pixels at render's size. PNG is in export_png.cpp, PDF in export_pdf.cpp.
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "export.h"
#include "raster_cairo.h"
#include "render.h"

namespace drwlib {

namespace {

cairo_status_t toSink(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Sink*>(closure)->put(data, length) ? CAIRO_STATUS_SUCCESS
                                                          : CAIRO_STATUS_WRITE_ERROR;
}

// Cairo's SVG with the document's <title> after the root's start tag, where cairo, which has no
// title of its own, writes nothing.
struct TitledSvg {
    Sink* sink;
    std::string title; // escaped
    std::string head;  // what came before the end of the root's start tag
    bool placed = false;

    bool finish() {
        if (placed || head.empty()) return true;
        placed = true;
        return sink->put(head.data(), head.size());
    }
};

cairo_status_t toTitledSvg(void* closure, const unsigned char* data, unsigned int length) {
    TitledSvg& svg = *static_cast<TitledSvg*>(closure);
    if (svg.placed) return toSink(svg.sink, data, length);
    svg.head.append(reinterpret_cast<const char*>(data), length);
    const size_t root = svg.head.find("<svg");
    const size_t end = root == std::string::npos ? root : svg.head.find('>', root);
    if (end == std::string::npos) return CAIRO_STATUS_SUCCESS;
    svg.head.insert(end + 1, "\n<title>" + svg.title + "</title>");
    if (!svg.finish()) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

std::string escapedText(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += "\xEF\xBF\xBD"; // no control characters in XML
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

drw_status exportPaintedSvg(drw_document* document, const Settings& options, Sink& sink) {
    const drw_render_options& render = options.render;
    if (render.width <= 0 || render.height <= 0)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no page of " + std::to_string(render.width) + " x " +
                        std::to_string(render.height) + " pixels");
    const std::string title = documentTitle(document, options);
    TitledSvg titled{&sink, escapedText(title), {}, false};
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(
        title.empty() ? toSink : toTitledSvg,
        title.empty() ? static_cast<void*>(&sink) : static_cast<void*>(&titled), render.width,
        render.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY,
                    document->name + ": cannot make the SVG page: " + reason);
    }
    // In pixels at render's size, as the structured SVG is, rather than in points.
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    KrnDC context = krnCreateSurfaceDC(surface, render.width, render.height);
    if (context == nullptr) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY, document->name + ": no drawing context on the page");
    }
    drw_status status = paintInto(document, context, render);
    krnDeleteBitmapDC(context);
    cairo_surface_finish(surface);
    if (!title.empty()) (void)titled.finish();
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != DRW_OK) return status;
    if (sink.failed) return writeFailed(document, "SVG");
    if (written != CAIRO_STATUS_SUCCESS)
        return fail(document, written == CAIRO_STATUS_NO_MEMORY ? DRW_ERR_MEMORY : DRW_ERR_IO,
                    document->name + ": cannot write the SVG: " + cairo_status_to_string(written));
    return succeed(document);
}

} // namespace drwlib
