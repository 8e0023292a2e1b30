// The structured SVG writer's hatch patterns (see svg_writer.h), in a <defs> after the layers.
//
// One pattern per hatch and colour: the shared geometry's tile (geo::hatchRows) as the pixels
// it sets, kHatchSpacing pixels a side, anchored at the image's top-left corner as the painter's
// tiles are. Each pixel is a unit square of the tile, and the tile's corner and side fall on
// whole pixels of the image, so a client draws the lines crisp, a pixel wide, where the painter
// draws them; and every shape of one hatch shows the same lines, wherever shapes overlap.
#include "svg_document.h"

namespace drw::svg {

namespace {

// The tile's set pixels as a path: each run of a row one rectangle, a pixel high.
void tilePath(SvgStream& out, const uint8_t (&rows)[geo::kHatchSpacing]) {
    bool first = true;
    geo::HatchRun runs[geo::kMaxHatchRuns];
    const int count = geo::hatchRuns(rows, runs);
    for (int i = 0; i < count; ++i) {
        const geo::HatchRun& run = runs[i];
        if (!first) out.put(' ');
        first = false;
        out.put('M');
        out.integer(run.x);
        out.put(' ');
        out.integer(run.y);
        out.put('h');
        out.integer(run.length);
        out.raw("v1h-");
        out.integer(run.length);
        out.put('z');
    }
}

} // namespace

void Writer::hatchPatterns() {
    if (hatches_.empty()) return;
    // What every pattern shares, once: the tile's place and size ("h"), and the tile of each
    // hatch used ("tN"); each pattern of a hatch and colour ("p" and its number, see patternId)
    // is then a use of its tile in that colour.
    out_.raw("<defs>\n<pattern id=\"h\" patternUnits=\"userSpaceOnUse\" width=\"");
    out_.integer(geo::kHatchSpacing);
    out_.raw("\" height=\"");
    out_.integer(geo::kHatchSpacing);
    // The tile's side on the image is the pattern's scale times the viewBox's, which in floating
    // point (the more so for clients that read numbers in single precision) can fall a hair short
    // of a whole pixel; a client that sizes its tile in whole pixels by truncation then draws it
    // a pixel smaller and stretches it, greying the lines. A scale a millionth larger makes the
    // side a whole pixel from above, and moves a line less than a hundredth of a pixel over
    // ten thousand.
    const double tilePixel = view_.pixel() * (1 + 1e-6);
    out_.raw("\" patternTransform=\"matrix(");
    out_.exact(tilePixel);
    out_.raw(" 0 0 ");
    out_.exact(tilePixel);
    out_.put(' ');
    out_.exact(view_.boxX());
    out_.put(' ');
    out_.exact(view_.boxY());
    out_.raw(")\"/>\n");
    uint32_t tiles = 0; // a bit for each hatch whose tile is written
    for (const uint64_t key : hatches_) {
        const auto hatch = static_cast<uint32_t>(key >> 32);
        uint8_t rows[geo::kHatchSpacing];
        if ((tiles >> hatch & 1u) != 0 || !geo::hatchRows(hatch, rows)) continue;
        tiles |= 1u << hatch;
        out_.raw("<path id=\"t");
        out_.integer(hatch);
        out_.raw("\" d=\"");
        tilePath(out_, rows);
        out_.raw("\"/>\n");
    }
    for (size_t i = 0; i < hatches_.size(); ++i) {
        const uint64_t key = hatches_[i];
        const auto hatch = static_cast<uint32_t>(key >> 32);
        if ((tiles >> hatch & 1u) == 0) continue; // resolveBrush gives no other
        const auto color = static_cast<uint32_t>(key);
        out_.raw("<pattern id=\"");
        patternId(static_cast<uint32_t>(i));
        out_.raw("\" xlink:href=\"#h\"><use xlink:href=\"#t");
        out_.integer(hatch);
        out_.raw("\" fill=\"");
        out_.color(color);
        out_.raw("\"/></pattern>\n");
    }
    out_.raw("</defs>\n");
}

} // namespace drw::svg
