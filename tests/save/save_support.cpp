#include "save_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace savetest {

namespace {

template <typename Description> Description blank(uint32_t kind) {
    Description description;
    std::memset(&description, 0, sizeof description);
    description.header.size = sizeof description;
    description.header.objectKind = kind;
    return description;
}

} // namespace

VecPoint point(double x, double y) {
    VecPoint p;
    std::memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    return p;
}

VecPen pen(uint32_t style, int32_t width, uint32_t color) {
    VecPen p;
    std::memset(&p, 0, sizeof p);
    p.size = sizeof p;
    p.style = style;
    p.width = width;
    p.color = color;
    return p;
}

VecBrush brush(uint32_t style, uint32_t color, uint32_t hatch) {
    VecBrush b;
    std::memset(&b, 0, sizeof b);
    b.size = sizeof b;
    b.style = style;
    b.color = color;
    b.hatch = hatch;
    return b;
}

VecPointObject vertexOf(VecPoint position, VecPen p) {
    auto d = blank<VecPointObject>(VEC_POINT);
    d.position = position;
    d.pen = p;
    return d;
}

VecLine lineOf(VecPoint a, VecPoint b, VecPen p) {
    auto d = blank<VecLine>(VEC_LINE);
    d.pointA = a;
    d.pointB = b;
    d.pen = p;
    return d;
}

VecRectangle rectangleOf(VecPoint a, VecPoint b, VecPen p, VecBrush b2) {
    auto d = blank<VecRectangle>(VEC_RECTANGLE);
    d.pointA = a;
    d.pointB = b;
    d.pen = p;
    d.brush = b2;
    return d;
}

VecPolyline polylineOf(std::vector<VecPoint>& points, VecPen p) {
    auto d = blank<VecPolyline>(VEC_POLYLINE);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pen = p;
    return d;
}

VecPolygon polygonOf(std::vector<VecPoint>& points, VecPen p, VecBrush b) {
    auto d = blank<VecPolygon>(VEC_POLYGON);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pen = p;
    d.brush = b;
    d.filled = 1;
    return d;
}

VecPolyDraw polyDrawOf(std::vector<VecPoint>& points, std::vector<uint8_t>& types, VecPen p,
                       VecBrush b) {
    auto d = blank<VecPolyDraw>(VEC_POLYDRAW);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pointTypes = types.data();
    d.pen = p;
    d.brush = b;
    return d;
}

VecCurve curveOf(std::vector<VecPoint>& points, VecPen p) {
    auto d = blank<VecCurve>(VEC_CURVE);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pen = p;
    return d;
}

VecCurveEx curveExOf(uint32_t kind, std::vector<VecPoint>& points, int32_t closed, VecPen p) {
    auto d = blank<VecCurveEx>(kind);
    d.points = points.data();
    d.pointCount = static_cast<int32_t>(points.size());
    d.pen = p;
    d.closed = closed;
    return d;
}

VecEllipse ellipseOf(VecPoint centre, double rx, double ry, VecPen p, VecBrush b) {
    auto d = blank<VecEllipse>(VEC_ELLIPSE);
    d.center = centre;
    d.radiusX = rx;
    d.radiusY = ry;
    d.pen = p;
    d.brush = b;
    return d;
}

VecCircle circleOf(VecPoint centre, double radius, VecPen p, VecBrush b) {
    auto d = blank<VecCircle>(VEC_CIRCLE);
    d.center = centre;
    d.radius = radius;
    d.pen = p;
    d.brush = b;
    return d;
}

VecArc arcOf(VecPoint centre, double radius, double start, double sweep, VecPen p) {
    auto d = blank<VecArc>(VEC_ARC);
    d.center = centre;
    d.radius = radius;
    d.startAngle = start;
    d.sweepAngle = sweep;
    d.pen = p;
    return d;
}

VecFilledArc filledArcOf(uint32_t kind, VecPoint centre, double radius, double start, double sweep,
                         VecPen p, VecBrush b) {
    auto d = blank<VecFilledArc>(kind);
    d.center = centre;
    d.radius = radius;
    d.startAngle = start;
    d.sweepAngle = sweep;
    d.pen = p;
    d.brush = b;
    return d;
}

VecText textOf(const std::u16string& text, VecPoint anchor, double height, uint32_t alignment,
               VecPen p) {
    auto d = blank<VecText>(VEC_TEXT);
    d.anchor = anchor;
    d.text = const_cast<char16_t*>(text.c_str());
    d.alignment = alignment;
    d.height = height;
    d.pen = p;
    d.fontSize = sizeof(LOGFONTW);
    return d;
}

std::vector<SavedRecord> parseRecords(const Bytes& file) {
    std::vector<SavedRecord> records;
    size_t at = 0;
    auto next = [&](uint8_t& byte) {
        if (at >= file.size()) return false;
        byte = file[at++];
        return true;
    };
    while (at < file.size()) {
        uint8_t first = 0, type = 0;
        next(first);
        uint32_t length = first;
        if (first == 0xFF) {
            uint8_t low = 0, high = 0;
            if (!next(low) || !next(high)) {
                ADD_FAILURE() << "file ends inside a record length at " << at;
                return records;
            }
            length = low | static_cast<uint32_t>(high) << 8;
        }
        if (!next(type)) {
            ADD_FAILURE() << "file ends before a record type at " << at;
            return records;
        }
        SavedRecord record{type, {}};
        while (record.data.size() < length) {
            uint8_t b = 0;
            if (!next(b)) {
                ADD_FAILURE() << "file ends inside the data of a record of type " << int(type);
                return records;
            }
            if (b != 0xFF) {
                record.data.push_back(b);
                continue;
            }
            uint8_t count = 0, value = 0;
            if (!next(count) || !next(value)) {
                ADD_FAILURE() << "file ends inside a run item";
                return records;
            }
            record.data.insert(record.data.end(), count, value);
        }
        EXPECT_EQ(record.data.size(), length) << "a run item overshoots its record";
        records.push_back(std::move(record));
    }
    return records;
}

drw::ObjectRecord asObject(const SavedRecord& record) {
    drw::ObjectRecord object = drwtest::objectRecord(0);
    EXPECT_EQ(record.type, drw::kRecordObject);
    EXPECT_EQ(record.data.size(), sizeof object);
    std::memcpy(&object, record.data.data(), std::min(record.data.size(), sizeof object));
    return object;
}

std::vector<drw::FilePoint> asPoints(const SavedRecord& record) {
    EXPECT_EQ(record.type, drw::kRecordPoints);
    EXPECT_EQ(record.data.size() % 4, 0u);
    std::vector<drw::FilePoint> points(record.data.size() / 4);
    if (!points.empty()) std::memcpy(points.data(), record.data.data(), points.size() * 4);
    return points;
}

std::vector<SavedRecord> objectRecords(const Bytes& file) {
    std::vector<SavedRecord> all = parseRecords(file);
    std::vector<SavedRecord> objects;
    bool started = false;
    for (SavedRecord& record : all) {
        if (record.type == drw::kRecordObject) started = true;
        if (record.type == drw::kRecordEnd) break;
        if (started) objects.push_back(std::move(record));
    }
    return objects;
}

drwtest::DrwBuilder savedFile(uint32_t drawingWord) {
    drwtest::DrwBuilder builder;
    builder.version(4).drawingWord(drawingWord);
    return builder;
}

LayerHandle SaveTest::addLayer(uint32_t primary, uint32_t secondary) {
    LayerDescription description;
    std::memset(&description, 0, sizeof description);
    description.size = sizeof description;
    description.primaryAttribute = primary;
    description.secondaryAttribute = secondary;
    LayerHandle handle{};
    EXPECT_EQ(vecAddLayer(vector.get(), &description, &handle, VEC_LAYER_LAST), 1);
    layer = handle;
    hasLayer = true;
    return handle;
}

ObjectHandle SaveTest::addObject(VecObjectHeader* description) {
    if (!hasLayer) addLayer();
    ObjectHandle object{};
    EXPECT_EQ(vecInitObject(description), 1);
    EXPECT_EQ(vecAddObject(vector.get(), &layer, description->objectKind, description, &object), 1)
        << "kind " << description->objectKind;
    return object;
}

Bytes SaveTest::save(int32_t& status, const std::string& name) {
    const std::string path = drwtest::tempPath(name);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    status = drwtest::callSave(vector.get(), path);
    return drwtest::readFile(path);
}

Bytes SaveTest::saveOk(const std::string& name) {
    int32_t status = 0;
    Bytes bytes = save(status, name);
    EXPECT_EQ(status, 1);
    return bytes;
}

} // namespace savetest
