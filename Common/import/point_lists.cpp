// Polylines, polygons and curves: objects whose points follow in a point record.
//
// The points are read into the load's point buffer, shared by every point list of a load
// and released with the load; the vector kernel copies them when the object is added.
#include <stdint.h>
#include <string.h>

#include "import/follow_on.h"
#include "import/object_handlers.h"
#include "memory.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";

// The brush of an open figure that an instance turns into a filled one: the instance brush
// (before any instance header: no fill, white).
void instanceBrush(const LoadState& load, VecBrush& brush) {
    convertBrush(load.group.instance.brushStyle, load.group.instance.brushColor, brush);
}

} // namespace

int32_t growPointBuffer(PointBuffer& points, int32_t count) {
    if (count <= points.capacity) return kStatusOk;
    // Grow geometrically so that a drawing whose lists grow one point at a time allocates a
    // logarithmic number of times; the old content is not kept.
    int64_t capacity = static_cast<int64_t>(points.capacity) * 2;
    if (capacity < count) capacity = count;
    constexpr int64_t kMaxPoints = static_cast<int64_t>(UINT32_MAX / sizeof(VecPoint));
    if (capacity > kMaxPoints) capacity = kMaxPoints;
    if (capacity < count) return kStatusOutOfMemory;
    releasePointBuffer(points);
    auto* buffer = static_cast<VecPoint*>(
        DRW_ALLOC(static_cast<uint32_t>(capacity), static_cast<uint32_t>(sizeof(VecPoint))));
    if (buffer == nullptr) return kStatusOutOfMemory;
    points.points = buffer;
    points.capacity = static_cast<int32_t>(capacity);
    return kStatusOk;
}

void releasePointBuffer(PointBuffer& points) {
    if (points.points != nullptr) DRW_FREE(points.points);
    points.points = nullptr;
    points.capacity = 0;
}

int32_t readPointList(LoadState& load, uint16_t count, FileOrigin origin) {
    RecordReader& reader = load.reader;
    const int32_t status = readFollowOn(reader, FollowOn::kAfterOptional);
    if (status != kStatusOk) return status;
    const int32_t expected = static_cast<int32_t>(count) * static_cast<int32_t>(sizeof(FilePoint));
    if (reader.recordLength != expected || reader.data == nullptr) return kStatusBadContent;
    if (growPointBuffer(load.points, count) != kStatusOk) return kStatusOutOfMemory;
    for (int32_t i = 0; i < count; ++i) {
        FilePoint point;
        memcpy(&point, reader.data + static_cast<size_t>(i) * sizeof(FilePoint), sizeof point);
        load.points.points[i] = filePoint(origin, point.x, point.y);
    }
    return kStatusOk;
}

int32_t addPointList(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload, bool closed) {
    const PointListPayload& list = payload.pointList;
    const uint16_t count = list.pointCount;
    // Fewer than two points: nothing is read, and the point record is left to the record
    // loop.
    if (count < 2) return kStatusOk;
    VecPen pen;
    convertPen(penSpec, pen);
    VecBrush brush;
    if (closed)
        convertBrush(list.brush.style, list.brush.color, brush);
    else
        instanceBrush(load, brush);
    const int32_t read = readPointList(load, count, origin);
    if (read != kStatusOk) return read;
    // After an instance header, an open list of more than four points is closed too.
    const bool closeFigure = takeCloseNextFigure(load.group);
    if ((closed && count > 2) || (closeFigure && count > 4))
        return addPolygon(load, count, pen, brush);
    return addPolyline(load, count, pen);
}

int32_t addCurve(LoadState& load, PenSpec& penSpec, FileOrigin origin, const ObjectPayload& payload,
                 bool closed) {
    const PointListPayload& list = payload.pointList;
    const uint16_t count = list.pointCount;
    if (count < 2) return kStatusOk;
    VecPen pen;
    convertPen(penSpec, pen);
    VecBrush brush;
    if (closed)
        convertBrush(list.brush.style, list.brush.color, brush);
    else
        instanceBrush(load, brush);
    const int32_t read = readPointList(load, count, origin);
    if (read != kStatusOk) return read;
    // A filled curve closes its figure, and so does any curve after an instance header.
    const bool closeFigure = takeCloseNextFigure(load.group) || closed;
    // While an instance is pending a curve takes the instance's pen and brush.
    const PendingInstance& instance = load.group.instance;
    if (instance.active != 0) {
        instanceBrush(load, brush);
        penSpec.style = instance.penStyle;
        penSpec.width = instance.penWidth;
        penSpec.color = instance.penColor;
        convertPen(penSpec, pen);
    }
    return addPolyDraw(load, count, pen, brush, closeFigure);
}

int32_t addPolygon(LoadState& load, int32_t count, const VecPen& pen, const VecBrush& brush) {
    VecPolygon description;
    beginDescription(description, VEC_POLYGON);
    krnCopy(&description.pen, &pen, sizeof pen);
    krnCopy(&description.brush, &brush, sizeof brush);
    description.points = load.points.points;
    description.pointCount = count;
    description.filled = 1;
    return addPlacedObject(load, description.header);
}

int32_t addPolyDraw(LoadState& load, int32_t count, const VecPen& pen, const VecBrush& brush,
                    bool closeFigure) {
    if (count < 2) return kStatusBadContent; // a path needs a move and at least one more point
    VecPolyDraw description;
    beginDescription(description, VEC_POLYDRAW);
    krnCopy(&description.pen, &pen, sizeof pen);
    krnCopy(&description.brush, &brush, sizeof brush);
    description.points = load.points.points;
    description.pointCount = count;
    auto* types = static_cast<uint8_t*>(DRW_ALLOC(static_cast<uint32_t>(count), 1));
    if (types == nullptr) return kStatusOutOfMemory;
    // A move to the first point, then Bezier points; grouping them into segments is the
    // kernel's.
    types[0] = VEC_PT_MOVETO;
    for (int32_t i = 1; i < count - 1; ++i)
        types[i] = VEC_PT_BEZIERTO;
    types[count - 1] = closeFigure ? static_cast<uint8_t>(VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE)
                                   : static_cast<uint8_t>(VEC_PT_BEZIERTO);
    description.pointTypes = types;
    const int32_t status = addPlacedObject(load, description.header);
    DRW_FREE(types);
    return status;
}

int32_t addPolyline(LoadState& load, int32_t count, const VecPen& pen) {
    if (count <= 2) {
        VecLine line;
        beginDescription(line, VEC_LINE);
        krnCopy(&line.pointA, &load.points.points[0], sizeof(VecPoint));
        krnCopy(&line.pointB, &load.points.points[1], sizeof(VecPoint));
        krnCopy(&line.pen, &pen, sizeof pen);
        return addPlacedObject(load, line.header);
    }
    VecPolyline description;
    beginDescription(description, VEC_POLYLINE);
    krnCopy(&description.pen, &pen, sizeof pen);
    description.points = load.points.points;
    description.pointCount = count;
    return addPlacedObject(load, description.header);
}

} // namespace drw
