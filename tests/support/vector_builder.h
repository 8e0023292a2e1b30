// Builders of vector kernel descriptions for tests: every description starts zero-filled and
// initialised by the kernel, with its size and kind set, and takes its points, pen and brush
// as arguments. Point-list descriptions point into the caller's vectors, which must outlive
// the add; a text points into the caller's string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vector_kernel.h"

namespace vecdesc {

// A zero-filled description of the kind, initialised by the kernel, with size and kind set.
template <class T> T describe(uint32_t kind) {
    T d{};
    vecInitObject(&d.header);
    d.header.size = sizeof(T);
    d.header.objectKind = kind;
    return d;
}

// A drawing point (y grows upwards).
VecPoint point(double x, double y);

VecPen pen(uint32_t color = 0, int32_t width = 1, uint32_t style = VEC_PEN_SOLID);
VecPen nullPen();
VecBrush brush(uint32_t color = 0, uint32_t style = VEC_BRUSH_SOLID, uint32_t hatch = 0);
VecBrush nullBrush();

VecPointObject vertex(VecPoint position, const VecPen& pen = vecdesc::pen());
VecLine line(VecPoint a, VecPoint b, const VecPen& pen = vecdesc::pen());
VecRectangle rectangle(VecPoint a, VecPoint b, const VecPen& pen = vecdesc::pen(),
                       const VecBrush& brush = vecdesc::brush());
VecEllipse ellipse(VecPoint centre, double rx, double ry, const VecPen& pen = vecdesc::pen(),
                   const VecBrush& brush = vecdesc::brush());
VecCircle circle(VecPoint centre, double r, const VecPen& pen = vecdesc::pen(),
                 const VecBrush& brush = vecdesc::brush());
VecArc arc(VecPoint centre, double r, double start, double sweep,
           const VecPen& pen = vecdesc::pen());
VecFilledArc filledArc(uint32_t kind, VecPoint centre, double r, double start, double sweep,
                       const VecPen& pen = vecdesc::pen(),
                       const VecBrush& brush = vecdesc::brush());
VecPolyline polyline(std::vector<VecPoint>& points, const VecPen& pen = vecdesc::pen());
VecPolygon polygon(std::vector<VecPoint>& points, const VecPen& pen = vecdesc::pen(),
                   const VecBrush& brush = vecdesc::brush());
VecCurve curve(std::vector<VecPoint>& points, const VecPen& pen = vecdesc::pen());
VecCurveEx curveEx(uint32_t kind, std::vector<VecPoint>& points, bool closed,
                   const VecPen& pen = vecdesc::pen());
VecPolyDraw polyDraw(std::vector<VecPoint>& points, std::vector<uint8_t>& types,
                     const VecPen& pen = vecdesc::pen(), const VecBrush& brush = vecdesc::brush());
// Any point-list kind whose points, count and pen sit where VecPolyline has them.
template <class T>
T pointList(uint32_t kind, std::vector<VecPoint>& points, const VecPen& pen = vecdesc::pen()) {
    T d = describe<T>(kind);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pen = pen;
    return d;
}
VecText text(const std::u16string& text, VecPoint anchor, double height, uint32_t alignment = 0,
             const VecPen& pen = vecdesc::pen());

// A layer description: the name (at most 63 characters), primary attribute 1.
LayerDescription layerDescription(const char16_t* name = u"");

} // namespace vecdesc
