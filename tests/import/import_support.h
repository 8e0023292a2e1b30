// Loading a built DRW file in vector mode and reading back what the drawing holds, through
// the vector kernel's public operations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter_host.h"
#include "object_builder.h"
#include "vector_kernel.h"

namespace drwtest {

// A vector point with naturally aligned fields (the kernel's points are packed 28 bytes
// apart, so references to their doubles would be misaligned in 64-bit builds).
struct Point {
    double x = 0, y = 0, z = 0;
};

// One object copied out of the drawing, with what its description pointed to.
struct LoadedObject {
    uint32_t kind = 0;
    uint32_t layer = 0;
    // line, rectangle, raster: the two corners; polyline, polygon, path: the point array;
    // ellipse, arcs: the centre; text: the anchor.
    std::vector<Point> points;
    std::vector<uint8_t> types; // polydraw path
    VecPen pen{};
    VecBrush brush{};
    bool hasBrush = false;
    uint32_t polygonFilled = 0;
    double radiusX = 0, radiusY = 0;                   // ellipse
    double radius = 0, startAngle = 0, sweepAngle = 0; // arcs
    std::u16string text;
    uint32_t alignment = 0;
    double height = 0;
    uint32_t fontSize = 0;
    LOGFONTW font{};
    int32_t bitmapWidth = 0, bitmapHeight = 0;
    std::vector<std::vector<uint8_t>> rows; // bitmap rows, 3 bytes a pixel, row 0 first
};

struct LoadedDrawing {
    int32_t status = 0;
    int32_t layerCount = 0;
    std::vector<LoadedObject> objects;
};

// Writes `bytes` to a temporary file, loads it in vector mode and copies every object out.
LoadedDrawing loadDrawing(const Bytes& bytes);

// Copies every object of every layer of `vector` out.
std::vector<LoadedObject> readObjects(VectorHandle* vector);

// Kinds of the objects, in order.
std::vector<uint32_t> kindsOf(const LoadedDrawing& drawing);

// EXPECT helpers with readable messages.
void expectPoint(const Point& point, double x, double y, const std::string& what = "");

} // namespace drwtest
