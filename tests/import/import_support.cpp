/*
 * Turns the bytes of a drawing into plain structs that the tests can compare. loadDrawing writes
 * the bytes to a temporary file, has the filter load it into a fresh vector and, if that succeeds,
 * passes the vector to readObjects. That function enumerates the layers, and the callback
 * collectObject fetches each object's description, copies it and frees it. The results hold
 * copies, so they can still be used after the vector is gone. Unexpected answers from the vector
 * library are recorded as test failures without ending the walk.
 */
#include "import_support.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace drwtest {

namespace {

// One buffer with room for any description. The code fills in the shared header first and hands
// its address to the library; afterwards only the member that matches the object kind may be read.
union AnyDescription {
    VecObjectHeader header;
    VecLine line;
    VecRectangle rectangle;
    VecPolyline polyline;
    VecPolygon polygon;
    VecPolyDraw polydraw;
    VecEllipse ellipse;
    VecArc arc;
    VecFilledArc filledArc;
    VecText text;
    VecRaster raster;
};

Point point(const VecPoint& p) {
    return Point{p.x, p.y, p.z};
}

// Copies the points because the array belongs to the description, which is freed soon after. A
// count of zero gives an empty list.
std::vector<Point> pointsOf(const VecPoint* points, int32_t count) {
    std::vector<Point> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(point(points[i]));
    return out;
}

// Returns 0 for a kind the tests do not know, which makes collectObject report it instead of
// fetching it. Pies and chords share one struct.
uint32_t sizeOfKind(uint32_t kind) {
    switch (kind) {
    case VEC_LINE:
        return sizeof(VecLine);
    case VEC_RECTANGLE:
        return sizeof(VecRectangle);
    case VEC_POLYLINE:
        return sizeof(VecPolyline);
    case VEC_POLYGON:
        return sizeof(VecPolygon);
    case VEC_POLYDRAW:
        return sizeof(VecPolyDraw);
    case VEC_ELLIPSE:
        return sizeof(VecEllipse);
    case VEC_ARC:
        return sizeof(VecArc);
    case VEC_PIE:
    case VEC_CHORD:
        return sizeof(VecFilledArc);
    case VEC_TEXT:
        return sizeof(VecText);
    case VEC_RASTER:
        return sizeof(VecRaster);
    default:
        return 0;
    }
}

// The description must have been filled for this same kind. What points holds depends on the kind:
// corners or ends, a list of points, or a single centre or anchor. Fields that a kind does not
// have keep their initial values, and hasBrush tells whether brush was set.
void copyOut(const AnyDescription& d, uint32_t kind, LoadedObject& o) {
    switch (kind) {
    case VEC_LINE:
        o.points = {point(d.line.pointA), point(d.line.pointB)};
        o.pen = d.line.pen;
        break;
    case VEC_RECTANGLE:
        o.points = {point(d.rectangle.pointA), point(d.rectangle.pointB)};
        o.pen = d.rectangle.pen;
        o.brush = d.rectangle.brush;
        o.hasBrush = true;
        break;
    case VEC_POLYLINE:
        o.points = pointsOf(d.polyline.points, d.polyline.pointCount);
        o.pen = d.polyline.pen;
        break;
    case VEC_POLYGON:
        o.points = pointsOf(d.polygon.points, d.polygon.pointCount);
        o.pen = d.polygon.pen;
        o.brush = d.polygon.brush;
        o.hasBrush = true;
        o.polygonFilled = d.polygon.filled;
        break;
    case VEC_POLYDRAW:
        o.points = pointsOf(d.polydraw.points, d.polydraw.pointCount);
        // There is one type for each point, so types[i] belongs to points[i].
        o.types.assign(d.polydraw.pointTypes, d.polydraw.pointTypes + d.polydraw.pointCount);
        o.pen = d.polydraw.pen;
        o.brush = d.polydraw.brush;
        o.hasBrush = true;
        break;
    case VEC_ELLIPSE:
        o.points = {point(d.ellipse.center)};
        o.pen = d.ellipse.pen;
        o.brush = d.ellipse.brush;
        o.hasBrush = true;
        o.radiusX = d.ellipse.radiusX;
        o.radiusY = d.ellipse.radiusY;
        break;
    case VEC_ARC:
        o.points = {point(d.arc.center)};
        o.pen = d.arc.pen;
        o.radius = d.arc.radius;
        o.startAngle = d.arc.startAngle;
        o.sweepAngle = d.arc.sweepAngle;
        break;
    case VEC_PIE:
    case VEC_CHORD:
        o.points = {point(d.filledArc.center)};
        o.pen = d.filledArc.pen;
        o.brush = d.filledArc.brush;
        o.hasBrush = true;
        o.radius = d.filledArc.radius;
        o.startAngle = d.filledArc.startAngle;
        o.sweepAngle = d.filledArc.sweepAngle;
        break;
    case VEC_TEXT:
        o.points = {point(d.text.anchor)};
        // A null text pointer leaves o.text at its initial value.
        if (d.text.text != nullptr) o.text = d.text.text;
        o.alignment = d.text.alignment;
        o.height = d.text.height;
        o.pen = d.text.pen;
        o.fontSize = d.text.fontSize;
        o.font = d.text.font;
        break;
    case VEC_RASTER: {
        o.points = {point(d.raster.pointA), point(d.raster.pointB)};
        BitmapHandle bitmap; // an aligned copy: the description holds it at offset 92
        // The bytes are copied from the computed offset because 92 is not a multiple of 8, so the
        // handle inside the description may not be aligned for direct use.
        std::memcpy(&bitmap,
                    reinterpret_cast<const unsigned char*>(&d.raster) + offsetof(VecRaster, bitmap),
                    sizeof bitmap);
        o.bitmapWidth = bitmap.width;
        o.bitmapHeight = bitmap.height;
        // An image without pixels has no rows to fetch, so rows stays empty.
        if (bitmap.width > 0 && bitmap.height > 0) {
            for (int32_t r = 0; r < bitmap.height; ++r) {
                // Rows are asked for without padding, three bytes a pixel: a width of 2 gives 6
                // bytes.
                std::vector<uint8_t> row(static_cast<size_t>(bitmap.width) * 3);
                const int32_t got =
                    krnGetRow(&bitmap, row.data(), r, static_cast<uint32_t>(row.size()));
                EXPECT_EQ(got, static_cast<int32_t>(row.size())) << "row " << r;
                // The row is stored even if the byte count was wrong, so the number of rows still
                // equals the height.
                o.rows.push_back(row);
            }
        }
        break;
    }
    default:
        break;
    }
}

// What the callback needs, passed through its untyped pointer. It lives in the loop of
// readObjects, so it is valid only while that enumeration runs.
struct EnumState {
    std::vector<LoadedObject>* objects;
    uint32_t layer;
};

// Adds one entry on every path, even when the object cannot be read, so the order and number of
// kinds stay true to the vector.
int32_t collectObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    auto* state = static_cast<EnumState*>(userData);
    LoadedObject loaded;
    loaded.kind = object->kind;
    loaded.layer = state->layer;
    const uint32_t size = sizeOfKind(object->kind);
    if (size == 0) {
        ADD_FAILURE() << "unexpected vector kind " << object->kind;
        state->objects->push_back(loaded);
        return 1;
    }
    AnyDescription description;
    std::memset(&description, 0, sizeof description);
    // The size is that of the struct for this kind, not of the whole union.
    description.header.size = size;
    description.header.objectKind = object->kind;
    const int32_t status = vecGetObject(vector, object, object->kind, &description.header);
    EXPECT_EQ(status, 1) << "vecGetObject of kind " << object->kind;
    if (status == 1) {
        copyOut(description, object->kind, loaded);
        // Freed only after a successful fetch, and only once copyOut has taken its copies.
        vecFreeObject(object->kind, &description.header);
    }
    state->objects->push_back(std::move(loaded));
    return 1;
}

} // namespace

// Objects are listed layer by layer in index order, which lets the tests address them by position.
std::vector<LoadedObject> readObjects(VectorHandle* vector) {
    std::vector<LoadedObject> objects;
    const int32_t layers = vecGetLayerCount(vector);
    for (int32_t i = 0; i < layers; ++i) {
        LayerHandle layer{};
        EXPECT_EQ(vecGetLayerByIndex(vector, i, &layer), 1);
        EnumState state{&objects, static_cast<uint32_t>(i)};
        EXPECT_EQ(vecEnumObjects(vector, &layer, collectObject, &state, 0), 1);
    }
    return objects;
}

LoadedDrawing loadDrawing(const Bytes& bytes) {
    // Gives every call in this process its own file name, so cases that load one drawing after
    // another do not share a file.
    static std::atomic<int> counter{0};
    const std::string path = writeTemp("import-" + std::to_string(counter++) + ".drw", bytes);
    TestVector vector;
    LoadedDrawing drawing;
    drawing.status = callLoadVector(path, vector.get());
    // Read whatever the status, so it can be checked after a failed load too; the objects are read
    // only after status 1.
    drawing.layerCount = vecGetLayerCount(vector.get());
    if (drawing.status == 1) drawing.objects = readObjects(vector.get());
    return drawing;
}

std::vector<uint32_t> kindsOf(const LoadedDrawing& drawing) {
    std::vector<uint32_t> kinds;
    for (const LoadedObject& o : drawing.objects)
        kinds.push_back(o.kind);
    return kinds;
}

void expectPoint(const Point& point, double x, double y, const std::string& what) {
    // The small tolerance allows for rounding, for example after a rotation. The z value must be
    // exactly 0.
    EXPECT_NEAR(point.x, x, 1e-9) << what;
    EXPECT_NEAR(point.y, y, 1e-9) << what;
    EXPECT_EQ(point.z, 0.0) << what;
}

} // namespace drwtest
