// Vector kernel interface: drawings, layers, objects, transforms, view and painting, and the
// description records exchanged with it.
//
// Every operation has C linkage and returns a 32-bit status (1 success, negative failure:
// -1 out of memory, -9 an invalid argument or description) unless stated otherwise.
// Coordinates are doubles with y growing upwards. The records are fixed byte by byte for the
// 32-bit host ABI (the abi32 build checks every offset); they are packed to 4 bytes so that
// vector points are 28 bytes apart in every build, and pointer fields widen in 64-bit builds.
// Fields named reserved* are bytes of the host ABI whose meaning is not used here; they
// are there to keep every named field at its offset.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "os_layer.h"
#include "raster_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRW_BUILDING_VECTOR)
#define DRW_VECTOR_API __attribute__((visibility("default")))
#else
#define DRW_VECTOR_API
#endif

// Vector object kinds.
//  1 point            VecPointObject
//  2 line             VecLine
//  3 rectangle        VecRectangle (axis-aligned, corners pointA and pointB)
//  4 polyline         VecPolyline (open)
//  5 Bezier curve     VecCurve: a cubic Bezier chain through its control points: point 0 is the
//                     start, then each group of three points (control, control, end) is one
//                     segment; left-over points are joined by straight lines
//  6 polygon          VecPolygon (closed, filled with its brush)
//  7 ellipse          VecEllipse (axis-aligned, centre and two radii)
//  8 circle           VecCircle
//  9 arc              VecArc: an open circular arc
// 11 pie              VecFilledArc: the arc closed by two radii through the centre, filled
// 12 chord            VecFilledArc: the arc closed by the straight line between its ends, filled
// 13 polydraw path    VecPolyDraw: figures of move-to, line-to and Bezier points (types below)
// 14 text             VecText
// 15 raster object    VecRaster: a bitmap stretched into the rectangle pointA, pointB
// 18 quadratic curve  VecCurveEx: a quadratic Bezier chain: point 0, then pairs (control, end)
// 19 spline           VecCurveEx: a Catmull-Rom spline through every point
// Kinds 18 and 19 are closed back to their first point when `closed` is nonzero.
enum {
    VEC_POINT = 1,
    VEC_LINE = 2,
    VEC_RECTANGLE = 3,
    VEC_POLYLINE = 4,
    VEC_CURVE = 5,
    VEC_POLYGON = 6,
    VEC_ELLIPSE = 7,
    VEC_CIRCLE = 8,
    VEC_ARC = 9,
    VEC_PIE = 11,
    VEC_CHORD = 12,
    VEC_POLYDRAW = 13,
    VEC_TEXT = 14,
    VEC_RASTER = 15,
    VEC_QUADCURVE = 18,
    VEC_SPLINE = 19,
};

// Point types of a polydraw path (the PolyDraw codes); VEC_PT_CLOSEFIGURE may be added to
// the last point of a figure to close it.
enum { VEC_PT_CLOSEFIGURE = 1, VEC_PT_LINETO = 2, VEC_PT_BEZIERTO = 4, VEC_PT_MOVETO = 6 };

// Pen styles, brush styles, hatch patterns.
enum {
    VEC_PEN_SOLID = 0,
    VEC_PEN_DASH = 1,
    VEC_PEN_DOT = 2,
    VEC_PEN_DASHDOT = 3,
    VEC_PEN_DASHDOTDOT = 4,
    VEC_PEN_NULL = 5,
};
enum { VEC_BRUSH_SOLID = 0, VEC_BRUSH_NULL = 1, VEC_BRUSH_HATCHED = 2 };
enum {
    VEC_HATCH_HORIZONTAL = 0,
    VEC_HATCH_VERTICAL = 1,
    VEC_HATCH_FDIAGONAL = 2, // forward diagonal: lines rising from left to right
    VEC_HATCH_BDIAGONAL = 3, // backward diagonal: lines falling from left to right
    VEC_HATCH_CROSS = 4,
    VEC_HATCH_DIAGCROSS = 5,
};

// Text alignment (VecText::alignment). Bits 0-1 horizontal: 0 the anchor is at the left end
// of the text, 1 at its right end, 2 at its centre. Bits 2-3 vertical: neither flag, the
// anchor is on the top of the text; VEC_ALIGN_BOTTOM (8), on its bottom; VEC_ALIGN_BASELINE
// (4) on its base line (both flags together count as top).
enum {
    VEC_ALIGN_LEFT = 0,
    VEC_ALIGN_RIGHT = 1,
    VEC_ALIGN_CENTER = 2,
    VEC_ALIGN_BASELINE = 4,
    VEC_ALIGN_BOTTOM = 8,
};

// Where vecAddLayer puts a new layer.
enum { VEC_LAYER_LAST = 4 };

#pragma pack(push, 4)

// A drawing. The kernel's state hangs on `drawing`; the listed fields are public.
typedef struct VectorHandle {
    uint32_t size;  // 0: set by vecInit
    uint32_t magic; // 4: set by vecInit
    union {         // 8: the kernel's drawing (8 bytes in every ABI)
        struct VecDrawing* drawing;
        uint64_t drawingPad;
    };
    RECT viewport;          // 16: device rectangle the view fits into
    int32_t reserved0[2];   // 32
    uint32_t drawingWord;   // 40: carried for the file, not interpreted
    uint8_t reserved1[424]; // 44
    int32_t paintOver;      // 468: 1, vecPaint paints over the bitmap instead of filling white
    uint8_t reserved2[436]; // 472..907
} VectorHandle;

typedef struct LayerHandle {
    uint32_t index;  // 0: position of the layer in its drawing
    uint32_t number; // 4: the layer's number, 1, 2, 3 ... in the order layers were added
} LayerHandle;

typedef struct ObjectHandle {
    uint32_t index;  // 0: position of the object in its layer
    uint32_t kind;   // 4: the object's vector kind
    uint32_t layer;  // 8: index of its layer
    uint32_t serial; // 12: kernel's check value
} ObjectHandle;

typedef struct VecPoint {
    double x;       // 0
    double y;       // 8
    double z;       // 16
    uint32_t flags; // 24: not interpreted
} VecPoint;

// Three doubles: scale factors, a move, or rotation angles (z, degrees).
typedef struct VecTriple {
    double x;
    double y;
    double z;
} VecTriple;

typedef struct VecPan {
    int32_t x;
    int32_t y;
} VecPan;

typedef struct VecPen {
    uint32_t size;      // 0: 64
    uint32_t style;     // 4: VEC_PEN_*
    int32_t width;      // 8: drawing units
    uint32_t reserved0; // 12
    uint32_t color;     // 16: 0x00BBGGRR
    uint8_t reserved1[44];
} VecPen;

typedef struct VecBrush {
    uint32_t size;      // 0: 176
    uint32_t reserved0; // 4
    uint32_t style;     // 8: VEC_BRUSH_*
    uint32_t color;     // 12: 0x00BBGGRR
    uint32_t hatch;     // 16: VEC_HATCH_* when hatched
    uint8_t reserved1[156];
} VecBrush;

typedef struct VecPenInfo {
    uint32_t style;
    int32_t width;
    uint32_t reserved0;
    uint32_t color;
    uint32_t reserved1;
} VecPenInfo;

typedef struct VecBrushInfo {
    uint32_t style;
    uint32_t color;
    uint32_t hatch;
} VecBrushInfo;

typedef struct VecPointList {
    int32_t count;    // 0
    VecPoint* points; // 4
    uint32_t reserved;
} VecPointList;

// Every object description starts with this header.
typedef struct VecObjectHeader {
    uint32_t size;       // 0: sizeof the kind's description
    uint32_t objectKind; // 4
    uint8_t kernel[24];  // 8..31: the kernel's own, filled by vecInitObject
} VecObjectHeader;

typedef struct VecPointObject {
    VecObjectHeader header;
    VecPoint position; // 32
    VecPen pen;        // 60
} VecPointObject;

typedef struct VecLine {
    VecObjectHeader header;
    VecPoint pointA; // 32
    VecPoint pointB; // 60
    VecPen pen;      // 88
} VecLine;

typedef struct VecRectangle {
    VecObjectHeader header;
    VecPoint pointA; // 32
    VecPoint pointB; // 60
    VecPen pen;      // 88
    VecBrush brush;  // 152
} VecRectangle;

typedef struct VecPolyline {
    VecObjectHeader header;
    VecPoint* points;   // 32
    int32_t pointCount; // 36
    VecPen pen;         // 40
} VecPolyline;

typedef struct VecCurve {
    VecObjectHeader header;
    VecPoint* points;   // 32
    int32_t pointCount; // 36
    VecPen pen;         // 40
} VecCurve;

typedef struct VecCurveEx {
    VecObjectHeader header;
    VecPoint* points;   // 32
    int32_t pointCount; // 36
    VecPen pen;         // 40
    int32_t closed;     // 104
} VecCurveEx;

typedef struct VecPolygon {
    VecObjectHeader header;
    VecPoint* points;   // 32
    int32_t pointCount; // 36
    VecPen pen;         // 40
    VecBrush brush;     // 104
    uint32_t filled;    // 280: 1 from the load side
} VecPolygon;

typedef struct VecPolyDraw {
    VecObjectHeader header;
    VecPoint* points;    // 32
    int32_t pointCount;  // 36
    uint8_t* pointTypes; // 40: one VEC_PT_* per point
    VecPen pen;          // 44
    VecBrush brush;      // 108
} VecPolyDraw;

typedef struct VecEllipse {
    VecObjectHeader header;
    VecPoint center; // 32
    VecPen pen;      // 60
    VecBrush brush;  // 124
    double radiusX;  // 300: may be negative
    double radiusY;  // 308
} VecEllipse;

typedef struct VecCircle {
    VecObjectHeader header;
    VecPoint center;   // 32
    VecPen pen;        // 60
    VecBrush brush;    // 124
    double radius;     // 300
    uint32_t reserved; // 308
} VecCircle;

// Angles in degrees: angle a is the point (x + r cos a, y + r sin a). The sweep may be
// negative and is not normalised.
typedef struct VecArc {
    VecObjectHeader header;
    VecPoint center;   // 32
    VecPen pen;        // 60
    double radius;     // 124
    double startAngle; // 132
    double sweepAngle; // 140
} VecArc;

typedef struct VecFilledArc {
    VecObjectHeader header;
    VecPoint center;   // 32
    VecPen pen;        // 60
    VecBrush brush;    // 124
    double radius;     // 300
    double startAngle; // 308
    double sweepAngle; // 316
} VecFilledArc;

typedef struct VecText {
    VecObjectHeader header;
    VecPoint anchor;       // 32
    char16_t* text;        // 60: UTF-16, zero-terminated
    uint32_t alignment;    // 64: VEC_ALIGN_*
    double height;         // 68: drawing units
    double textExtra;      // 76: carried for the file
    VecPen pen;            // 84: the text colour is the pen colour
    uint8_t reserved[176]; // 148
    uint32_t fontSize;     // 324: 92
    LOGFONTW font;         // 328: face, escapement (tenths of a degree), weight, italic ...
} VecText;

typedef struct VecRaster {
    VecObjectHeader header;
    VecPoint pointA;     // 32
    VecPoint pointB;     // 60
    uint32_t bitmapSize; // 88: 172
    BitmapHandle bitmap; // 92
} VecRaster;

// A layer.
typedef struct LayerDescription {
    uint32_t size;               // 0: 144
    char16_t name[64];           // 4: zero-terminated
    uint32_t primaryAttribute;   // 132
    uint32_t secondaryAttribute; // 136
    void* privateData;           // 140: the caller's, stored and never interpreted
} LayerDescription;

// Room for the description of any kind.
typedef union VecAnyObject {
    VecObjectHeader header;
    VecPointObject point;
    VecLine line;
    VecRectangle rectangle;
    VecPolyline polyline;
    VecCurve curve;
    VecCurveEx curveEx;
    VecPolygon polygon;
    VecPolyDraw polyDraw;
    VecEllipse ellipse;
    VecCircle circle;
    VecArc arc;
    VecFilledArc filledArc;
    VecText text;
    VecRaster raster;
} VecAnyObject;

#pragma pack(pop)

// The `size` of a description of the kind; 0 for a kind the kernel does not hold.
static inline uint32_t vecDescriptionSize(uint32_t kind) {
    switch (kind) {
    case VEC_POINT:
        return sizeof(VecPointObject);
    case VEC_LINE:
        return sizeof(VecLine);
    case VEC_RECTANGLE:
        return sizeof(VecRectangle);
    case VEC_POLYLINE:
        return sizeof(VecPolyline);
    case VEC_CURVE:
        return sizeof(VecCurve);
    case VEC_POLYGON:
        return sizeof(VecPolygon);
    case VEC_ELLIPSE:
        return sizeof(VecEllipse);
    case VEC_CIRCLE:
        return sizeof(VecCircle);
    case VEC_ARC:
        return sizeof(VecArc);
    case VEC_PIE:
    case VEC_CHORD:
        return sizeof(VecFilledArc);
    case VEC_POLYDRAW:
        return sizeof(VecPolyDraw);
    case VEC_TEXT:
        return sizeof(VecText);
    case VEC_RASTER:
        return sizeof(VecRaster);
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return sizeof(VecCurveEx);
    default:
        return 0;
    }
}

typedef int32_t (*VecLayerCallback)(VectorHandle* vector, LayerHandle* layer, void* userData);
typedef int32_t (*VecObjectCallback)(VectorHandle* vector, ObjectHandle* object, void* userData);

// Handles.
DRW_VECTOR_API int32_t vecInit(VectorHandle* vector);
DRW_VECTOR_API int32_t vecEmpty(VectorHandle* vector);
// Releases the content; the handle is left safely empty and may be freed again.
DRW_VECTOR_API int32_t vecFree(VectorHandle* vector);
// Mode 0: fit the drawing's aspect ratio within *width x *height (an empty drawing keeps the
// request). Other modes: -9.
DRW_VECTOR_API int32_t vecAdjustSize(VectorHandle* vector, int32_t mode, int32_t* width,
                                     int32_t* height);
// Put the view in fit mode: the drawing's extents fit the viewport at painting time.
// The three names and their unnamed arguments are the host interface's; in this kernel all
// three do the same and the arguments are not used.
// vecResetViewA: the first of the three view resets a finished load makes.
DRW_VECTOR_API int32_t vecResetViewA(VectorHandle* vector, int32_t a, int32_t b);
// vecResetViewB: the second reset of a finished load.
DRW_VECTOR_API int32_t vecResetViewB(VectorHandle* vector, int32_t a);
// vecResetViewC: the third reset of a finished load, and the one before raster painting.
DRW_VECTOR_API int32_t vecResetViewC(VectorHandle* vector, int32_t a);
DRW_VECTOR_API int32_t vecSetPan(VectorHandle* vector, const VecPan* pan);
// Paints every layer and object into the context's viewport.
DRW_VECTOR_API int32_t vecPaint(KrnDC context, VectorHandle* vector, int32_t flags);

// Layers.
DRW_VECTOR_API int32_t vecGetLayerCount(VectorHandle* vector);
DRW_VECTOR_API int32_t vecGetLayerByIndex(VectorHandle* vector, int32_t index, LayerHandle* layer);
DRW_VECTOR_API int32_t vecAddLayer(VectorHandle* vector, const LayerDescription* description,
                                   LayerHandle* layer, int32_t where);
DRW_VECTOR_API int32_t vecGetLayer(VectorHandle* vector, const LayerHandle* layer,
                                   LayerDescription* description);
DRW_VECTOR_API int32_t vecSetLayer(VectorHandle* vector, const LayerHandle* layer,
                                   const LayerDescription* description);
DRW_VECTOR_API int32_t vecFreeLayer(LayerDescription* description);
// Calls back once per layer in order; stops at the first result other than 1 and returns it.
DRW_VECTOR_API int32_t vecEnumLayers(VectorHandle* vector, VecLayerCallback callback,
                                     void* userData);

// Objects.
// Fills the kernel's header bytes 8 to 31 only.
DRW_VECTOR_API int32_t vecInitObject(VecObjectHeader* description);
// Takes deep copies of everything the description points to.
DRW_VECTOR_API int32_t vecAddObject(VectorHandle* vector, const LayerHandle* layer, uint32_t kind,
                                    const VecObjectHeader* description, ObjectHandle* object);
// Copies the object out; what the copy points to is the copy's until vecFreeObject.
DRW_VECTOR_API int32_t vecGetObject(VectorHandle* vector, const ObjectHandle* object, uint32_t kind,
                                    VecObjectHeader* description);
DRW_VECTOR_API int32_t vecFreeObject(uint32_t kind, VecObjectHeader* description);
DRW_VECTOR_API int32_t vecEnumObjects(VectorHandle* vector, const LayerHandle* layer,
                                      VecObjectCallback callback, void* userData, int32_t flags);
DRW_VECTOR_API int32_t vecFreePoints(VecPointList* list);
DRW_VECTOR_API void vecCopyPoint(VecPoint* destination, const VecPoint* source);
// Degrees, atan2 of point - centre in vector space.
DRW_VECTOR_API double vecPointAngle(const VecPoint* centre, const VecPoint* point);
DRW_VECTOR_API int32_t vecGetPenInfo(const VecPen* pen, VecPenInfo* info);
DRW_VECTOR_API int32_t vecGetBrushInfo(const VecBrush* brush, VecBrushInfo* info);
// Flattens a curve description (kinds 5, 18, 19) to points.
DRW_VECTOR_API int32_t vecObjectToPoints(const VecObjectHeader* description, VecPointList* list);

// Transforms of a stored object. pointA receives the bottom-right bounds corner (maxX, minY),
// pointB the top-left one (minX, maxY). An object whose kind cannot hold the result changes
// kind, and object->kind reports the new kind.
DRW_VECTOR_API int32_t vecGetObjectBounds(VectorHandle* vector, const ObjectHandle* object,
                                          VecPoint* pointA, VecPoint* pointB, int32_t flags);
// Without an origin the object scales about its top-left bounds corner.
DRW_VECTOR_API int32_t vecScaleObject(VectorHandle* vector, const VecTriple* factors,
                                      ObjectHandle* object, const VecPoint* origin, int32_t flags);
DRW_VECTOR_API int32_t vecMoveObject(VectorHandle* vector, const VecTriple* offset,
                                     ObjectHandle* object, int32_t flags);
// angles->z degrees, counter-clockwise, about centre.
DRW_VECTOR_API int32_t vecRotateObject(VectorHandle* vector, const VecTriple* angles,
                                       ObjectHandle* object, const VecPoint* centre, int32_t flags);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VectorHandle) == 908);
static_assert(offsetof(VectorHandle, viewport) == 16);
static_assert(offsetof(VectorHandle, drawingWord) == 40);
static_assert(offsetof(VectorHandle, paintOver) == 468);
static_assert(sizeof(LayerHandle) == 8 && offsetof(LayerHandle, number) == 4);
static_assert(offsetof(ObjectHandle, kind) == 4);
static_assert(sizeof(VecPoint) == 28);
static_assert(sizeof(VecPen) == 64 && offsetof(VecPen, style) == 4 &&
              offsetof(VecPen, width) == 8 && offsetof(VecPen, color) == 16);
static_assert(sizeof(VecBrush) == 176 && offsetof(VecBrush, style) == 8 &&
              offsetof(VecBrush, color) == 12 && offsetof(VecBrush, hatch) == 16);
static_assert(sizeof(VecPenInfo) == 20 && offsetof(VecPenInfo, color) == 12);
static_assert(sizeof(VecBrushInfo) == 12 && offsetof(VecBrushInfo, color) == 4);
static_assert(sizeof(VecPointList) == 12 && offsetof(VecPointList, points) == 4);
static_assert(sizeof(VecObjectHeader) == 32);
static_assert(sizeof(VecPointObject) == 124 && offsetof(VecPointObject, pen) == 60);
static_assert(sizeof(VecLine) == 152 && offsetof(VecLine, pointB) == 60 &&
              offsetof(VecLine, pen) == 88);
static_assert(sizeof(VecRectangle) == 328 && offsetof(VecRectangle, brush) == 152);
static_assert(sizeof(VecPolyline) == 104 && offsetof(VecPolyline, pointCount) == 36 &&
              offsetof(VecPolyline, pen) == 40);
static_assert(sizeof(VecCurve) == 104 && offsetof(VecCurve, pen) == 40);
static_assert(sizeof(VecCurveEx) == 108 && offsetof(VecCurveEx, pen) == 40);
static_assert(sizeof(VecPolygon) == 284 && offsetof(VecPolygon, brush) == 104 &&
              offsetof(VecPolygon, filled) == 280);
static_assert(sizeof(VecPolyDraw) == 284 && offsetof(VecPolyDraw, pointTypes) == 40 &&
              offsetof(VecPolyDraw, pen) == 44 && offsetof(VecPolyDraw, brush) == 108);
static_assert(sizeof(VecEllipse) == 316 && offsetof(VecEllipse, brush) == 124 &&
              offsetof(VecEllipse, radiusX) == 300 && offsetof(VecEllipse, radiusY) == 308);
static_assert(sizeof(VecCircle) == 312 && offsetof(VecCircle, radius) == 300);
static_assert(sizeof(VecArc) == 148 && offsetof(VecArc, radius) == 124 &&
              offsetof(VecArc, startAngle) == 132 && offsetof(VecArc, sweepAngle) == 140);
static_assert(sizeof(VecFilledArc) == 324 && offsetof(VecFilledArc, brush) == 124 &&
              offsetof(VecFilledArc, radius) == 300 && offsetof(VecFilledArc, startAngle) == 308 &&
              offsetof(VecFilledArc, sweepAngle) == 316);
static_assert(sizeof(VecText) == 420 && offsetof(VecText, text) == 60 &&
              offsetof(VecText, alignment) == 64 && offsetof(VecText, height) == 68 &&
              offsetof(VecText, textExtra) == 76 && offsetof(VecText, pen) == 84 &&
              offsetof(VecText, fontSize) == 324 && offsetof(VecText, font) == 328);
static_assert(sizeof(VecRaster) == 260 && offsetof(VecRaster, bitmapSize) == 88 &&
              offsetof(VecRaster, bitmap) == 92);
static_assert(sizeof(LayerDescription) == 144 &&
              offsetof(LayerDescription, primaryAttribute) == 132 &&
              offsetof(LayerDescription, secondaryAttribute) == 136 &&
              offsetof(LayerDescription, privateData) == 140);
#endif
