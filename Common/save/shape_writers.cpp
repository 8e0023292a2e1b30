// Shape and polyline writers: points, lines, rectangles, ellipses, circles, arcs, filled
// arcs, polylines, polygons and curves, each as object records built in the context's one
// objectBuffer. Payload bytes a kind does not use keep what an earlier object left there.
//
// Every value is converted before the first record of its object is written, so an object
// whose coordinates a 16-bit field cannot hold (-9) leaves no record behind.
#if defined(__i386__)
// Arc end points are formed in double precision, as on the host; without this the 32-bit
// build would keep intermediate results in the x87 unit's extended precision.
#pragma GCC target("sse2", "fpmath=sse")
#endif

#include <math.h>

#include "memory.h"
#include "save/save_context.h"
#include "status.h"

namespace drw {

namespace {

// Both corners of a line or rectangle.
struct FileCorners {
    int16_t ax, ay, bx, by;
};

int32_t toFileCorners(const VecPoint& a, const VecPoint& b, FileCorners& out) {
    const int32_t status = toFilePoint(a, out.ax, out.ay);
    if (status != kStatusOk) return status;
    return toFilePoint(b, out.bx, out.by);
}

// Places an object of two points and converts them relative to its origin.
int32_t placeCorners(SaveContext& context, const VecPoint& a, const VecPoint& b, FileCorners& out) {
    VecPoint points[2] = {a, b};
    const int32_t status = placePoints(context, points, 2);
    if (status != kStatusOk) return status;
    return toFileCorners(points[0], points[1], out);
}

int32_t emitLine(SaveContext& context, const VecPen& pen, const VecPoint& start,
                 const VecPoint& end) {
    FileCorners corners{};
    int32_t status = placeCorners(context, start, end, corners);
    if (status != kStatusOk) return status;
    status = emitPen(context, pen);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    record.kind = kFileLine;
    // The end point is stored ahead of the start point.
    record.payload.line.endX = corners.bx;
    record.payload.line.endY = corners.by;
    record.payload.line.startX = corners.ax;
    record.payload.line.startY = corners.ay;
    return writeObjectRecord(context);
}

int32_t emitRectangle(SaveContext& context, const VecPen& pen, const VecBrush& brush,
                      const VecPoint& first, const VecPoint& second) {
    FileCorners corners{};
    int32_t status = placeCorners(context, first, second, corners);
    if (status != kStatusOk) return status;
    status = emitPen(context, pen);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    status = emitBrush(brush, record.payload.frame.brush);
    if (status != kStatusOk) return status;
    record.kind = kFileRectangle;
    record.payload.frame.left = corners.ax;
    record.payload.frame.top = corners.ay;
    record.payload.frame.right = corners.bx;
    record.payload.frame.bottom = corners.by;
    return writeObjectRecord(context);
}

// The ellipse's frame: the centre minus and plus each radius, each edge formed in double
// precision and rounded to the nearest unit once (halves upwards, so a half-unit radius keeps
// its size). The loader takes the centre as the frame's
// middle and the radii as half its sides, so an ellipse of whole or half units comes back
// exactly.
int32_t emitEllipse(SaveContext& context, const VecPen& pen, const VecBrush& brush,
                    const VecPoint& centre, double radiusX, double radiusY) {
    double edges[4];
    ellipseFileEdges(centre.x, centre.y, radiusX, radiusY, edges);
    // The rounded edges bound the object; they move to its origin in whole units.
    FileBounds bounds;
    addEllipseBounds(bounds, centre.x, centre.y, radiusX, radiusY);
    FileShift shift{};
    int32_t status = placeObjectValues(context, bounds, shift);
    if (status != kStatusOk) return status;
    edges[0] -= shift.x, edges[2] -= shift.x;
    edges[1] -= shift.y, edges[3] -= shift.y;
    int16_t frame[4] = {};
    // A frame edge beyond 16 bits is refused rather than wrapped.
    for (int i = 0; i < 4 && status == kStatusOk; ++i)
        status = toFileValue(edges[i], frame[i]);
    if (status != kStatusOk) return status;
    const int16_t left = frame[0], top = frame[1], right = frame[2], bottom = frame[3];

    status = emitPen(context, pen);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    status = emitBrush(brush, record.payload.frame.brush);
    if (status != kStatusOk) return status;
    record.payload.frame.left = left;
    record.payload.frame.top = top;
    record.payload.frame.right = right;
    record.payload.frame.bottom = bottom;
    record.kind = kFileEllipse;
    return writeObjectRecord(context);
}

// The curve kinds reach the file as the points the kernel turns them into.
template <typename Curve>
int32_t writeCurve(VectorHandle* vector, ObjectHandle* object, uint32_t kind,
                   SaveContext& context) {
    Curve curve;
    int32_t status = getDescription(vector, object, kind, curve);
    if (status != kStatusOk) return status;
    VecPointList list{};
    status = vecObjectToPoints(&curve.header, &list);
    if (status == kStatusOk) {
        status = placePoints(context, list.points, list.count);
        if (status == kStatusOk)
            status = emitPointList(context, curve.pen, nullptr, list.points, list.count);
        const int32_t released = vecFreePoints(&list);
        if (status == kStatusOk) status = released;
    }
    return releaseDescription(kind, curve, status);
}

} // namespace

int32_t emitPen(SaveContext& context, const VecPen& pen) {
    VecPenInfo info{};
    const int32_t status = vecGetPenInfo(&pen, &info);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    record.penStyle = info.style <= 4 ? static_cast<uint8_t>(info.style) : 5;
    record.penColor = info.color;
    // The low 16 bits of five times the width, formed in unsigned arithmetic.
    record.penWidth =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(info.width) * 5u));
    return kStatusOk;
}

int32_t emitBrush(const VecBrush& brush, BrushSpec& target) {
    VecBrushInfo info{};
    const int32_t status = vecGetBrushInfo(&brush, &info);
    if (status != kStatusOk) return status;
    // A hatched brush carries its pattern in the low six bits; the loader reads 0 to 4 as
    // they are and anything above as 5.
    if (info.style == VEC_BRUSH_SOLID)
        target.style = kBrushByteSolid;
    else if (info.style == VEC_BRUSH_HATCHED)
        target.style = static_cast<uint8_t>(kBrushByteHatched | (info.hatch < 5 ? info.hatch : 5));
    else
        target.style = kBrushByteNone;
    target.color = info.color;
    return kStatusOk;
}

int32_t checkPointList(const VecPoint* points, int32_t count, bool filled) {
    if (count <= 0) return kStatusOk;
    if (points == nullptr) return kStatusBadContent;
    // An open list longer than a point record splits; a filled one cannot.
    if (filled && count > kMaxFilePoints) return kStatusBadContent;
    return canPlace(wholeBounds(points, count)) ? kStatusOk : kStatusBadContent;
}

namespace {

// An object record of `fileKind` and its point records. A list of more than 16383 points
// does not fit one point record: an open one (`splittable`) goes out as consecutive lists of
// at most 16383 points, each starting at the last point of the one before, so the drawn line
// is the same; any other is refused (-9), since splitting would change its fill.
int32_t emitPoints(SaveContext& context, uint8_t fileKind, const VecPen& pen, const VecBrush* brush,
                   const VecPoint* points, int32_t count, bool splittable) {
    if (count <= 0) return kStatusOk;
    if (points == nullptr) return kStatusBadContent;
    if (!splittable && count > kMaxFilePoints) return kStatusBadContent;

    int32_t status = emitPen(context, pen);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    if (brush != nullptr) {
        status = emitBrush(*brush, record.payload.pointList.brush);
        if (status != kStatusOk) return status;
    }
    status = growFilePoints(context, count);
    if (status != kStatusOk) return status;

    FilePoint* filePoints = context.filePoints;
    for (int32_t i = 0; i < count; ++i) {
        int16_t x = 0, y = 0;
        status = toFilePoint(points[i], x, y);
        if (status != kStatusOk) return status;
        filePoints[i].x = x;
        filePoints[i].y = y;
    }

    record.kind = fileKind;
    int32_t start = 0;
    for (;;) {
        const int32_t left = count - start;
        const int32_t length = left < kMaxFilePoints ? left : kMaxFilePoints;
        record.payload.pointList.pointCount = static_cast<uint16_t>(length);
        status = writeObjectRecord(context);
        if (status != kStatusOk) return status;
        status = writeRecord(context.writer, filePoints + start,
                             length * static_cast<int32_t>(sizeof(FilePoint)), kRecordPoints);
        if (status != kStatusOk || start + length >= count) return status;
        start += length - 1;
    }
}

} // namespace

// Kind 1 (with a brush) or 8, followed by the point record; an open list longer than a point
// record is split, a polygon that long refused.
int32_t emitPointList(SaveContext& context, const VecPen& pen, const VecBrush* brush,
                      const VecPoint* points, int32_t count) {
    return emitPoints(context, brush != nullptr ? kFilePolygon : kFilePolyline, pen, brush, points,
                      count, brush == nullptr);
}

int32_t emitCurve(SaveContext& context, const VecPen& pen, const VecBrush* brush,
                  const VecPoint* points, int32_t count) {
    return emitPoints(context, brush != nullptr ? kFileFilledCurve : kFileCurve, pen, brush, points,
                      count, false);
}

int32_t saveVertex(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPointObject vertex;
    int32_t status = getDescription(vector, object, VEC_POINT, vertex);
    if (status != kStatusOk) return status;
    // A single point goes out as a line of zero length.
    status = emitLine(context, vertex.pen, vertex.position, vertex.position);
    return releaseDescription(VEC_POINT, vertex, status);
}

int32_t saveLine(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecLine line;
    int32_t status = getDescription(vector, object, VEC_LINE, line);
    if (status != kStatusOk) return status;
    status = emitLine(context, line.pen, line.pointA, line.pointB);
    return releaseDescription(VEC_LINE, line, status);
}

int32_t saveRectangle(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecRectangle rectangle;
    int32_t status = getDescription(vector, object, VEC_RECTANGLE, rectangle);
    if (status != kStatusOk) return status;
    status =
        emitRectangle(context, rectangle.pen, rectangle.brush, rectangle.pointA, rectangle.pointB);
    return releaseDescription(VEC_RECTANGLE, rectangle, status);
}

int32_t savePolyline(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPolyline polyline;
    int32_t status = getDescription(vector, object, VEC_POLYLINE, polyline);
    if (status != kStatusOk) return status;
    status = placePoints(context, polyline.points, polyline.pointCount);
    if (status == kStatusOk)
        status =
            emitPointList(context, polyline.pen, nullptr, polyline.points, polyline.pointCount);
    return releaseDescription(VEC_POLYLINE, polyline, status);
}

int32_t savePolygon(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPolygon polygon;
    int32_t status = getDescription(vector, object, VEC_POLYGON, polygon);
    if (status != kStatusOk) return status;
    status = placePoints(context, polygon.points, polygon.pointCount);
    if (status == kStatusOk)
        status =
            emitPointList(context, polygon.pen, &polygon.brush, polygon.points, polygon.pointCount);
    return releaseDescription(VEC_POLYGON, polygon, status);
}

int32_t saveCurve(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    if (object->kind == VEC_CURVE) return writeCurve<VecCurve>(vector, object, VEC_CURVE, context);
    return writeCurve<VecCurveEx>(vector, object, object->kind, context);
}

int32_t saveEllipse(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecEllipse ellipse;
    int32_t status = getDescription(vector, object, VEC_ELLIPSE, ellipse);
    if (status != kStatusOk) return status;
    status = emitEllipse(context, ellipse.pen, ellipse.brush, ellipse.center, ellipse.radiusX,
                         ellipse.radiusY);
    return releaseDescription(VEC_ELLIPSE, ellipse, status);
}

int32_t saveCircle(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecCircle circle;
    int32_t status = getDescription(vector, object, VEC_CIRCLE, circle);
    if (status != kStatusOk) return status;
    status =
        emitEllipse(context, circle.pen, circle.brush, circle.center, circle.radius, circle.radius);
    return releaseDescription(VEC_CIRCLE, circle, status);
}

} // namespace drw
