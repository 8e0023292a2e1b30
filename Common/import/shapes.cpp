// Lines, rectangles, ellipses and the arc family.
//
// Each handler fills the description of its vector kind and ends with addPlacedObject.
#include "memory.h"
#include "import/object_handlers.h"

namespace drw {

int32_t addLine(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                const ObjectPayload& payload) {
    const LinePayload& line = payload.line;
    VecLine description;
    beginDescription(description, VEC_LINE);
    // The file stores the end point first; the vector line runs from start to end.
    description.pointA = filePoint(origin, line.startX, line.startY);
    description.pointB = filePoint(origin, line.endX, line.endY);
    convertPen(penSpec, description.pen);
    return addPlacedObject(load, description.header);
}

int32_t addRectangle(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload) {
    const FramePayload& frame = payload.frame;
    VecRectangle description;
    beginDescription(description, VEC_RECTANGLE);
    convertPen(penSpec, description.pen);
    convertBrush(frame.brush.style, frame.brush.color, description.brush);
    // The corners keep the file's order; they are not sorted.
    description.pointA = filePoint(origin, frame.left, frame.top);
    description.pointB = filePoint(origin, frame.right, frame.bottom);
    return addPlacedObject(load, description.header);
}

int32_t addEllipse(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                   const ObjectPayload& payload) {
    const FramePayload& frame = payload.frame;
    VecEllipse description;
    beginDescription(description, VEC_ELLIPSE);
    convertPen(penSpec, description.pen);
    convertBrush(frame.brush.style, frame.brush.color, description.brush);
    // The radii are half the frame's signed sides: a reversed frame gives a negative radius.
    const double rx = 0.5 * (static_cast<int32_t>(frame.right) - frame.left);
    const double ry = 0.5 * (static_cast<int32_t>(frame.bottom) - frame.top);
    description.center.x = (static_cast<int32_t>(origin.x) + frame.left) + rx;
    description.center.y = -((static_cast<int32_t>(origin.y) + frame.top) + ry);
    description.center.z = 0.0;
    description.center.flags = 0;
    description.radiusX = rx;
    description.radiusY = ry;
    return addPlacedObject(load, description.header);
}

int32_t addArcShape(LoadState& load, const PenSpec& penSpec, uint8_t fileKind, FileOrigin origin,
                    const ObjectPayload& payload) {
    const ArcPayload& arc = payload.arc;
    VecPen pen;
    convertPen(penSpec, pen);
    // The circle's radius is half the frame's smaller side, and the circle touches the
    // frame's left and top edges: it sits in the top-left corner of a frame that is not
    // square.
    const double halfWidth = 0.5 * (static_cast<int32_t>(arc.right) - arc.left);
    const double halfHeight = 0.5 * (static_cast<int32_t>(arc.bottom) - arc.top);
    const double radius = halfWidth < halfHeight ? halfWidth : halfHeight;
    VecPoint centre;
    centre.x = (static_cast<int32_t>(origin.x) + arc.left) + radius;
    centre.y = -((static_cast<int32_t>(origin.y) + arc.top) + radius);
    centre.z = 0.0;
    centre.flags = 0;
    const VecPoint start = filePoint(origin, arc.startX, arc.startY);
    const VecPoint end = filePoint(origin, arc.endX, arc.endY);
    const double startAngle = vecPointAngle(&centre, &start);
    const double endAngle = vecPointAngle(&centre, &end);
    // Not normalised: the sweep is negative whenever the end angle is the smaller one.
    const double sweepAngle = endAngle - startAngle;
    if (fileKind == kFileFilledArc || fileKind == kFileFilledArc2) {
        VecBrush brush;
        convertBrush(arc.brush.style, arc.brush.color, brush);
        return addFilledArc(load, centre, pen, brush, fileKind, radius, startAngle, sweepAngle);
    }
    return addArc(load, centre, pen, radius, startAngle, sweepAngle);
}

int32_t addFilledArc(LoadState& load, const VecPoint& centre, const VecPen& pen,
                     const VecBrush& brush, uint8_t fileKind, double radius, double startAngle,
                     double sweepAngle) {
    VecFilledArc description;
    beginDescription(description, fileKind == kFileFilledArc2 ? VEC_CHORD : VEC_PIE);
    krnCopy(&description.pen, &pen, sizeof pen);
    krnCopy(&description.brush, &brush, sizeof brush);
    vecCopyPoint(&description.center, &centre);
    description.radius = radius;
    description.startAngle = startAngle;
    description.sweepAngle = sweepAngle;
    return addPlacedObject(load, description.header);
}

int32_t addArc(LoadState& load, const VecPoint& centre, const VecPen& pen, double radius,
               double startAngle, double sweepAngle) {
    VecArc description;
    beginDescription(description, VEC_ARC);
    krnCopy(&description.pen, &pen, sizeof pen);
    vecCopyPoint(&description.center, &centre);
    description.radius = radius;
    description.startAngle = startAngle;
    description.sweepAngle = sweepAngle;
    return addPlacedObject(load, description.header);
}

} // namespace drw
