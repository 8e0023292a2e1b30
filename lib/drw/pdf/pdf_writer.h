// The PDF writer: a drawing written as a one-page PDF of its own objects, for libdrw's export.
// It walks the vector model (layers and objects through the vector kernel's enumerations) and
// draws each object on the page with PDF's own operators, from the shared geometry: what the
// painter draws, and no more. The page goes out as it is made: the header and the page's
// objects first, then its content stream, deflated on the fly straight to the write callback;
// what the content refers to (pictures, hatch patterns, fonts) follows it, then the page's
// resources and the cross-reference table. No copy of the page is held.
//
// What the page holds:
//  - a MediaBox of width x height pixels at `pointsPerPixel`, and in its content one
//    transformation from drawing units (y up) onto it, the view every output shows (the
//    painter's fit of the drawing's ink);
//  - the background, unless transparent; then every object of the chosen layers in order, each
//    layer an optional content group of its name:
//    shapes filled (even-odd) and stroked with their resolved pens, in drawing units, the
//    graphics state set only where it changes; hatches as uncoloured tiling patterns of the
//    painter's tile on the image's pixel grid, one pattern a hatch style; pictures as one image
//    each, drawn with the nearest filter; texts as the PDF text part draws them;
//  - the title in the document information, and libdrw's name and version as its producer.
#pragma once

#include <cstdint>
#include <string>

#include "drw/drw.h"
#include "vector_kernel.h"

namespace drw {

struct PdfOptions {
    int32_t width = 400; // pixels, > 0: the image the page shows, into which the drawing is fitted
    int32_t height = 400;
    double pointsPerPixel = 0.75; // the page's size: width x height pixels of this many points
    // > 0: the page shows the drawing at this many drawing units to the inch on paper instead,
    // its pixels as many points as the view's scale makes them (pointsPerPixel stands when the
    // view has no finite scale).
    double unitsPerInch = 0;
    bool background = true;              // a background rectangle over the whole page
    uint32_t backgroundColor = 0xFFFFFF; // 0xRRGGBB
    // Null: every layer drawn. Otherwise a null-terminated list of layer names (UTF-8): only
    // the layers of those names are drawn (each name must be some layer's).
    const char* const* layers = nullptr;
    std::string title;                  // the document's title (UTF-8); none when empty
    std::string producer;               // the document's producer; none when empty
    int32_t threads = 1;                // threads for the pictures' deflate, this one included
    drw_progress_fn progress = nullptr; // optional, called after each object as the painter does
    void* progressData = nullptr;
};

// Writes the drawing as PDF to `write`. DRW_OK, or a failure with `error` saying what failed:
// DRW_ERR_IO when the callback refused bytes, DRW_ERR_MEMORY, DRW_ERR_ARGUMENT for a size out of
// range, a layer that is not there or a handle the vector kernel refuses, DRW_ERR_CANCELLED when
// the progress callback asked to stop. Bytes already handed to the callback stay written after
// a failure; they are no PDF.
drw_status writePdf(VectorHandle* drawing, const PdfOptions& options, drw_write_fn write,
                    void* user, std::string& error);

} // namespace drw
