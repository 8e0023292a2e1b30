// The browser's build writes SVG and DRW only: the exports that paint, and DXF and PDF, whose
// writers measure text through cairo, need cairo, which it leaves out. They fail with a message.
#include "export.h"

namespace drwlib {

namespace {

drw_status unpainted(drw_document* document, const char* format) {
    return fail(document, DRW_ERR_FORMAT,
                std::string("this build writes SVG and DRW only, not ") + format);
}

} // namespace

drw_status exportDxf(drw_document* document, const Settings&, Sink&) {
    return unpainted(document, "DXF");
}

drw_status exportPdf(drw_document* document, const Settings&, Sink&) {
    return unpainted(document, "PDF");
}

drw_status exportPng(drw_document* document, const Settings&, Sink&) {
    return unpainted(document, "PNG");
}

drw_status exportPaintedSvg(drw_document* document, const Settings&, Sink&) {
    return unpainted(document, "SVG with text as paths");
}

} // namespace drwlib
