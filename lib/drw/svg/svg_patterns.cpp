// The structured SVG writer's hatch patterns (see svg_writer.h), in a <defs> after the layers.
#include "svg_document.h"

namespace drw::svg {

// One pattern per hatch and colour: one-pixel lines 8 pixels apart, anchored at the image's
// top-left corner as the painter's tiles are. Diagonals pass through the tile's corners, so each
// has short pieces at the other two corners where the neighbouring tiles' lines come in.
void Writer::hatchPatterns() {
    if (hatches_.empty()) return;
    out_.raw("<defs>\n");
    for (const HatchKey& key : hatches_) {
        // The tile in pixels, scaled to drawing units and moved to the image's corner.
        out_.raw("<pattern id=\"hatch");
        out_.integer(key.hatch);
        out_.put('-');
        out_.hex(key.color);
        out_.raw("\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" "
                 "patternTransform=\"matrix(");
        out_.exact(view_.pixel());
        out_.raw(" 0 0 ");
        out_.exact(view_.pixel());
        out_.put(' ');
        out_.exact(view_.boxX());
        out_.put(' ');
        out_.exact(view_.boxY());
        out_.raw(")\"><path d=\"");
        const uint32_t h = key.hatch;
        if (h == VEC_HATCH_HORIZONTAL || h == VEC_HATCH_CROSS) out_.raw("M0 .5H8");
        if (h == VEC_HATCH_VERTICAL || h == VEC_HATCH_CROSS) out_.raw("M.5 0V8");
        if (h == VEC_HATCH_FDIAGONAL || h == VEC_HATCH_DIAGCROSS) // rising to the right
            out_.raw("M0 8L8 0M-1 1L1 -1M7 9L9 7");
        if (h == VEC_HATCH_BDIAGONAL || h == VEC_HATCH_DIAGCROSS) // falling to the right
            out_.raw("M0 0L8 8M-1 7L1 9M7 -1L9 1");
        out_.raw("\" stroke=\"");
        out_.color(key.color);
        out_.raw("\" stroke-width=\"1\" stroke-linecap=\"butt\"/></pattern>\n");
    }
    out_.raw("</defs>\n");
}

} // namespace drw::svg
