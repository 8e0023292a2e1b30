// DXF export by the DXF writer from the drawing's own layers and objects. Its own file, as the
// DXF writer measures text through cairo, which the browser's build leaves out.
#include "dxf_writer.h"
#include "export.h"

namespace drwlib {

// The DXF writer's dash lengths and hatch spacing follow the pixels of a render at the options'
// size, as the SVG writer's do.
drw_status exportDxf(drw_document* document, const Settings& options, Sink& sink) {
    const drw_render_options& render = options.render;
    drw::DxfOptions dxf;
    dxf.width = render.width;
    dxf.height = render.height;
    dxf.layers = render.layers;
    dxf.progress = render.progress;
    dxf.progressData = render.progress_data;
    dxf.warning = options.warning;
    dxf.warningData = options.warning_data;
    std::string error;
    const drw_status status = drw::writeDxf(&document->vector, dxf, toSinkWrite, &sink, error);
    if (status == DRW_OK) return succeed(document);
    if (sink.failed) return writeFailed(document, "DXF");
    return fail(document, status, document->name + ": cannot write the DXF: " + error);
}

} // namespace drwlib
