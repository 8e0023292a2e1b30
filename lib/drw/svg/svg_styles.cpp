// The structured SVG writer's pens and brushes (see svg_writer.h), as presentation attributes
// or as a class of the style sheet.
//
// Pens and brushes as the painter uses them at the document's size: a stroke never narrower
// than a pixel; dash patterns of the painter's lengths in pixels, with straight ends, solid pens
// with round ends; a fill of the brush colour, none, or a hatch. A hatch is a pattern of
// one-pixel lines 8 pixels apart, anchored where the painter's tiles are (the top-left corner of
// the image); one <pattern> per hatch and colour serves every object that uses it.
#include <cmath>

#include "svg_document.h"

namespace drw::svg {

namespace {

constexpr double kMaxPenPixels = 65536.0;

} // namespace

// ---- pens ----

double penPixels(const View& view, const VecPen& pen) {
    const double width = pen.width > 0 ? static_cast<double>(pen.width) * view.scale : 0;
    if (!(width >= 1.0)) return 1.0;
    return width < kMaxPenPixels ? width : kMaxPenPixels;
}

// The painter's dash pattern in pixels, growing with pens wider than 3 pixels; 0 entries for a
// solid pen.
int dashPattern(uint32_t style, double widthPixels, double (&dashes)[6]) {
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    const double* pattern = nullptr;
    int count = 0;
    switch (style) {
    case VEC_PEN_DASH:
        pattern = kDash;
        count = 2;
        break;
    case VEC_PEN_DOT:
        pattern = kDot;
        count = 2;
        break;
    case VEC_PEN_DASHDOT:
        pattern = kDashDot;
        count = 4;
        break;
    case VEC_PEN_DASHDOTDOT:
        pattern = kDashDotDot;
        count = 6;
        break;
    default:
        return 0;
    }
    const double unit = widthPixels > 3.0 ? widthPixels / 3.0 : 1.0;
    for (int i = 0; i < count; ++i)
        dashes[i] = pattern[i] * unit;
    return count;
}

StyleKey styleKey(const VecPen* pen, const VecBrush* brush) {
    StyleKey key;
    if (pen != nullptr && pen->style != VEC_PEN_NULL) {
        key.penStyle = pen->style <= VEC_PEN_DASHDOTDOT ? pen->style : uint32_t{VEC_PEN_SOLID};
        key.penWidth = pen->width > 0 ? pen->width : 0;
        key.penColor = pen->color & 0xFFFFFFu;
    }
    if (brush != nullptr && brush->style != VEC_BRUSH_NULL) {
        const bool hatched =
            brush->style == VEC_BRUSH_HATCHED && brush->hatch <= VEC_HATCH_DIAGCROSS;
        key.fill = hatched ? StyleKey::Hatch : StyleKey::Solid;
        key.fillColor = brush->color & 0xFFFFFFu;
        key.hatch = hatched ? brush->hatch : 0;
    }
    return key;
}

// Whether a polydraw path has closed and open figures.
void figureKinds(const PathData& path, bool& anyClosed, bool& anyOpen) {
    anyClosed = false;
    anyOpen = false;
    for (size_t i = 1; i < path.ops.size(); ++i) {
        if (path.ops[i] != PathData::Move) continue;
        (path.ops[i - 1] == PathData::Close ? anyClosed : anyOpen) = true;
    }
    if (!path.ops.empty()) (path.ops.back() == PathData::Close ? anyClosed : anyOpen) = true;
}

// The styles of an object's elements, in the order they are written: 0, 1 or 2 of them. A
// polydraw path's figures are left in `path`.
int objectStyles(uint32_t kind, const VecAnyObject& d, PathData& path, StyleKey (&keys)[2]) {
    switch (kind) {
    case VEC_LINE:
        keys[0] = styleKey(&d.line.pen, nullptr);
        return 1;
    case VEC_RECTANGLE:
        keys[0] = styleKey(&d.rectangle.pen, &d.rectangle.brush);
        return 1;
    case VEC_POLYLINE:
        keys[0] = styleKey(&d.polyline.pen, nullptr);
        return 1;
    case VEC_POLYGON:
        keys[0] = styleKey(&d.polygon.pen, &d.polygon.brush);
        return 1;
    case VEC_CURVE:
        keys[0] = styleKey(&d.curve.pen, nullptr);
        return 1;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        keys[0] = styleKey(&d.curveEx.pen, nullptr);
        return 1;
    case VEC_POLYDRAW: {
        const VecPolyDraw& p = d.polyDraw;
        path.clear();
        if (!finitePoints(p.points, p.pointCount) || p.pointTypes == nullptr) return 0;
        polyDraw(path, p.points, p.pointCount, p.pointTypes);
        bool anyClosed = false;
        bool anyOpen = false;
        figureKinds(path, anyClosed, anyOpen);
        const bool fills = p.brush.style != VEC_BRUSH_NULL && anyClosed;
        if (fills && anyOpen) {
            keys[0] = styleKey(nullptr, &p.brush);
            keys[1] = styleKey(&p.pen, nullptr);
            return 2;
        }
        keys[0] = styleKey(&p.pen, fills ? &p.brush : nullptr);
        return 1;
    }
    case VEC_ELLIPSE:
        keys[0] = styleKey(&d.ellipse.pen, &d.ellipse.brush);
        return 1;
    case VEC_CIRCLE:
        keys[0] = styleKey(&d.circle.pen, &d.circle.brush);
        return 1;
    case VEC_ARC:
        keys[0] = styleKey(&d.arc.pen, nullptr);
        return 1;
    case VEC_PIE:
    case VEC_CHORD:
        keys[0] = styleKey(&d.filledArc.pen, &d.filledArc.brush);
        return 1;
    default:
        return 0;
    }
}

// The style's properties, as presentation attributes or (with `css`) as declarations.
void Writer::properties(const StyleKey& key, bool css) {
    auto open = [&](const char* name) {
        if (css) {
            out_.raw(name);
            out_.put(':');
        } else {
            out_.put(' ');
            out_.raw(name);
            out_.raw("=\"");
        }
    };
    auto close = [&] { out_.put(css ? ';' : '"'); };
    if (key.fill == StyleKey::Hatch) {
        const HatchKey hatch{key.hatch, key.fillColor};
        if (hatchesSeen_.insert(hatch).second) hatches_.push_back(hatch);
        open("fill");
        out_.raw("url(#hatch");
        out_.integer(key.hatch);
        out_.put('-');
        out_.hex(key.fillColor);
        out_.put(')');
        close();
    } else if (key.fill == StyleKey::Solid) {
        open("fill");
        out_.color(key.fillColor);
        close();
    } // no fill: the root's, none
    open("stroke");
    if (key.penStyle == VEC_PEN_NULL) {
        out_.raw("none");
        close();
        return;
    }
    out_.color(key.penColor);
    close();
    VecPen pen{};
    pen.style = key.penStyle;
    pen.width = key.penWidth;
    const double pixels = penPixels(view_, pen);
    // The pen's own width where the painter uses it; a pen the painter widens to a pixel takes
    // the root's stroke width, a pixel.
    if (pen.width > 0 && pixels == static_cast<double>(pen.width) * view_.scale) {
        open("stroke-width");
        out_.integer(pen.width);
        close();
    } else if (pixels != 1.0) {
        open("stroke-width");
        out_.derived(pixels * view_.pixel());
        close();
    }
    double dashes[6];
    const int count = dashPattern(pen.style, pixels, dashes);
    if (count > 0) {
        open("stroke-dasharray");
        for (int i = 0; i < count; ++i) {
            if (i > 0) out_.put(' ');
            out_.derived(dashes[i] * view_.pixel());
        }
        close();
        open("stroke-linecap");
        out_.raw("butt");
        close();
    }
}

// The element's style: the class of a style that recurs, else its attributes.
void Writer::style(const StyleKey& key) {
    const auto found = styles_->find(key);
    if (found != styles_->end() && found->second.id >= 0) {
        out_.raw(" class=\"s");
        out_.integer(found->second.id);
        out_.put('"');
        return;
    }
    properties(key, false);
}

} // namespace drw::svg
