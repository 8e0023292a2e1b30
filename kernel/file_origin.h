// Where a save measures an object's file values from. A file value is a signed 16-bit number
// relative to its object's origin, itself 16 bits; when the origin cannot reach the object, a
// symbol that holds only that object adds its offset, 16 bits more. So an object fits a file
// when its values along each axis span at most 65535 units and lie within -98304 to 98301. The
// filter's save places every object by this rule, and the library uses the same rule to name the
// object a save refuses.
#pragma once

#include <math.h>
#include <stdint.h>

namespace drw {

// The placement of one object along one axis, in file units (y downwards).
struct FileAxisPlacement {
    int16_t origin; // the object record's origin
    int16_t symbol; // the offset of a symbol around the object; 0 when it needs none
};

enum FileFit {
    kFileFits = 0,
    kFileValueNotFinite, // NaN or an infinity
    kFileSpanTooWide,    // more than 65535 units from the lowest value to the highest
    kFileTooFar,         // beyond what an origin and a symbol reach
};

// The placement of values from `low` to `high` (file units, after the writer's rounding).
// Values a 16-bit field holds as they are keep the origin 0, so every object that fitted a
// file without an origin is written exactly as before.
inline FileFit placeFileAxis(double low, double high, FileAxisPlacement& out) {
    out = FileAxisPlacement{};
    if (!isfinite(low) || !isfinite(high)) return kFileValueNotFinite;
    if (low >= -32768.0 && high <= 32767.0) return kFileFits;
    if (high - low > 65535.0) return kFileSpanTooWide;
    double middle = floor((low + high) / 2.0 + 0.5);
    if (high - middle > 32767.0) middle = ceil(high - 32767.0);
    if (low - middle < -32768.0) return kFileSpanTooWide;
    // An origin and a symbol reach -65536 to 65534; values beyond the middle's reach may
    // still lie within 16 bits of the nearest end of it.
    if (middle < -65536.0) middle = -65536.0;
    if (middle > 65534.0) middle = 65534.0;
    if (high - middle > 32767.0 || low - middle < -32768.0) return kFileTooFar;
    const double origin = middle < -32768.0 ? -32768.0 : middle > 32767.0 ? 32767.0 : middle;
    out.origin = static_cast<int16_t>(origin);
    out.symbol = static_cast<int16_t>(middle - origin);
    return kFileFits;
}

// The bounds of an object's file values; empty until the first value.
struct FileBounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    bool notFinite = false; // a NaN or an infinity was among the values

    // A vector point (y upwards), widened by `margin` units on every side for values the
    // writer rounds or moves to a neighbouring unit.
    void add(double x, double vectorY, double margin = 0.0) {
        const double y = -vectorY;
        if (!isfinite(x) || !isfinite(y) || !isfinite(margin)) {
            notFinite = true;
            return;
        }
        if (empty || x - margin < minX) minX = x - margin;
        if (empty || x + margin > maxX) maxX = x + margin;
        if (empty || y - margin < minY) minY = y - margin;
        if (empty || y + margin > maxY) maxY = y + margin;
        empty = false;
    }
};

// The file values of an ellipse: its frame, each edge rounded to the nearest unit once
// (halves upwards). `edges` receives left, top, right and bottom in file units.
inline void ellipseFileEdges(double centreX, double centreY, double radiusX, double radiusY,
                             double edges[4]) {
    const double ny = -centreY;
    edges[0] = floor(centreX - radiusX + 0.5);
    edges[1] = floor(ny - radiusY + 0.5);
    edges[2] = floor(centreX + radiusX + 0.5);
    edges[3] = floor(ny + radiusY + 0.5);
}

inline void addEllipseBounds(FileBounds& bounds, double centreX, double centreY, double radiusX,
                             double radiusY) {
    double edges[4];
    ellipseFileEdges(centreX, centreY, radiusX, radiusY, edges);
    bounds.add(edges[0], -edges[1]);
    bounds.add(edges[2], -edges[3]);
}

// The square of an arc's circle in file units: the side twice the radius rounded to a whole
// unit, the top-left corner the centre minus half the side, rounded. `square` receives left,
// top, right and bottom.
inline void arcFileSquare(double centreX, double centreY, double radius, double square[4]) {
    const double side = round(2.0 * radius);
    square[0] = floor(centreX - side / 2.0 + 0.5);
    square[1] = floor(-centreY - side / 2.0 + 0.5);
    square[2] = square[0] + side;
    square[3] = square[1] + side;
}

// An arc, a pie or a chord is placed by its square, as the ellipse the square makes.
inline void addArcBounds(FileBounds& bounds, double centreX, double centreY, double radius) {
    double square[4];
    arcFileSquare(centreX, centreY, radius, square);
    bounds.add(square[0], -square[1]);
    bounds.add(square[2], -square[3]);
}

// A coordinate in whole file units: the nearest unit when the value lies within a millionth
// of it (the kernel's placement leaves such noise on loaded coordinates, and truncating
// 1863.9999999999998 to 1863 would move an object by a unit on every save), else the value
// truncated toward zero. Every point is brought to whole units before its object is placed,
// so the origin follows from the values written and a drawing saved again, once loaded, is
// placed the same.
inline double wholeFileUnit(double value) {
    const double nearest = round(value);
    return fabs(value - nearest) < 1e-6 ? nearest : trunc(value);
}

} // namespace drw
