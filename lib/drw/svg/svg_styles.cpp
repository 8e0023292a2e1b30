// The structured SVG writer's pens and brushes (see svg_writer.h), as presentation attributes
// or as a class of the style sheet.
//
// Pens and brushes as the shared geometry resolves them at the document's size: a stroke never
// narrower than a pixel; dash patterns of the painter's lengths in pixels, with straight ends,
// solid pens with round ends; a fill of the brush colour, none, or a hatch. A hatch is a pattern
// of one-pixel lines kHatchSpacing pixels apart, anchored where the painter's tiles are (the
// top-left corner of the image); one <pattern> per hatch and colour serves every object that
// uses it.
#include <cmath>

#include "svg_document.h"

namespace drw::svg {

uint64_t StyleKey::hash() const {
    // The fields packed into two words, each mixed: the table takes the low bits, which must
    // change with every field.
    const uint64_t pen = uint64_t{penColor} << 32 | static_cast<uint32_t>(penWidth) << 3 | penStyle;
    const uint64_t brush = uint64_t{fillColor} << 32 | hatch << 2 | fill;
    return mixBits(pen ^ mixBits(brush));
}

StyleKey styleKey(const geo::Pen* pen, const VecPen* model, const geo::Fill* fill) {
    StyleKey key;
    if (pen != nullptr && pen->visible) {
        key.penStyle = pen->dashCount > 0 ? model->style : uint32_t{VEC_PEN_SOLID};
        key.penWidth = model->width > 0 ? model->width : 0;
        key.penColor = pen->color;
    }
    if (fill != nullptr && fill->kind != geo::Fill::None) {
        key.fill = fill->kind;
        key.fillColor = fill->color;
        key.hatch = fill->kind == geo::Fill::Hatch ? fill->hatch : 0;
    }
    return key;
}

namespace {

// The style of a shape whose geometry the writer writes from the description itself.
StyleKey simple(const VecPen& pen, const VecBrush* brush, double scale) {
    const geo::Pen p = geo::resolvePen(pen, scale);
    if (brush == nullptr) return styleKey(&p, &pen, nullptr);
    const geo::Fill f = geo::resolveBrush(*brush);
    return styleKey(&p, &pen, &f);
}

} // namespace

int objectStyles(uint32_t kind, const VecAnyObject& d, double scale, geo::Shape& shape,
                 StyleKey (&keys)[2]) {
    switch (kind) {
    case VEC_LINE:
        keys[0] = simple(d.line.pen, nullptr, scale);
        return 1;
    case VEC_RECTANGLE:
        keys[0] = simple(d.rectangle.pen, &d.rectangle.brush, scale);
        return 1;
    case VEC_POLYLINE:
        keys[0] = simple(d.polyline.pen, nullptr, scale);
        return 1;
    case VEC_POLYGON:
        keys[0] = simple(d.polygon.pen, &d.polygon.brush, scale);
        return 1;
    case VEC_ELLIPSE:
        keys[0] = simple(d.ellipse.pen, &d.ellipse.brush, scale);
        return 1;
    case VEC_CIRCLE:
        keys[0] = simple(d.circle.pen, &d.circle.brush, scale);
        return 1;
    case VEC_ARC:
        keys[0] = simple(d.arc.pen, nullptr, scale);
        return 1;
    case VEC_PIE:
    case VEC_CHORD:
        keys[0] = simple(d.filledArc.pen, &d.filledArc.brush, scale);
        return 1;
    case VEC_CURVE:
    case VEC_QUADCURVE:
    case VEC_SPLINE:
    case VEC_POLYDRAW:
        break;
    default:
        return 0;
    }
    // The outline from the shared geometry: a polydraw path that fills only its closed figures
    // is the fill of those, then the stroke of every figure.
    if (!geo::buildShape(kind, d, scale, shape)) return 0;
    const VecPen& pen = kind == VEC_CURVE      ? d.curve.pen
                        : kind == VEC_POLYDRAW ? d.polyDraw.pen
                                               : d.curveEx.pen;
    if (shape.fillClosedOnly) {
        keys[0] = styleKey(nullptr, nullptr, &shape.fill);
        keys[1] = styleKey(&shape.pen, &pen, nullptr);
        return 2;
    }
    keys[0] = styleKey(&shape.pen, &pen, &shape.fill);
    return 1;
}

void Writer::open(const char* name, bool css) {
    if (css) {
        out_.raw(name);
        out_.put(':');
    } else {
        out_.put(' ');
        out_.raw(name);
        out_.raw("=\"");
    }
}

geo::Pen Writer::resolved(uint32_t penStyle, int32_t penWidth) const {
    VecPen model{};
    model.style = penStyle;
    model.width = penWidth;
    return geo::resolvePen(model, view_.scale);
}

// A hatch pattern's id: "p" and its number in base 62, short since a drawing of many colours
// has about as many patterns as hatched shapes.
void Writer::patternId(uint32_t number) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[number % 62];
        number /= 62;
    } while (number > 0);
    out_.put('p');
    while (count > 0)
        out_.put(digits[--count]);
}

// The style's properties, as presentation attributes or (with `css`) as declarations; with
// `dashClass`, without the dashes, which the element's dash class gives.
void Writer::properties(const StyleKey& key, bool css, bool dashClass) {
    if (key.fill == geo::Fill::Hatch) {
        const uint64_t hatch = uint64_t{key.hatch} << 32 | key.fillColor;
        bool added = false;
        const uint32_t number = hatchIds_.number(hatch, added);
        if (added) hatches_.push_back(hatch);
        open("fill", css);
        out_.raw("url(#");
        patternId(number);
        out_.put(')');
        close(css);
    } else if (key.fill == geo::Fill::Solid) {
        open("fill", css);
        out_.color(key.fillColor);
        close(css);
    } // no fill: the root's, none
    if (key.penStyle == VEC_PEN_NULL) {
        // No stroke: SVG's initial value, which nothing above an element changes.
        if (css) {
            open("stroke", css);
            out_.raw("none");
            close(css);
        }
        return;
    }
    open("stroke", css);
    out_.color(key.penColor);
    close(css);
    const geo::Pen pen = resolved(key.penStyle, key.penWidth);
    // The pen's own width where the painter uses it; a pen the painter widens to a pixel takes
    // the root's stroke width, a pixel.
    if (key.penWidth > 0 && pen.width == static_cast<double>(key.penWidth) * view_.scale) {
        open("stroke-width", css);
        out_.integer(key.penWidth);
        close(css);
    } else if (pen.width != 1.0) {
        open("stroke-width", css);
        out_.derived(pen.width * view_.pixel());
        close(css);
    }
    if (pen.dashCount > 0 && !dashClass) dashProperties(pen, css);
}

// A dashed pen's dash array, in the painter's lengths, and its straight ends.
void Writer::dashProperties(const geo::Pen& pen, bool css) {
    open("stroke-dasharray", css);
    for (int i = 0; i < pen.dashCount; ++i) {
        if (i > 0) out_.put(' ');
        out_.derived(pen.dashes[i] * view_.pixel());
    }
    close(css);
    open("stroke-linecap", css);
    out_.raw("butt");
    close(css);
}

// The element's style: the class of a style that recurs, else its attributes (and the class of
// its dashes).
void Writer::style(const StyleKey& key) {
    const int64_t id = styles_->id(key);
    if (id >= 0) {
        out_.raw(" class=\"s");
        out_.integer(id);
        out_.put('"');
        return;
    }
    if (DashClasses::dashed(key)) {
        const int64_t dash = dashes_->ids.find(DashClasses::key(key));
        if (dash >= 0) {
            properties(key, false, true);
            out_.raw(" class=\"d");
            out_.integer(dash);
            out_.put('"');
            return;
        }
    }
    properties(key, false);
}

} // namespace drw::svg
