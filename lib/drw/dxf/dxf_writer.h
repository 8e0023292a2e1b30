// The DXF writer: a drawing written as an ASCII DXF file (AutoCAD 2007 format, AC1021) for CAD
// programs, made of CAD entities rather than flattened paths. The writer walks the vector model
// (layers and objects through the vector kernel's enumerations); it never paints. The output is
// streamed to a write callback in pieces of at most 64 KiB.
//
// What the file holds:
//  - millimetres ($INSUNITS 4): one drawing unit is 0.1 mm on paper, so every coordinate and
//    length is the model's divided by 10. y grows upwards in both, so points keep their sign.
//    $EXTMIN and $EXTMAX are the drawing's extents, and the active viewport shows them;
//  - one layer per drawing layer, in file order, named as the drawing names it ("Layer N" when
//    it has none); a layer that is not chosen is off. Names are UTF-8, which the 2007 format
//    stores as it is: older formats need a code page, which cannot hold every name;
//  - objects as entities: lines as LINE, rectangles and polygons as closed LWPOLYLINE, polylines
//    as LWPOLYLINE, ellipses as ELLIPSE (CIRCLE when round), arcs as ARC (CIRCLE for a whole
//    turn), pies and chords as closed LWPOLYLINE of their outline (the arc as a bulge), Bezier
//    curves, quadratic curves and splines as SPLINE (exactly the painter's curve), polydraw paths
//    as one LWPOLYLINE or SPLINE per figure, points as POINT, texts as TEXT with a STYLE per face;
//  - pens as true colour (420) with the nearest colour index (62), a line weight (370) from the
//    pen width, and the line types DASH, DOT, DASHDOT and DASHDOTDOT at the painter's lengths;
//  - fills as a HATCH before the outline: SOLID, or a predefined pattern named for the hatch
//    (ANSI31 turned for lines, SQUARE for crossed lines) holding the painter's lines at the
//    painter's spacing, anchored where the painter anchors its tiles;
//  - what DXF cannot carry, reported through the warning callback: pictures (a DXF keeps them
//    in files beside it, which one stream cannot give), pens wider than DXF's widest line
//    weight, struck-out text, renamed layers, objects with coordinates that are not numbers.
//
// Groups whose value is DXF's default (a z of 0, an extrusion along z) are left out of the
// entities, which keeps the file small.
//
// The painter's dash lengths and hatch spacing are in pixels: they are written for the size the
// options give, as a render of that size shows them.
#pragma once

#include <cstdint>
#include <string>

#include "drw/drw.h"
#include "vector_kernel.h"

namespace drw {

struct DxfOptions {
    int32_t width = 400; // px, > 0: the render size whose pixels the dashes and hatches follow
    int32_t height = 400;
    // Null: every layer on. Otherwise a null-terminated list of layer names (UTF-8): those
    // layers are on and every other one is off.
    const char* const* layers = nullptr;
    drw_progress_fn progress = nullptr; // optional, called between objects
    void* progressData = nullptr;
    drw_message_fn warning = nullptr; // optional: one line per kind of loss
    void* warningData = nullptr;
};

// Writes the drawing as DXF to `write`. DRW_OK, or a failure with `error` saying what failed:
// DRW_ERR_IO when the callback refused bytes, DRW_ERR_MEMORY, DRW_ERR_ARGUMENT for a size out of
// range, DRW_ERR_INTERNAL for a drawing the vector kernel cannot walk, DRW_ERR_CANCELLED when
// the progress callback asked to stop. Bytes already handed to the callback stay written.
drw_status writeDxf(VectorHandle* drawing, const DxfOptions& options, drw_write_fn write,
                    void* user, std::string& error);

} // namespace drw
