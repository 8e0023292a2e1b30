// The structured SVG writer: a drawing written as an SVG document made of its own objects, for
// people who edit it. The writer walks the vector model (layers and objects through the vector
// kernel's enumerations) and writes one element per object; it never paints. The output is
// streamed to a write callback in pieces of at most 64 KiB: no whole document is held in memory.
//
// What the document holds:
//  - the root's width and height in px, the size a render at the same options has, and a viewBox
//    in drawing units that shows what that render shows (the drawing's extents fitted with the
//    painter's margin). Drawing y grows upwards and SVG y downwards: every y is written negated,
//    so that the geometry keeps the model's numbers (those a rotation or a scale made long to a
//    thousandth of a pixel) and needs no transform;
//  - a <title>, an optional background rectangle, then one Inkscape layer (<g
//    inkscape:groupmode="layer">) per layer in file order, labelled with the layer's name ("Layer
//    N" when it has none); a layer that is not chosen is written hidden (display:none);
//  - one element per object, styled as the painter paints it at this size: stroke widths never
//    under a pixel, dash lengths in the painter's pixels, hatches as shared <pattern>s of the
//    painter's tile, text as <text>, pictures as PNG data URIs;
//  - the hatch patterns in a <defs> after the layers (references to them come first).
#pragma once

#include <cstdint>
#include <string>

#include "drw/drw.h"
#include "vector_kernel.h"

namespace drw {

struct SvgOptions {
    int32_t width = 400; // px, > 0: the root's size, into which the drawing is fitted
    int32_t height = 400;
    bool background = true;              // a background rectangle over the whole view
    uint32_t backgroundColor = 0xFFFFFF; // 0xRRGGBB
    // Null: every layer shown. Otherwise a null-terminated list of layer names (UTF-8): those
    // layers are shown and every other one is written hidden.
    const char* const* layers = nullptr;
    std::string title;                  // the document's <title>; none when empty
    drw_progress_fn progress = nullptr; // optional, called between objects
    void* progressData = nullptr;
    // 1: everything on the caller's thread; otherwise (0: as many as there are processors) a
    // large drawing's view is found on a thread of its own while its styles are counted. The
    // document is the same either way.
    int32_t threads = 0;
};

// Writes the drawing as SVG to `write`. DRW_OK, or a failure with `error` saying what failed:
// DRW_ERR_IO when the callback refused bytes, DRW_ERR_MEMORY, DRW_ERR_ARGUMENT for a size out of
// range or a handle the vector kernel refuses, DRW_ERR_CANCELLED when the progress callback
// asked to stop. Bytes already handed to the callback stay written after a failure.
drw_status writeStructuredSvg(VectorHandle* drawing, const SvgOptions& options, drw_write_fn write,
                              void* user, std::string& error);

} // namespace drw
