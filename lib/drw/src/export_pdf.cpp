// PDF export by the PDF writer from the drawing's own layers and objects, on a page of the
// image's size in points at the options' density or of the drawing at the options' scale. Its
// own file, as the writer draws text with the faces cairo finds, which the browser's build
// leaves out.
#include <cmath>

#include "drw/drw_version.h"
#include "export.h"
#include "pdf_writer.h"
#include "render.h"

namespace drwlib {

namespace {

constexpr double kPointsPerInch = 72;

} // namespace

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

drw_status exportPdf(drw_document* document, const Settings& options, Sink& sink) {
    const drw_render_options& render = options.render;
    drw::PdfOptions pdf;
    pdf.width = render.width;
    pdf.height = render.height;
    pdf.pointsPerPixel = pdfPointsPerPixel(document, options);
    pdf.background = render.transparent == 0;
    pdf.backgroundColor = render.background & 0xFFFFFFu;
    pdf.layers = render.layers;
    pdf.title = documentTitle(document, options);
    pdf.producer = "libdrw " DRW_VERSION_STRING;
    pdf.threads = options.threads > 0 ? options.threads : processorCount();
    pdf.progress = render.progress;
    pdf.progressData = render.progress_data;
    std::string error;
    const drw_status status = drw::writePdf(&document->vector, pdf, toSinkWrite, &sink, error);
    if (status == DRW_OK) return succeed(document);
    if (sink.failed) return writeFailed(document, "PDF");
    if (status == DRW_ERR_CANCELLED)
        return fail(document, status, document->name + ": painting stopped");
    return fail(document, status, document->name + ": cannot write the PDF: " + error);
}

} // namespace drwlib
