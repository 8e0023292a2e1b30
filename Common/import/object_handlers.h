// Object import, inside the module: the pen of an object record, the paths by which an object
// reaches the drawing, and the handlers that turn one decoded object record into vector objects.
//
// Every handler reads the copy of the object record that its decoder made (the reader's data
// is overwritten by the records a handler reads itself), fills a description and adds it to
// the load's current layer. Handlers return 1 or the first failure status.
#pragma once

#include <stdint.h>

#include "drw_format.h"
#include "import/load_state.h"
#include "vector_kernel.h"

namespace drw {

#pragma pack(push, 1)
// The pen of one object record: style byte, width (five times the vector width) and colour.
struct PenSpec {
    uint8_t style;
    int16_t width;
    uint32_t color;
};
#pragma pack(pop)
static_assert(sizeof(PenSpec) == 7);

// An object's origin after the record's offset was added, in file units (y downwards).
struct FileOrigin {
    int16_t x;
    int16_t y;
};

// Adds two 16-bit values as the format does: the sum wraps to 16 bits.
inline int16_t add16(int16_t a, int16_t b) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

// A file point relative to an origin as a vector point: x = ox + px, y = -(oy + py), z = 0.
// The sums are 32-bit, so they never wrap.
inline VecPoint filePoint(FileOrigin origin, int16_t px, int16_t py) {
    VecPoint point;
    point.x = static_cast<double>(static_cast<int32_t>(origin.x) + px);
    point.y = static_cast<double>(-(static_cast<int32_t>(origin.y) + py));
    point.z = 0.0;
    point.flags = 0; // the trailing word is written as zero so descriptions are deterministic
    return point;
}

// Starts a description of `kind`: every byte zero, the kernel's header bytes filled, size and
// kind set. The result of vecInitObject is not used: it only fills the kernel's own header
// bytes, and a description the kernel cannot take is refused by vecAddObject, whose status
// the handlers return.
template <class Description> void beginDescription(Description& description, uint32_t kind) {
    krnFill(&description, 0, sizeof description);
    (void)vecInitObject(&description.header);
    description.header.size = sizeof description;
    description.header.objectKind = kind;
}

// Pen and brush conversion into the vector kernel's sub-records.
void convertPen(const PenSpec& penSpec, VecPen& pen);
void convertBrush(uint8_t style, uint32_t color, VecBrush& brush);

// How an object reaches the drawing. addPlacedObject is the path of every object that the
// frame scales place: group offsets, add, then scale, move and rotation. addOffsetObject is
// the path of texts and pictures: they take the group offsets but are not placed (nor scaled,
// moved or counted as a member of a pending instance). addObject adds a description as it is.
int32_t addPlacedObject(LoadState& load, VecObjectHeader& description);
int32_t addOffsetObject(LoadState& load, VecObjectHeader& description);
int32_t addObject(LoadState& load, VecObjectHeader& description, ObjectHandle& object);
int32_t placeObject(LoadState& load, ObjectHandle& object);

// Lines, rectangles, ellipses and the arc family.
int32_t addLine(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                const ObjectPayload& payload);
int32_t addRectangle(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload);
int32_t addEllipse(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                   const ObjectPayload& payload);
int32_t addArcShape(LoadState& load, const PenSpec& penSpec, uint8_t fileKind, FileOrigin origin,
                    const ObjectPayload& payload);
int32_t addFilledArc(LoadState& load, const VecPoint& centre, const VecPen& pen,
                     const VecBrush& brush, uint8_t fileKind, double radius, double startAngle,
                     double sweepAngle);
int32_t addArc(LoadState& load, const VecPoint& centre, const VecPen& pen, double radius,
               double startAngle, double sweepAngle);

// Point lists and curves.
int32_t addPointList(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload, bool closed);
int32_t addCurve(LoadState& load, PenSpec& penSpec, FileOrigin origin, const ObjectPayload& payload,
                 bool closed);
int32_t readPointList(LoadState& load, uint16_t count, FileOrigin origin);
int32_t addPolygon(LoadState& load, int32_t count, const VecPen& pen, const VecBrush& brush);
int32_t addPolyDraw(LoadState& load, int32_t count, const VecPen& pen, const VecBrush& brush,
                    bool closeFigure);
int32_t addPolyline(LoadState& load, int32_t count, const VecPen& pen);

// Text objects and text blocks.
int32_t addText(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                const ObjectPayload& payload);
int32_t addTextBlock(LoadState& load, const PenSpec& penSpec, FileOrigin origin,
                     const ObjectPayload& payload);
int32_t addTextPiece(LoadState& load, const PenSpec& penSpec, int16_t x, int16_t y,
                     const char* text, const LOGFONTW& font);

// Bitmaps.
int32_t addBitmap(LoadState& load, FileOrigin origin, const ObjectPayload& payload);

} // namespace drw
