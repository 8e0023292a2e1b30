// Text on a PDF page, where the painter puts it: the face cairo's font selection finds, laid out
// unhinted and kerned at the reference size and aligned by its ascent and descent
// (geometry_fonts.h), each glyph shown from its place with the page's Type 3 fonts
// (pdf_fonts.cpp), then the underline and the strike-out filled as the shared geometry places
// them.
//
// The text matrix maps an em onto the text's size, turned counter-clockwise about the anchor;
// the glyphs of a run go in one TJ for each font and baseline, each moved from where the one
// before leaves the pen to its own place.
#include "pdf_text.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "pdf_fonts.h"
#include "pdf_numbers.h"
#include "pdf_page.h"

namespace drw::pdf {

struct PageText::State {
    geo::TextFaces faces;
    geo::CairoTextMeasure measure{&faces}; // for the underline and the strike-out
    PageFonts fonts;
    Flattened flat; // huge glyphs' outlines, clipped
};

PageText::PageText() : state_(std::make_unique<State>()) {}

PageText::~PageText() = default;

namespace {

// Text of more than this many pixels to the em is filled as its glyphs' outlines clipped to
// the page, as the painter fills them: readers draw a glyph from a mask or a path of its own in
// fixed-point device coordinates, which such sizes overflow (a page shown black or nothing).
constexpr double kMaxGlyphPixels = 1e6;
constexpr double kFlatness = 0.1; // pixels

// Points in the text's own frame (reference units, x along the text, y down across it) to
// drawing units (y up).
struct Placement {
    geo::Point anchor;
    double c, s; // cosine and sine of the turn, times the drawing units of a reference unit

    geo::Point operator()(double u, double v) const {
        return {anchor.x + u * c + v * s, anchor.y + u * s - v * c};
    }
};

// Whether the box, placed, can touch `visible` grown by `reach`.
bool touches(const geo::Box& box, const geo::Box& visible, double reach) {
    return box.maxX >= visible.minX - reach && box.minX <= visible.maxX + reach &&
           box.maxY >= visible.minY - reach && box.minY <= visible.maxY + reach;
}

geo::Box placedBox(const geo::TextLayout& l, const Placement& place) {
    geo::Box box;
    for (double u : {l.left, l.right}) {
        for (double v : {l.top, l.bottom}) {
            const geo::Point p = place(u, v);
            box.add(p.x, p.y);
        }
    }
    return box;
}

// Decimals that place a point within a thousandth of a pixel, and a text matrix's entries so
// that a glyph a hundred ems along is placed as well.
int placesFor(double scale) {
    return std::max(3, decimalsFor(1e-5 / scale));
}

void appendPoint(std::string& out, const geo::Point& p, int decimals, const char* op) {
    appendFixed(out, p.x, decimals);
    out.push_back(' ');
    appendFixed(out, p.y, decimals);
    out.push_back(' ');
    out += op;
    out.push_back('\n');
}

void appendColor(std::string& out, uint32_t color) {
    for (int shift : {0, 8, 16}) {
        appendFixed(out, ((color >> shift) & 0xFFu) / 255.0, 4);
        out.push_back(' ');
    }
    out += "rg\n";
}

// The characters each glyph shows, from cairo's clusters: a cluster's text goes to its first
// glyph (so that a ligature gives back every character it joins), the others show none.
std::vector<std::string_view> glyphTexts(const geo::KernedGlyphs& kerned, std::string_view utf8) {
    std::vector<std::string_view> texts(static_cast<size_t>(kerned.count));
    if (kerned.clusterCount <= 0) return texts;
    const bool backward = (kerned.clusterFlags & CAIRO_TEXT_CLUSTER_FLAG_BACKWARD) != 0;
    size_t byte = backward ? utf8.size() : 0;
    size_t glyph = 0;
    for (int i = 0; i < kerned.clusterCount; ++i) {
        const auto bytes = static_cast<size_t>(kerned.clusters[i].num_bytes);
        const auto glyphs = static_cast<size_t>(kerned.clusters[i].num_glyphs);
        if (bytes > (backward ? byte : utf8.size() - byte) || glyphs > texts.size() - glyph) break;
        if (backward) byte -= bytes;
        if (glyphs > 0) texts[glyph] = utf8.substr(byte, bytes);
        if (!backward) byte += bytes;
        glyph += glyphs;
    }
    return texts;
}

} // namespace

namespace {

struct RunFrame {
    geo::TextLayout layout;
    Placement place;
    double size; // the em in drawing units
    double c, s; // the turn
    int decimals;
};

void appendHexCode(std::string& out, uint8_t code, bool& inString) {
    static const char kHex[] = "0123456789ABCDEF";
    if (inString) {
        out.pop_back(); // the string's '>': the code joins it
    } else {
        out.push_back('<');
    }
    out.push_back(kHex[code >> 4]);
    out.push_back(kHex[code & 0xF]);
    out.push_back('>');
    inString = true;
}

// The glyphs: a TJ for each stretch of one font and one baseline.
void showGlyphs(PageFonts& fonts, geo::TextFace& face, const geo::KernedGlyphs& kerned,
                const std::vector<std::string_view>& texts, const RunFrame& f,
                std::string& content) {
    int32_t font = -1;
    double penX = 0; // where the last glyph left the pen, reference units along the text
    double baseline = 0;
    bool open = false;
    bool inString = false;
    for (int i = 0; i < kerned.count; ++i) {
        const cairo_glyph_t& g = kerned.glyphs[i];
        const GlyphCode code = fonts.code(face, g.index, texts[static_cast<size_t>(i)]);
        if (!open || code.font != font || g.y != baseline) {
            if (open) content += "] TJ\n";
            if (code.font != font) content += "/F" + std::to_string(code.font) + " 1 Tf\n";
            font = code.font;
            baseline = g.y;
            penX = g.x;
            for (double v : {f.size * f.c, f.size * f.s, -f.size * f.s, f.size * f.c}) {
                appendFixed(content, v, f.decimals);
                content.push_back(' ');
            }
            const geo::Point origin = f.place(f.layout.x + g.x, f.layout.y + g.y);
            appendPoint(content, origin, f.decimals, "Tm");
            content.push_back('[');
            open = true;
            inString = false;
        } else {
            // TJ's numbers move the pen back by thousandths of an em.
            const double move = std::round((penX - g.x) / geo::kReferenceTextSize * 1e6) / 1e3;
            if (move != 0) {
                appendFixed(content, move, 3);
                content.push_back(' ');
                penX -= move / 1e3 * geo::kReferenceTextSize;
                inString = false;
            }
        }
        appendHexCode(content, code.code, inString);
        penX += code.width;
    }
    if (open) content += "] TJ\n";
}

// The glyphs' outlines filled (non-zero), flattened where they can touch `guard` and clipped
// to it, for text too large to show as glyphs.
void fillOutlines(geo::TextFaces& faces, geo::TextFace& face, const geo::KernedGlyphs& kerned,
                  const RunFrame& f, const geo::Box& guard, double tolerance, Flattened& flat,
                  std::string& content) {
    geo::Outline outline;
    for (int i = 0; i < kerned.count; ++i) {
        const cairo_path_t* path = faces.outline(face, kerned.glyphs[i].index);
        if (path == nullptr) continue;
        const double gx = f.layout.x + kerned.glyphs[i].x;
        const double gy = f.layout.y + kerned.glyphs[i].y;
        auto at = [&](const cairo_path_data_t& d) {
            return f.place(gx + d.point.x, gy + d.point.y);
        };
        for (int j = 0; j < path->num_data; j += path->data[j].header.length) {
            const cairo_path_data_t* d = &path->data[j];
            switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                outline.move(at(d[1]));
                break;
            case CAIRO_PATH_LINE_TO:
                outline.line(at(d[1]));
                break;
            case CAIRO_PATH_CURVE_TO:
                outline.cubic(at(d[1]), at(d[2]), at(d[3]));
                break;
            case CAIRO_PATH_CLOSE_PATH:
                outline.close();
                break;
            }
        }
    }
    flattenOutline(outline, guard, tolerance, flat);
    bool any = false;
    const size_t figures = flat.starts.size();
    for (size_t k = 0; k < figures; ++k) {
        const size_t begin = flat.starts[k];
        const size_t end = k + 1 < figures ? flat.starts[k + 1] : flat.points.size();
        if (end - begin < 3) continue; // encloses nothing
        flat.polygon.assign(flat.points.begin() + static_cast<ptrdiff_t>(begin),
                            flat.points.begin() + static_cast<ptrdiff_t>(end));
        // Each figure clipped keeps its winding inside the guard: the non-zero fill of the
        // pieces is the fill of the whole.
        clipPolygon(flat, guard);
        for (size_t n = 0; n < flat.polygon.size() && flat.polygon.size() >= 3; ++n)
            appendPoint(content, flat.polygon[n], f.decimals, n == 0 ? "m" : "l");
        if (flat.polygon.size() >= 3) {
            content += "h\n";
            any = true;
        }
    }
    if (any) content += "f\n";
}

// The underline and the strike-out, each a filled rectangle along the run's whole advance.
void appendLines(geo::CairoTextMeasure& measure, const geo::TextRun& run, const geo::Box& visible,
                 double reach, int decimals, std::string& content) {
    geo::TextMetrics metrics;
    if (!measure.measure(run, true, metrics)) return;
    geo::TextLine lines[2];
    const int count = geo::textLines(run, metrics, lines);
    std::string path;
    for (int i = 0; i < count; ++i) {
        const geo::TextLine& line = lines[i];
        const double dx = line.to.x - line.from.x;
        const double dy = line.to.y - line.from.y;
        const double length = std::hypot(dx, dy);
        if (!(length > 0) || !std::isfinite(length)) continue;
        // Half the thickness across the line, on each side.
        const double nx = -dy / length * line.thickness / 2;
        const double ny = dx / length * line.thickness / 2;
        const geo::Point corners[4] = {{line.from.x + nx, line.from.y + ny},
                                       {line.to.x + nx, line.to.y + ny},
                                       {line.to.x - nx, line.to.y - ny},
                                       {line.from.x - nx, line.from.y - ny}};
        geo::Box box;
        for (const geo::Point& p : corners)
            box.add(p.x, p.y);
        if (!touches(box, visible, reach)) continue;
        for (int k = 0; k < 4; ++k)
            appendPoint(path, corners[k], decimals, k == 0 ? "m" : "l");
        path += "h\n";
    }
    if (path.empty()) return;
    content += path;
    content += "f\n"; // non-zero: where the two lines cross
}

} // namespace

bool PageText::show(const geo::TextRun& run, double scale, const geo::Box& visible,
                    std::string& content) {
    try {
        const double pixels = run.size * scale;
        if (!(pixels >= geo::kMinTextPixels) || !std::isfinite(pixels)) return true;
        if (!std::isfinite(run.anchor.x) || !std::isfinite(run.anchor.y)) return true;
        State& state = *state_;
        geo::TextFace* face = state.faces.find(run.face, run.bold, run.italic);
        if (face == nullptr || !geo::TextFaces::referenceFont(*face)) return true;
        const geo::RunLayout laidOut(*face, run.text, run.align, true);
        const geo::KernedGlyphs& kerned = laidOut.glyphs;
        if (kerned.count <= 0) return true;
        RunFrame f{};
        f.layout = laidOut.layout;
        const double angle = run.angle * (std::numbers::pi / 180.0);
        f.c = std::cos(angle);
        f.s = std::sin(angle);
        f.size = run.size;
        const double unit = run.size / geo::kReferenceTextSize;
        f.place = Placement{run.anchor, f.c * unit, f.s * unit};
        f.decimals = placesFor(scale);
        const double reach = 2 / scale; // as the painter culls: two pixels around
        const bool glyphsShown = touches(placedBox(f.layout, f.place), visible, reach);

        std::string ops;
        if (glyphsShown && pixels > kMaxGlyphPixels) {
            fillOutlines(state.faces, *face, kerned, f, visible.grown(1 / scale), kFlatness / scale,
                         state.flat, ops);
        } else if (glyphsShown) {
            ops += "BT\n";
            showGlyphs(state.fonts, *face, kerned, glyphTexts(kerned, run.text), f, ops);
            ops += "ET\n";
        }
        if (run.underline || run.strikeOut)
            appendLines(state.measure, run, visible, reach, f.decimals, ops);
        if (ops.empty()) return true;
        content += "q\n";
        appendColor(content, run.color);
        content += ops;
        content += "Q\n";
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool PageText::writeFonts(ObjectSink& sink, std::string& resources) {
    try {
        return state_->fonts.write(state_->faces, sink, resources);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace drw::pdf
