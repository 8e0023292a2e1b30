// Shapes: each kind of object as the shared geometry gives it (kernel/geometry.h), its outline
// mapped through the view into device paths, a fill (with its brush) and an outline (with its
// pen). Filled figures use the even-odd rule.

#include "paint_internal.h"

namespace vec::paint {

namespace {

void mapOutline(const View& view, const geo::Outline& outline, DevicePath& path) {
    path.clear();
    const auto& points = outline.points();
    size_t k = 0;
    for (const geo::Outline::Op op : outline.ops()) {
        switch (op) {
        case geo::Outline::Move:
            path.moveTo(view.map(points[k].x, points[k].y));
            break;
        case geo::Outline::Line:
            path.lineTo(view.map(points[k].x, points[k].y));
            break;
        case geo::Outline::Cubic:
            path.curveTo(view.map(points[k].x, points[k].y),
                         view.map(points[k + 1].x, points[k + 1].y),
                         view.map(points[k + 2].x, points[k + 2].y));
            break;
        case geo::Outline::Close:
            path.close();
            break;
        }
        k += static_cast<size_t>(geo::opPoints(op));
    }
}

} // namespace

bool buildShape(const View& view, uint32_t kind, const VecAnyObject& d, ShapeBuffers& buffers,
                Shape& shape) {
    shape = Shape{};
    geo::Shape& g = buffers.geometry;
    if (!geo::buildShape(kind, d, view.scale, g)) return false;
    mapOutline(view, g.outline, buffers.path);
    shape.pen = g.pen;
    shape.brush = g.fill;
    if (g.pen.visible) shape.stroke = &buffers.path;
    if (g.fill.kind != geo::Fill::None) {
        if (g.fillClosedOnly) {
            mapOutline(view, g.fillOutline, buffers.fillPath);
            shape.fill = &buffers.fillPath;
        } else {
            shape.fill = &buffers.path;
        }
    }
    return shape.stroke != nullptr || shape.fill != nullptr;
}

} // namespace vec::paint
