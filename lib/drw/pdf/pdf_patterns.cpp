// Hatch patterns: one uncoloured tiling pattern a hatch style, whose colour each use gives, so
// that a page of many colours holds as many patterns as hatch styles. The tile is the shared
// geometry's (geo::hatchRows) as the painter's vector tile draws it: each run of set pixels of
// a row one filled rectangle of whole pixels, kHatchSpacing pixels a side. A pattern's matrix
// maps onto the page's own space, not the content's, so the tile is laid on the image's pixel
// grid: its origin the page's top-left corner, its rows going down, a pixel `points` a side,
// as the painter anchors its tiles at the image's corner.
#include "pdf_numbers.h"
#include "pdf_page.h"

namespace drw::pdf {

bool writeHatchPattern(PdfFile& file, int32_t object, uint32_t hatch, const View& view) {
    uint8_t rows[geo::kHatchSpacing];
    if (!geo::hatchRows(hatch, rows)) return file.object(object, "null");
    std::string tile;
    geo::HatchRun runs[geo::kMaxHatchRuns];
    const int count = geo::hatchRuns(rows, runs);
    for (int i = 0; i < count; ++i)
        tile += std::to_string(runs[i].x) + ' ' + std::to_string(runs[i].y) + ' ' +
                std::to_string(runs[i].length) + " 1 re\n";
    tile += "f\n";
    const std::string side = std::to_string(geo::kHatchSpacing);
    std::string entries = "/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 " +
                          side + ' ' + side + "] /XStep " + side + " /YStep " + side +
                          " /Resources << >> /Matrix [";
    appendPrecise(entries, view.points);
    entries += " 0 0 ";
    appendPrecise(entries, -view.points);
    entries += " 0 ";
    appendPrecise(entries, view.height * view.points);
    entries += ']';
    return file.stream(object, entries, tile, false);
}

} // namespace drw::pdf
