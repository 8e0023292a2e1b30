// Where the fields of each kind's description are, made once at compile time.

#include "vector_record_layout.h"

namespace vec::record {

namespace {

// Builds a table of byte offsets, one entry per kind, that lets storing and expanding treat the
// kinds with the same loops. makeLayout fills an entry through the small helpers and makeTable
// runs it over the kinds below kKindLimit, all in constant evaluation, so writing past an entry's
// arrays would stop the build. The order in which points, scalars and words are added is the order
// in which each group lies in a record, and a negative offset marks a block that a kind lacks.
constexpr void withPen(KindLayout& l, size_t pen) {
    l.pen = static_cast<int16_t>(pen);
    l.words[l.wordCount++] = static_cast<uint16_t>(pen + offsetof(VecPen, color));
}

constexpr void withBrush(KindLayout& l, size_t brush) {
    l.brush = static_cast<int16_t>(brush);
    // As with the pen, the colour stays with the object and is zeroed in the interned block, so
    // brushes that differ in colour alone share one entry.
    l.words[l.wordCount++] = static_cast<uint16_t>(brush + offsetof(VecBrush, color));
}

constexpr void withPoint(KindLayout& l, size_t offset) {
    l.points[l.pointCount++] = static_cast<uint16_t>(offset);
}

constexpr void withScalar(KindLayout& l, size_t offset) {
    l.scalars[l.scalarCount++] = static_cast<uint16_t>(offset);
}

template <class T> constexpr void withArray(KindLayout& l) {
    l.array = static_cast<int16_t>(offsetof(T, points));
    l.arrayCount = static_cast<int16_t>(offsetof(T, pointCount));
    withPen(l, offsetof(T, pen));
}

constexpr KindLayout makeLayout(uint32_t kind) {
    KindLayout l;
    l.known = true;
    switch (kind) {
    case VEC_POINT:
        withPoint(l, offsetof(VecPointObject, position));
        withPen(l, offsetof(VecPointObject, pen));
        break;
    case VEC_LINE:
        withPoint(l, offsetof(VecLine, pointA));
        withPoint(l, offsetof(VecLine, pointB));
        withPen(l, offsetof(VecLine, pen));
        break;
    case VEC_RECTANGLE:
        withPoint(l, offsetof(VecRectangle, pointA));
        withPoint(l, offsetof(VecRectangle, pointB));
        withPen(l, offsetof(VecRectangle, pen));
        withBrush(l, offsetof(VecRectangle, brush));
        break;
    case VEC_POLYLINE:
        withArray<VecPolyline>(l);
        break;
    case VEC_CURVE:
        withArray<VecCurve>(l);
        break;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        withArray<VecCurveEx>(l);
        break;
    case VEC_POLYGON:
        withArray<VecPolygon>(l);
        withBrush(l, offsetof(VecPolygon, brush));
        break;
    case VEC_POLYDRAW:
        withArray<VecPolyDraw>(l);
        l.types = static_cast<int16_t>(offsetof(VecPolyDraw, pointTypes));
        withBrush(l, offsetof(VecPolyDraw, brush));
        break;
    case VEC_ELLIPSE:
        withPoint(l, offsetof(VecEllipse, center));
        withPen(l, offsetof(VecEllipse, pen));
        withBrush(l, offsetof(VecEllipse, brush));
        withScalar(l, offsetof(VecEllipse, radiusX));
        withScalar(l, offsetof(VecEllipse, radiusY));
        break;
    case VEC_CIRCLE:
        withPoint(l, offsetof(VecCircle, center));
        withPen(l, offsetof(VecCircle, pen));
        withBrush(l, offsetof(VecCircle, brush));
        // Scalars share the record's one width with the coordinates: a flat circle at (10, 20)
        // with radius 2.5 needs float for the radius, so all three values take 4 bytes, 12 in
        // place of 6.
        withScalar(l, offsetof(VecCircle, radius));
        break;
    case VEC_ARC:
        withPoint(l, offsetof(VecArc, center));
        withPen(l, offsetof(VecArc, pen));
        withScalar(l, offsetof(VecArc, radius));
        withScalar(l, offsetof(VecArc, startAngle));
        withScalar(l, offsetof(VecArc, sweepAngle));
        break;
    case VEC_PIE:
    case VEC_CHORD:
        withPoint(l, offsetof(VecFilledArc, center));
        withPen(l, offsetof(VecFilledArc, pen));
        withBrush(l, offsetof(VecFilledArc, brush));
        withScalar(l, offsetof(VecFilledArc, radius));
        withScalar(l, offsetof(VecFilledArc, startAngle));
        withScalar(l, offsetof(VecFilledArc, sweepAngle));
        break;
    case VEC_TEXT:
        withPoint(l, offsetof(VecText, anchor));
        withPen(l, offsetof(VecText, pen));
        withScalar(l, offsetof(VecText, height));
        withScalar(l, offsetof(VecText, textExtra));
        // A record has a single count, which here is the text's length, so a kind cannot have both
        // a text and an array.
        l.text = static_cast<int16_t>(offsetof(VecText, text));
        l.words[l.wordCount++] = offsetof(VecText, alignment);
        // These font fields are kept per object, so texts that differ only in height or rotation
        // can share a rest. Each word must be a 4-byte field, as putGeometry copies it as
        // uint32_t.
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfHeight);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfWidth);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfEscapement);
        l.words[l.wordCount++] = offsetof(VecText, font) + offsetof(LOGFONTW, lfOrientation);
        break;
    case VEC_RASTER:
        withPoint(l, offsetof(VecRaster, pointA));
        withPoint(l, offsetof(VecRaster, pointB));
        l.bitmap = static_cast<int16_t>(offsetof(VecRaster, bitmap));
        break;
    default:
        // Makes storeRecord and replaceRecord throw for such a kind before they change anything.
        l.known = false;
        break;
    }
    return l;
}

constexpr LayoutTable makeTable() {
    LayoutTable table;
    for (uint32_t k = 0; k < kKindLimit; ++k)
        table.kinds[k] = makeLayout(k);
    return table;
}

constexpr LayoutTable kLayouts = makeTable();

// The rest of a description is stored without its pen and brush blocks, the pen first.
constexpr bool penBeforeBrush() {
    // The brush must start at or after the pen's end: scatterRest fills around them in that order,
    // and findShared cuts out the brush first to keep the pen's offset valid. With a 32-byte pen
    // at 40, a brush at 72 passes and one at 64 does not.
    for (const KindLayout& l : kLayouts.kinds)
        if (l.pen >= 0 && l.brush >= 0 && l.brush < l.pen + static_cast<int>(sizeof(VecPen)))
            return false;
    return true;
}
static_assert(penBeforeBrush());

} // namespace

const LayoutTable kLayoutTable = kLayouts;

} // namespace vec::record
