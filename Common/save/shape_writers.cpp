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

namespace drw {

namespace {

// Degrees to radians with pi taken as 3.1415926535, as the format's writers always have.
constexpr double kDegreesToRadians = 0.017453292519444445;

// Brings a frame edge computed in 32 bits into its 16-bit field: 1, or -9 when it does not
// fit (the edge is not wrapped).
int32_t toFileEdge(int32_t value, int16_t& out) {
    if (value < -32768 || value > 32767) return -9;
    out = static_cast<int16_t>(value);
    return 1;
}

// Both corners of a line or rectangle.
struct FileCorners {
    int16_t ax, ay, bx, by;
};

int32_t toFileCorners(const VecPoint& a, const VecPoint& b, FileCorners& out) {
    const int32_t status = toFilePoint(a, out.ax, out.ay);
    if (status != 1) return status;
    return toFilePoint(b, out.bx, out.by);
}

int32_t emitLine(SaveContext& context, const VecPen& pen, const VecPoint& start,
                 const VecPoint& end) {
    FileCorners corners{};
    int32_t status = toFileCorners(start, end, corners);
    if (status != 1) return status;
    status = emitPen(context, pen);
    if (status != 1) return status;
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
    int32_t status = toFileCorners(first, second, corners);
    if (status != 1) return status;
    status = emitPen(context, pen);
    if (status != 1) return status;
    ObjectRecord& record = context.objectBuffer;
    status = emitBrush(brush, record.payload.frame.brush);
    if (status != 1) return status;
    record.kind = kFileRectangle;
    record.payload.frame.left = corners.ax;
    record.payload.frame.top = corners.ay;
    record.payload.frame.right = corners.bx;
    record.payload.frame.bottom = corners.by;
    return writeObjectRecord(context);
}

// The ellipse's frame: the centre in file coordinates, plus and minus the radii, each radius
// truncated before it is added (a centre x of 10.7 with rx 5.6 gives 5 and 15).
int32_t emitEllipse(SaveContext& context, const VecPen& pen, const VecBrush& brush,
                    const VecPoint& centre, double radiusX, double radiusY) {
    int16_t cx = 0, cy = 0, r1 = 0, r2 = 0;
    int32_t status = toFilePoint(centre, cx, cy);
    if (status == 1) status = toFileValue(radiusX, r1);
    if (status == 1) status = toFileValue(radiusY, r2);
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    // A frame edge beyond 16 bits is refused rather than wrapped.
    if (status == 1) status = toFileEdge(int32_t{cx} - r1, left);
    if (status == 1) status = toFileEdge(int32_t{cy} - r2, top);
    if (status == 1) status = toFileEdge(int32_t{cx} + r1, right);
    if (status == 1) status = toFileEdge(int32_t{cy} + r2, bottom);
    if (status != 1) return status;

    status = emitPen(context, pen);
    if (status != 1) return status;
    ObjectRecord& record = context.objectBuffer;
    status = emitBrush(brush, record.payload.frame.brush);
    if (status != 1) return status;
    record.payload.frame.left = left;
    record.payload.frame.top = top;
    record.payload.frame.right = right;
    record.payload.frame.bottom = bottom;
    record.kind = kFileEllipse;
    return writeObjectRecord(context);
}

// An arc of the family (kinds 0, 9, 13): the bounding square of the whole circle and the two
// end points on it. Each value is formed in double precision and truncated once. Without a
// brush, bytes 34 to 38 keep what an earlier object left there.
int32_t emitArcFamily(SaveContext& context, const VecPen& pen, const VecBrush* brush,
                      const VecPoint& centre, double radius, double startAngle, double sweepAngle,
                      uint8_t fileKind) {
    const double x = centre.x;
    const double y = centre.y;
    const double ny = -y;
    const double a = startAngle * kDegreesToRadians;
    const double b = a + sweepAngle * kDegreesToRadians;
    const double startX = x + radius * cos(a);
    const double startY = ny - radius * sin(a);
    const double endX = x + radius * cos(b);
    const double endY = ny - radius * sin(b);

    int16_t values[8] = {};
    const double sources[8] = {startX,     startY,      endX,       endY,
                               x - radius, ny - radius, x + radius, radius - y};
    for (int i = 0; i < 8; ++i) {
        const int32_t status = toFileValue(sources[i], values[i]);
        if (status != 1) return status;
    }

    int32_t status = emitPen(context, pen);
    if (status != 1) return status;
    ObjectRecord& record = context.objectBuffer;
    if (brush != nullptr) {
        status = emitBrush(*brush, record.payload.arc.brush);
        if (status != 1) return status;
    }
    record.payload.arc.startX = values[0];
    record.payload.arc.startY = values[1];
    record.payload.arc.endX = values[2];
    record.payload.arc.endY = values[3];
    record.payload.arc.left = values[4];
    record.payload.arc.top = values[5];
    record.payload.arc.right = values[6];
    record.payload.arc.bottom = values[7];
    record.kind = fileKind;
    return writeObjectRecord(context);
}

// The curve kinds reach the file as the points the kernel turns them into.
template <typename Curve>
int32_t writeCurve(VectorHandle* vector, ObjectHandle* object, uint32_t kind,
                   SaveContext& context) {
    Curve curve;
    int32_t status = getDescription(vector, object, kind, curve);
    if (status != 1) return status;
    VecPointList list{};
    status = vecObjectToPoints(&curve.header, &list);
    if (status == 1) {
        status = emitPointList(context, curve.pen, nullptr, list.points, list.count);
        const int32_t released = vecFreePoints(&list);
        if (status == 1) status = released;
    }
    return releaseDescription(kind, curve, status);
}

} // namespace

int32_t emitPen(SaveContext& context, const VecPen& pen) {
    VecPenInfo info{};
    const int32_t status = vecGetPenInfo(&pen, &info);
    if (status != 1) return status;
    ObjectRecord& record = context.objectBuffer;
    record.penStyle = info.style <= 4 ? static_cast<uint8_t>(info.style) : 5;
    record.penColor = info.color;
    // The low 16 bits of five times the width, formed in unsigned arithmetic.
    record.penWidth =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(info.width) * 5u));
    return 1;
}

int32_t emitBrush(const VecBrush& brush, BrushSpec& target) {
    VecBrushInfo info{};
    const int32_t status = vecGetBrushInfo(&brush, &info);
    if (status != 1) return status;
    // Every hatched brush goes out with pattern 2: the hatch is not part of the brush
    // information.
    if (info.style == VEC_BRUSH_SOLID)
        target.style = kBrushByteSolid;
    else if (info.style == VEC_BRUSH_HATCHED)
        target.style = kBrushByteHatched;
    else
        target.style = kBrushByteNone;
    target.color = info.color;
    return 1;
}

int32_t checkPointList(const VecPoint* points, int32_t count, bool filled) {
    if (count <= 0) return 1;
    if (points == nullptr) return -9;
    // An open list longer than a point record splits; a filled one cannot.
    if (filled && count > kMaxFilePoints) return -9;
    for (int32_t i = 0; i < count; ++i) {
        int16_t x = 0, y = 0;
        const int32_t status = toFilePoint(points[i], x, y);
        if (status != 1) return status;
    }
    return 1;
}

// Kind 1 (with a brush) or 8, followed by the point record. A list of more than 16383 points
// does not fit one point record: an open one goes out as consecutive polylines of at most
// 16383 points, each starting at the last point of the one before, so the drawn line is the
// same; a polygon that long is refused (-9), since splitting would change its fill.
int32_t emitPointList(SaveContext& context, const VecPen& pen, const VecBrush* brush,
                      const VecPoint* points, int32_t count) {
    if (count <= 0) return 1;
    if (points == nullptr) return -9;
    if (brush != nullptr && count > kMaxFilePoints) return -9;

    int32_t status = emitPen(context, pen);
    if (status != 1) return status;
    ObjectRecord& record = context.objectBuffer;
    if (brush != nullptr) {
        status = emitBrush(*brush, record.payload.pointList.brush);
        if (status != 1) return status;
    }
    status = growFilePoints(context, count);
    if (status != 1) return status;

    FilePoint* filePoints = context.filePoints;
    for (int32_t i = 0; i < count; ++i) {
        int16_t x = 0, y = 0;
        status = toFilePoint(points[i], x, y);
        if (status != 1) return status;
        filePoints[i].x = x;
        filePoints[i].y = y;
    }

    record.kind = brush != nullptr ? kFilePolygon : kFilePolyline;
    int32_t start = 0;
    for (;;) {
        const int32_t left = count - start;
        const int32_t length = left < kMaxFilePoints ? left : kMaxFilePoints;
        record.payload.pointList.pointCount = static_cast<uint16_t>(length);
        status = writeObjectRecord(context);
        if (status != 1) return status;
        status = writeRecord(context.writer, filePoints + start,
                             length * static_cast<int32_t>(sizeof(FilePoint)), kRecordPoints);
        if (status != 1 || start + length >= count) return status;
        start += length - 1;
    }
}

int32_t saveVertex(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPointObject vertex;
    int32_t status = getDescription(vector, object, VEC_POINT, vertex);
    if (status != 1) return status;
    // A single point goes out as a line of zero length.
    status = emitLine(context, vertex.pen, vertex.position, vertex.position);
    return releaseDescription(VEC_POINT, vertex, status);
}

int32_t saveLine(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecLine line;
    int32_t status = getDescription(vector, object, VEC_LINE, line);
    if (status != 1) return status;
    status = emitLine(context, line.pen, line.pointA, line.pointB);
    return releaseDescription(VEC_LINE, line, status);
}

int32_t saveRectangle(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecRectangle rectangle;
    int32_t status = getDescription(vector, object, VEC_RECTANGLE, rectangle);
    if (status != 1) return status;
    status =
        emitRectangle(context, rectangle.pen, rectangle.brush, rectangle.pointA, rectangle.pointB);
    return releaseDescription(VEC_RECTANGLE, rectangle, status);
}

int32_t savePolyline(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPolyline polyline;
    int32_t status = getDescription(vector, object, VEC_POLYLINE, polyline);
    if (status != 1) return status;
    status = emitPointList(context, polyline.pen, nullptr, polyline.points, polyline.pointCount);
    return releaseDescription(VEC_POLYLINE, polyline, status);
}

int32_t savePolygon(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPolygon polygon;
    int32_t status = getDescription(vector, object, VEC_POLYGON, polygon);
    if (status != 1) return status;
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
    if (status != 1) return status;
    status = emitEllipse(context, ellipse.pen, ellipse.brush, ellipse.center, ellipse.radiusX,
                         ellipse.radiusY);
    return releaseDescription(VEC_ELLIPSE, ellipse, status);
}

int32_t saveCircle(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecCircle circle;
    int32_t status = getDescription(vector, object, VEC_CIRCLE, circle);
    if (status != 1) return status;
    status =
        emitEllipse(context, circle.pen, circle.brush, circle.center, circle.radius, circle.radius);
    return releaseDescription(VEC_CIRCLE, circle, status);
}

int32_t saveArc(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecArc arc;
    int32_t status = getDescription(vector, object, VEC_ARC, arc);
    if (status != 1) return status;
    status = emitArcFamily(context, arc.pen, nullptr, arc.center, arc.radius, arc.startAngle,
                           arc.sweepAngle, kFileArc);
    return releaseDescription(VEC_ARC, arc, status);
}

// Vector kind 11 (pie) goes out as file kind 9, kind 12 (chord) as file kind 13.
int32_t saveFilledArc(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    const uint32_t kind = object->kind;
    VecFilledArc arc;
    int32_t status = getDescription(vector, object, kind, arc);
    if (status != 1) return status;
    status = emitArcFamily(context, arc.pen, &arc.brush, arc.center, arc.radius, arc.startAngle,
                           arc.sweepAngle, kind == VEC_PIE ? kFileFilledArc : kFileFilledArc2);
    return releaseDescription(kind, arc, status);
}

} // namespace drw
