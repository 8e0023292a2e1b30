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

drw_status exportPdf(drw_document* document, const Settings& options, Sink& sink) {
    const drw_render_options& render = options.render;
    drw::PdfOptions pdf;
    pdf.width = render.width;
    pdf.height = render.height;
    // The page: the image's pixels at the options' density, or the drawing at the options'
    // scale on paper (file units to the inch), which the writer takes from the view it fits.
    pdf.pointsPerPixel = 72.0 / densityOf(options);
    if (options.scale > 0 && std::isfinite(options.scale)) pdf.unitsPerInch = options.scale;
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
