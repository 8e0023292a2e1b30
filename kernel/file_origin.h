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

} // namespace drw
