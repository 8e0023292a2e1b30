/*
 * Fills the kernel's description structures and returns them by value. Shapes get their header
 * from describe, directly or through pointList, and then their geometry, pen and brush; pens,
 * brushes and layers are zeroed here and carry their own size. Points, point types and text are
 * held as pointers into the caller's storage.
 */
#include "vector_builder.h"

namespace vecdesc {

VecPoint point(double x, double y) {
    return VecPoint{x, y, 0, 0};
}

VecPen pen(uint32_t color, int32_t width, uint32_t style) {
    VecPen p{};
    p.size = sizeof p;
    p.style = style;
    p.width = width;
    p.color = color;
    return p;
}

// Shapes default to a solid pen, so a test that wants no outline has to pass this one.
VecPen nullPen() {
    return pen(0, 1, VEC_PEN_NULL);
}

VecBrush brush(uint32_t color, uint32_t style, uint32_t hatch) {
    VecBrush b{};
    b.size = sizeof b;
    b.style = style;
    b.color = color;
    b.hatch = hatch;
    return b;
}

VecBrush nullBrush() {
    return brush(0, VEC_BRUSH_NULL);
}

// The parameter hides the function pen, which is why the declarations write the default as
// vecdesc::pen().
VecPointObject vertex(VecPoint position, const VecPen& pen) {
    VecPointObject d = describe<VecPointObject>(VEC_POINT);
    d.position = position;
    d.pen = pen;
    return d;
}

VecLine line(VecPoint a, VecPoint b, const VecPen& pen) {
    VecLine d = describe<VecLine>(VEC_LINE);
    d.pointA = a;
    d.pointB = b;
    d.pen = pen;
    return d;
}

VecRectangle rectangle(VecPoint a, VecPoint b, const VecPen& pen, const VecBrush& brush) {
    VecRectangle d = describe<VecRectangle>(VEC_RECTANGLE);
    d.pointA = a;
    d.pointB = b;
    d.pen = pen;
    d.brush = brush;
    return d;
}

VecEllipse ellipse(VecPoint centre, double rx, double ry, const VecPen& pen,
                   const VecBrush& brush) {
    VecEllipse d = describe<VecEllipse>(VEC_ELLIPSE);
    d.center = centre;
    d.radiusX = rx;
    d.radiusY = ry;
    d.pen = pen;
    d.brush = brush;
    return d;
}

VecCircle circle(VecPoint centre, double r, const VecPen& pen, const VecBrush& brush) {
    VecCircle d = describe<VecCircle>(VEC_CIRCLE);
    d.center = centre;
    d.radius = r;
    d.pen = pen;
    d.brush = brush;
    return d;
}

// The sweep is an extent, not an end angle: start 10 with sweep 30 ends at 40.
VecArc arc(VecPoint centre, double r, double start, double sweep, const VecPen& pen) {
    VecArc d = describe<VecArc>(VEC_ARC);
    d.center = centre;
    d.radius = r;
    d.startAngle = start;
    d.sweepAngle = sweep;
    d.pen = pen;
    return d;
}

// The kind goes into the header unchecked, so it must be one whose description is a VecFilledArc.
VecFilledArc filledArc(uint32_t kind, VecPoint centre, double r, double start, double sweep,
                       const VecPen& pen, const VecBrush& brush) {
    VecFilledArc d = describe<VecFilledArc>(kind);
    d.center = centre;
    d.radius = r;
    d.startAngle = start;
    d.sweepAngle = sweep;
    d.pen = pen;
    d.brush = brush;
    return d;
}

// Adding to the vector afterwards may move its storage and leave the description's pointer
// dangling.
VecPolyline polyline(std::vector<VecPoint>& points, const VecPen& pen) {
    return pointList<VecPolyline>(VEC_POLYLINE, points, pen);
}

VecPolygon polygon(std::vector<VecPoint>& points, const VecPen& pen, const VecBrush& brush) {
    VecPolygon d = pointList<VecPolygon>(VEC_POLYGON, points, pen);
    d.brush = brush;
    d.filled = 1;
    return d;
}

VecCurve curve(std::vector<VecPoint>& points, const VecPen& pen) {
    return pointList<VecCurve>(VEC_CURVE, points, pen);
}

VecCurveEx curveEx(uint32_t kind, std::vector<VecPoint>& points, bool closed, const VecPen& pen) {
    VecCurveEx d = pointList<VecCurveEx>(kind, points, pen);
    d.closed = closed ? 1 : 0;
    return d;
}

VecPolyDraw polyDraw(std::vector<VecPoint>& points, std::vector<uint8_t>& types, const VecPen& pen,
                     const VecBrush& brush) {
    VecPolyDraw d = pointList<VecPolyDraw>(VEC_POLYDRAW, points, pen);
    // No length is stored for the types: the count comes from points, so types needs at least one
    // entry per point.
    d.pointTypes = types.data();
    d.brush = brush;
    return d;
}

VecText text(const std::u16string& text, VecPoint anchor, double height, uint32_t alignment,
             const VecPen& pen) {
    VecText d = describe<VecText>(VEC_TEXT);
    d.anchor = anchor;
    // The cast is needed because the field is not const. A temporary string would be gone after
    // the full expression, so pass one that outlives the description.
    d.text = const_cast<char16_t*>(text.c_str());
    d.alignment = alignment;
    d.height = height;
    d.pen = pen;
    // The byte size of the font structure, not the letter height, which is set above.
    d.fontSize = sizeof(LOGFONTW);
    return d;
}

LayerDescription layerDescription(const char16_t* name) {
    LayerDescription d{};
    d.size = sizeof d;
    // Stops after 63 units, so a name of 70 is cut to its first 63. The terminator is not copied;
    // it comes from the zero fill.
    for (int i = 0; name[i] != 0 && i < 63; ++i)
        d.name[i] = name[i];
    d.primaryAttribute = 1;
    return d;
}

} // namespace vecdesc
