// Drawing export internals: the per-save state shared by the driver and the object writers,
// the conversion of vector coordinates into file coordinates, and the writers of each
// vector kind.
#pragma once

#include <stdint.h>

#include "drw_format.h"
#include "file/record_stream.h"
#include "file_origin.h"
#include "vector_kernel.h"

namespace drw {

constexpr int32_t kScratchSize = 1024;

// The state of one saveDrawing call, zero-filled on the driver's stack and passed by address
// to the enumeration callbacks and the writers.
struct SaveContext {
    int32_t status;            // 1 while everything has succeeded; the driver's result
    RecordWriter writer;       // the file every record goes to
    ObjectRecord objectBuffer; // one object record for the whole save, never cleared
    FilePoint* filePoints;     // conversion buffer for point records; null until needed
    int32_t filePointCapacity; // pairs filePoints holds; 0 while it is null
    uint8_t* scratch;          // kScratchSize bytes for the header and layer attribute records
    // Where the values of the object being written are measured from (file units): the
    // origin of its object records and the offset of a symbol around each of them (0, 0: no
    // symbol). Set by placeObjectValues, cleared after every object.
    int16_t originX, originY;
    int16_t symbolX, symbolY;
};

// What placeObjectValues takes off an object's vector coordinates so that its writer converts
// them relative to the object's origin: subtracted from x, added to y.
struct FileShift {
    double x, y;
};

// Places an object whose file values lie within `bounds` (file_origin.h): the origin and
// symbol go into the context, for writeObjectRecord, and `shift` says how to move the
// object's vector coordinates. 1, or -9 when the object cannot fit a file even with an origin
// (nothing is set then). Objects whose values fit 16 bits as they are keep the origin 0.
int32_t placeObjectValues(SaveContext& context, const FileBounds& bounds, FileShift& shift);
inline void shiftPoint(VecPoint& point, const FileShift& shift) {
    point.x -= shift.x;
    point.y += shift.y;
}
inline void shiftPoints(VecPoint* points, int32_t count, const FileShift& shift) {
    for (int32_t i = 0; points != nullptr && i < count; ++i)
        shiftPoint(points[i], shift);
}
// Places a point list: its points are brought to whole file units (wholeFileUnit), bound
// the object, and are moved relative to its origin.
int32_t placePoints(SaveContext& context, VecPoint* points, int32_t count);
// The bounds of the points in whole file units.
FileBounds wholeBounds(const VecPoint* points, int32_t count);
// Whether an object of these bounds can be placed.
bool canPlace(const FileBounds& bounds);

// Truncates toward zero into a 16-bit file value: 1, or -9 for NaN, infinities and values
// whose truncation lies outside -32768..32767 (nothing is converted or stored then).
int32_t toFileValue(double value, int16_t& out);
// File x is the vector x, file y the negated vector y, each truncated toward zero.
int32_t toFilePoint(const VecPoint& point, int16_t& x, int16_t& y);

// Copies the object's description out of the kernel into a zero-filled record of its kind.
// Nothing needs releasing when this fails.
template <typename Description>
int32_t getDescription(VectorHandle* vector, const ObjectHandle* object, uint32_t kind,
                       Description& description) {
    description = Description{};
    description.header.size = sizeof(Description);
    description.header.objectKind = kind;
    return vecGetObject(vector, object, kind, &description.header);
}

// Releases what a copied-out description points to. The writer's status comes first; a
// failed release is reported only when everything else succeeded.
template <typename Description>
int32_t releaseDescription(uint32_t kind, Description& description, int32_t status) {
    const int32_t released = vecFreeObject(kind, &description.header);
    return status != 1 ? status : released;
}

// Makes filePoints hold at least `count` pairs; the contents are not kept when it grows.
int32_t growFilePoints(SaveContext& context, int32_t count);

// Writes the context's objectBuffer as an object record with the context's origin, after a
// symbol start record of one member when the object needs a symbol's offset.
int32_t writeObjectRecord(SaveContext& context);

// Emitters working on the context's objectBuffer.
int32_t emitPen(SaveContext& context, const VecPen& pen);
// Fills the five brush bytes of a payload.
int32_t emitBrush(const VecBrush& brush, BrushSpec& target);
// Writes a point list as polylines (no brush) or as a polygon (with a brush).
int32_t emitPointList(SaveContext& context, const VecPen& pen, const VecBrush* brush,
                      const VecPoint* points, int32_t count);
// Writes a Bezier chain as a curve record (kind 23) or, with a brush, a filled curve record
// (kind 24), followed by the point record; the loader makes a polydraw path of a move-to and
// Bezier points of it. At most kMaxFilePoints points (-9 beyond).
int32_t emitCurve(SaveContext& context, const VecPen& pen, const VecBrush* brush,
                  const VecPoint* points, int32_t count);
// Checks that the list can be placed and written without a refusal: 1 or -9.
int32_t checkPointList(const VecPoint* points, int32_t count, bool filled);

// The writers, one per vector kind; each copies the description out of the kernel, writes
// its records and releases the description.
int32_t saveVertex(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveLine(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveRectangle(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t savePolyline(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t savePolygon(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveCurve(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveEllipse(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveCircle(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveArc(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveFilledArc(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t savePolyDraw(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveText(VectorHandle* vector, ObjectHandle* object, SaveContext& context);
int32_t saveRaster(VectorHandle* vector, ObjectHandle* object, SaveContext& context);

// Replaces the cubic Bezier segment P0..P3 by 22 points: P0, then the curve at t = 0, 0.1,
// ... 0.9999999999999999, each inner point twice. Returns 1.
constexpr int32_t kBezierPoints = 22;
int32_t flattenBezier(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2,
                      const VecPoint& p3, VecPoint* curve);

} // namespace drw
