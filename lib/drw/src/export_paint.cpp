// Painted vector exports: PDF (or SVG with text as paths) painted by the vector kernel onto
// cairo's PDF or SVG surface. PNG is in export_png.cpp.
#include <cairo-pdf.h>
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
    const std::string title = documentTitle(document, options);
    TitledSvg titled{&sink, escapedText(title), {}, false};
    cairo_surface_t* surface =
        format == DRW_FORMAT_PDF
            ? cairo_pdf_surface_create_for_stream(toSink, &sink, pageWidth, pageHeight)
            : cairo_svg_surface_create_for_stream(title.empty() ? toSink : toTitledSvg,
                                                  title.empty() ? static_cast<void*>(&sink)
                                                                : static_cast<void*>(&titled),
                                                  pageWidth, pageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY,
                    document->name + ": cannot make the " + name + " page: " + reason);
    }
    if (format == DRW_FORMAT_PDF && !title.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    // The SVG in pixels at render's size, as the structured SVG is, rather than in points.
    if (format == DRW_FORMAT_SVG) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    KrnDC context = krnCreateSurfaceDC(surface, render.width, render.height);
    if (context == nullptr) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY, document->name + ": no drawing context on the page");
    }
    if (points != 1.0) cairo_scale(krnDCCairo(context), points, points);
    drw_status status = paintInto(document, context, render);
    krnDeleteBitmapDC(context);
    cairo_surface_finish(surface);
    if (format == DRW_FORMAT_SVG && !title.empty()) (void)titled.finish();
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
