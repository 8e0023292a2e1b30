// Polylines, polygons and curves: objects whose points follow in a point record.
//
// The points are read into the context's point buffer, shared by every point list of a load
// and released with the context; the vector kernel copies them when the object is added.
#include <stdint.h>
#include <string.h>

#include "memory.h"
#include "import/object_handlers.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/symbol";

// The brush of an open figure that an instance turns into a filled one: the instance brush
// (before any instance header: no fill, white).
void instanceBrush(const LoadContext& context, VecBrush& brush) {
    convertBrush(context.instBrushStyle, context.instBrushColor, brush);
}

} // namespace

int32_t growPointBuffer(LoadContext& context, int32_t count) {
    if (count <= context.pointCapacity) return 1;
    // Grow geometrically so that a drawing whose lists grow one point at a time allocates a
    // logarithmic number of times; the old content is not kept.
    int64_t capacity = static_cast<int64_t>(context.pointCapacity) * 2;
    if (capacity < count) capacity = count;
    constexpr int64_t kMaxPoints = static_cast<int64_t>(UINT32_MAX / sizeof(VecPoint));
    if (capacity > kMaxPoints) capacity = kMaxPoints;
    if (capacity < count) return -1;
    if (context.pointBuffer != nullptr) DRW_FREE(context.pointBuffer);
    context.pointBuffer = nullptr;
    context.pointCapacity = 0;
    auto* buffer = static_cast<VecPoint*>(
        DRW_ALLOC(static_cast<uint32_t>(capacity), static_cast<uint32_t>(sizeof(VecPoint))));
    if (buffer == nullptr) return -1;
    context.pointBuffer = buffer;
    context.pointCapacity = static_cast<int32_t>(capacity);
    return 1;
}

int32_t readPointList(LoadContext& context, uint16_t count, FileOrigin origin) {
    RecordReader& reader = context.reader;
    int32_t status = readRecord(reader);
    if (status != 1) return status;
    // One optional record may stand before the point record; a second one is taken as the
    // point record itself.
    if (reader.recordType == kRecordOptional) {
        status = readRecord(reader);
        if (status != 1) return status;
    }
    const int32_t expected = static_cast<int32_t>(count) * static_cast<int32_t>(sizeof(FilePoint));
    if (reader.recordLength != expected || reader.data == nullptr) return -9;
    if (growPointBuffer(context, count) != 1) return -1;
    for (int32_t i = 0; i < count; ++i) {
        FilePoint point;
        memcpy(&point, reader.data + static_cast<size_t>(i) * sizeof(FilePoint), sizeof point);
        context.pointBuffer[i] = filePoint(origin, point.x, point.y);
    }
    return 1;
}

int32_t addPointList(LoadContext& context, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload, bool closed) {
    const PointListPayload& list = payload.pointList;
    const uint16_t count = list.pointCount;
    // Fewer than two points: nothing is read, and the point record is left to the record
    // loop.
    if (count < 2) return 1;
    VecPen pen;
    convertPen(penSpec, pen);
    VecBrush brush;
    if (closed)
        convertBrush(list.brush.style, list.brush.color, brush);
    else
        instanceBrush(context, brush);
    const int32_t read = readPointList(context, count, origin);
    if (read != 1) return read;
    int32_t status;
    if ((closed && count > 2) || (context.closeNextFigure != 0 && count > 4))
        status = addPolygon(context, count, pen, brush);
    else
        status = addPolyline(context, count, pen);
    context.closeNextFigure = 0;
    return status;
}

int32_t addCurve(LoadContext& context, PenSpec& penSpec, FileOrigin origin,
                 const ObjectPayload& payload, bool closed) {
    const PointListPayload& list = payload.pointList;
    const uint16_t count = list.pointCount;
    if (count < 2) return 1;
    VecPen pen;
    convertPen(penSpec, pen);
    VecBrush brush;
    if (closed) {
        convertBrush(list.brush.style, list.brush.color, brush);
        context.closeNextFigure = 1; // the path's last point closes the figure
    } else {
        instanceBrush(context, brush);
    }
    const int32_t read = readPointList(context, count, origin);
    if (read != 1) return read;
    // While an instance is pending a curve takes the instance's pen and brush.
    if (context.instActive != 0) {
        instanceBrush(context, brush);
        penSpec.style = context.instPenStyle;
        penSpec.width = context.instPenWidth;
        penSpec.color = context.instPenColor;
        convertPen(penSpec, pen);
    }
    return addPolyDraw(context, count, pen, brush);
}

int32_t addPolygon(LoadContext& context, int32_t count, const VecPen& pen, const VecBrush& brush) {
    VecPolygon description;
    beginDescription(description, VEC_POLYGON);
    krnCopy(&description.pen, &pen, sizeof pen);
    krnCopy(&description.brush, &brush, sizeof brush);
    description.points = context.pointBuffer;
    description.pointCount = count;
    description.filled = 1;
    return addPlacedObject(context, description.header);
}

int32_t addPolyDraw(LoadContext& context, int32_t count, const VecPen& pen, const VecBrush& brush) {
    if (count < 2) return -9; // a path needs a move and at least one more point
    VecPolyDraw description;
    beginDescription(description, VEC_POLYDRAW);
    krnCopy(&description.pen, &pen, sizeof pen);
    krnCopy(&description.brush, &brush, sizeof brush);
    description.points = context.pointBuffer;
    description.pointCount = count;
    auto* types = static_cast<uint8_t*>(DRW_ALLOC(static_cast<uint32_t>(count), 1));
    if (types == nullptr) return -1;
    // A move to the first point, then Bezier points; grouping them into segments is the
    // kernel's. The last point closes the figure when the next figure is to be closed.
    types[0] = VEC_PT_MOVETO;
    for (int32_t i = 1; i < count - 1; ++i)
        types[i] = VEC_PT_BEZIERTO;
    types[count - 1] = context.closeNextFigure == 1
                           ? static_cast<uint8_t>(VEC_PT_BEZIERTO | VEC_PT_CLOSEFIGURE)
                           : static_cast<uint8_t>(VEC_PT_BEZIERTO);
    description.pointTypes = types;

    applyGroupOffsets(context, description.header);
    ObjectHandle object{};
    int32_t status = vecAddObject(context.vector, &context.currentLayer, VEC_POLYDRAW,
                                  &description.header, &object);
    if (status == 1) {
        context.closeNextFigure = 0;
        status = placeObject(context, object);
    }
    DRW_FREE(types);
    return status;
}

int32_t addPolyline(LoadContext& context, int32_t count, const VecPen& pen) {
    if (count <= 2) {
        VecLine line;
        beginDescription(line, VEC_LINE);
        krnCopy(&line.pointA, &context.pointBuffer[0], sizeof(VecPoint));
        krnCopy(&line.pointB, &context.pointBuffer[1], sizeof(VecPoint));
        krnCopy(&line.pen, &pen, sizeof pen);
        return addPlacedObject(context, line.header);
    }
    VecPolyline description;
    beginDescription(description, VEC_POLYLINE);
    krnCopy(&description.pen, &pen, sizeof pen);
    description.points = context.pointBuffer;
    description.pointCount = count;
    return addPlacedObject(context, description.header);
}

} // namespace drw
