// Transforms of stored objects: bounds, scaling, moving and rotating.
//
// Transforms work in the plane (z is carried unchanged). An object whose kind cannot hold
// the result changes kind, so that it still paints and saves as it looks:
//  - a rectangle turned by an angle that is not a whole number of turns becomes a polygon
//    with its four turned corners, its pen and its brush;
//  - an ellipse (not a circle) turned by an angle that is not a multiple of 90 degrees becomes
//    a closed polydraw path of Bezier segments with its pen and brush (a multiple of 90
//    degrees keeps it an ellipse, with its radii exchanged for odd multiples);
//  - a circle scaled unevenly becomes an ellipse;
//  - an arc, pie or chord scaled unevenly becomes a polydraw path: an arc stays open (with a
//    null brush), a pie runs from its centre along the arc and back to the centre, a chord
//    along the arc and straight back to its start; both are closed and keep their brush.
// Even scaling keeps the arc family's kind: the radius scales by the factor's magnitude and
// a negative factor mirrors the angles. Turning an arc adds the angle to its start angle.
// Text keeps its kind: scaling scales its anchor, height and font size, turning moves the
// anchor and adds the angle (in tenths of a degree) to the font's escapement and
// orientation. A raster object's two corners are transformed and it stays axis-aligned
// between them.

#include <cmath>
#include <cstring>

#include "vector_geometry.h"
#include "vector_store.h"

namespace vec {

namespace {

struct Placement {
    enum Type { Scale, Move, Rotate } type = Move;
    double sx = 1, sy = 1, ox = 0, oy = 0;                    // scale by (sx, sy) about (ox, oy)
    double dx = 0, dy = 0;                                    // move
    double degrees = 0, sine = 0, cosine = 1, cx = 0, cy = 0; // turn about (cx, cy)

    void apply(double& x, double& y) const {
        switch (type) {
        case Scale:
            // Written about the origin, so that the origin itself stays exactly in place.
            x = ox + sx * (x - ox);
            y = oy + sy * (y - oy);
            break;
        case Move:
            x += dx;
            y += dy;
            break;
        case Rotate: {
            double rx = x - cx;
            double ry = y - cy;
            x = cx + (rx * cosine - ry * sine);
            y = cy + (rx * sine + ry * cosine);
            break;
        }
        }
    }
    // Points sit unaligned in packed descriptions: their fields are taken by value.
    void apply(VecPoint& p) const {
        double x = p.x;
        double y = p.y;
        apply(x, y);
        p.x = x;
        p.y = y;
    }
    bool turns() const { return type == Rotate && std::fmod(degrees, 360.0) != 0; }
    bool scalesUnevenly() const { return type == Scale && std::fabs(sx) != std::fabs(sy); }
};

void applyAll(const Placement& op, VecPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        op.apply(points[i]);
}

VecBrush nullBrush() {
    VecBrush brush;
    std::memset(&brush, 0, sizeof brush);
    brush.size = sizeof(VecBrush);
    brush.style = VEC_BRUSH_NULL;
    return brush;
}

// A fresh description of `kind` with the old one's kernel header bytes.
void startDescription(AnyDescription& out, const VecObjectHeader& old, uint32_t kind) {
    std::memset(&out, 0, sizeof out);
    out.header = old;
    out.header.size = descriptionSize(kind);
    out.header.objectKind = kind;
}

int32_t rectangleToPolygon(VecDrawing* d, ObjectSlot& slot, const VecRectangle& rectangle,
                           const Placement& op) {
    AnyDescription out;
    startDescription(out, rectangle.header, VEC_POLYGON);
    VecPolygon& polygon = out.polygon;
    polygon.points = allocateArray<VecPoint>(4);
    PartsGuard guard(&out.header, VEC_POLYGON);
    VecPoint* corners = polygon.points;
    corners[0] = rectangle.pointA;
    corners[1] = rectangle.pointA;
    corners[1].x = rectangle.pointB.x;
    corners[2] = rectangle.pointB;
    corners[3] = rectangle.pointB;
    corners[3].x = rectangle.pointA.x;
    applyAll(op, corners, 4);
    polygon.pointCount = 4;
    polygon.pen = rectangle.pen;
    polygon.brush = rectangle.brush;
    polygon.filled = 1;
    replaceRecord(d, slot, &out.header, VEC_POLYGON);
    return kOk;
}

// Replaces an ellipse or an arc-family object by a polydraw path of the same outline, then
// applies the placement to the path's points.
struct PathShape {
    double cx, cy, rx, ry, start, sweep;
    bool throughCentre; // pie: from the centre to the arc and back
    bool closeToStart;  // chord: straight back to the arc's start
    bool closed;
    VecPen pen;
    VecBrush brush;
};

int32_t replaceWithPath(VecDrawing* d, ObjectSlot& slot, const VecObjectHeader& old,
                        const PathShape& shape, const Placement& op) {
    size_t arcPoints = 1 + 3 * arcSegments(shape.sweep);
    size_t count = arcPoints + (shape.throughCentre ? 2 : 0) + (shape.closeToStart ? 1 : 0);
    AnyDescription out;
    startDescription(out, old, VEC_POLYDRAW);
    VecPolyDraw& path = out.polyDraw;
    path.points = allocateArray<VecPoint>(count);
    PartsGuard guard(&out.header, VEC_POLYDRAW);
    path.pointTypes = allocateArray<uint8_t>(count);
    path.pointCount = static_cast<int32_t>(count);
    VecPoint* points = path.points;
    uint8_t* types = path.pointTypes;
    size_t n = 0;
    if (shape.throughCentre) {
        points[n] = VecPoint{shape.cx, shape.cy, 0, 0};
        types[n++] = VEC_PT_MOVETO;
    }
    size_t first = n;
    n += arcBezierPoints(shape.cx, shape.cy, shape.rx, shape.ry, shape.start, shape.sweep,
                         points + n);
    types[first] = shape.throughCentre ? VEC_PT_LINETO : VEC_PT_MOVETO;
    for (size_t i = first + 1; i < n; ++i)
        types[i] = VEC_PT_BEZIERTO;
    if (shape.throughCentre) {
        points[n] = points[0];
        types[n++] = VEC_PT_LINETO;
    } else if (shape.closeToStart) {
        points[n] = points[first];
        types[n++] = VEC_PT_LINETO;
    }
    if (shape.closed) types[n - 1] |= VEC_PT_CLOSEFIGURE;
    applyAll(op, points, path.pointCount);
    path.pen = shape.pen;
    path.brush = shape.brush;
    replaceRecord(d, slot, &out.header, VEC_POLYDRAW);
    return kOk;
}

// Changes an ellipse in place (true) or gives the path that replaces it.
bool transformEllipse(VecEllipse& e, const Placement& op) {
    if (op.type == Placement::Scale) {
        op.apply(e.center);
        e.radiusX *= op.sx;
        e.radiusY *= op.sy;
        return true;
    }
    if (!op.turns() || std::fabs(e.radiusX) == std::fabs(e.radiusY) ||
        std::fmod(op.degrees, 180.0) == 0) {
        op.apply(e.center);
        return true;
    }
    if (std::fmod(op.degrees, 90.0) == 0) {
        op.apply(e.center);
        double radiusX = e.radiusX;
        e.radiusX = e.radiusY;
        e.radiusY = radiusX;
        return true;
    }
    return false;
}

int32_t transformEllipse(VecDrawing* d, ObjectSlot& slot, AnyDescription& any,
                         const Placement& op) {
    VecEllipse& e = any.ellipse;
    if (transformEllipse(e, op)) {
        replaceGeometry(d, slot, &any.header);
        return kOk;
    }
    expandRecord(d, slot, any);
    PathShape shape{e.center.x, e.center.y, e.radiusX, e.radiusY, 0,      360,
                    false,      false,      true,      e.pen,     e.brush};
    return replaceWithPath(d, slot, e.header, shape, op);
}

int32_t transformCircle(VecDrawing* d, ObjectSlot& slot, AnyDescription& any, const Placement& op) {
    VecCircle& c = any.circle;
    if (!op.scalesUnevenly()) {
        op.apply(c.center);
        if (op.type == Placement::Scale) c.radius *= std::fabs(op.sx);
        replaceGeometry(d, slot, &any.header);
        return kOk;
    }
    expandRecord(d, slot, any);
    AnyDescription out;
    startDescription(out, c.header, VEC_ELLIPSE);
    out.ellipse.center = c.center;
    op.apply(out.ellipse.center);
    out.ellipse.pen = c.pen;
    out.ellipse.brush = c.brush;
    out.ellipse.radiusX = c.radius * op.sx;
    out.ellipse.radiusY = c.radius * op.sy;
    replaceRecord(d, slot, &out.header, VEC_ELLIPSE);
    return kOk;
}

// Angles after mirroring by the signs of an even scale.
void mirrorAngles(const Placement& op, double& start, double& sweep) {
    if (op.sx < 0 && op.sy < 0) {
        start += 180;
    } else if (op.sx < 0) {
        start = 180 - start;
        sweep = -sweep;
    } else if (op.sy < 0) {
        start = -start;
        sweep = -sweep;
    }
}

// The fields of an arc or a filled arc, taken by value.
struct ArcFields {
    VecPoint center;
    double radius, start, sweep;
    VecPen pen;
    VecBrush brush;
};

ArcFields readArc(const AnyDescription& any, uint32_t kind) {
    if (kind == VEC_ARC)
        return {any.arc.center,     any.arc.radius, any.arc.startAngle,
                any.arc.sweepAngle, any.arc.pen,    nullBrush()};
    return {any.filledArc.center,     any.filledArc.radius, any.filledArc.startAngle,
            any.filledArc.sweepAngle, any.filledArc.pen,    any.filledArc.brush};
}

void writeArc(AnyDescription& any, uint32_t kind, const ArcFields& arc) {
    if (kind == VEC_ARC) {
        any.arc.center = arc.center;
        any.arc.radius = arc.radius;
        any.arc.startAngle = arc.start;
        any.arc.sweepAngle = arc.sweep;
    } else {
        any.filledArc.center = arc.center;
        any.filledArc.radius = arc.radius;
        any.filledArc.startAngle = arc.start;
        any.filledArc.sweepAngle = arc.sweep;
    }
}

int32_t transformArc(VecDrawing* d, ObjectSlot& slot, AnyDescription& any, const Placement& op) {
    ArcFields arc = readArc(any, slot.kind);
    if (op.scalesUnevenly()) {
        expandRecord(d, slot, any);
        arc = readArc(any, slot.kind);
        bool filled = slot.kind != VEC_ARC;
        PathShape shape{arc.center.x,
                        arc.center.y,
                        arc.radius,
                        arc.radius,
                        arc.start,
                        arc.sweep,
                        slot.kind == VEC_PIE,
                        slot.kind == VEC_CHORD,
                        filled,
                        arc.pen,
                        arc.brush};
        return replaceWithPath(d, slot, any.header, shape, op);
    }
    op.apply(arc.center);
    if (op.type == Placement::Scale) {
        arc.radius *= std::fabs(op.sx);
        mirrorAngles(op, arc.start, arc.sweep);
    } else if (op.type == Placement::Rotate) {
        arc.start += op.degrees;
    }
    writeArc(any, slot.kind, arc);
    replaceGeometry(d, slot, &any.header);
    return kOk;
}

// A font size scaled and rounded; one that does not fit stays at the nearest limit.
int32_t scaledFontSize(int32_t size, double factor) {
    double scaled = std::round(static_cast<double>(size) * factor);
    if (std::isnan(scaled)) return size;
    if (scaled >= INT32_MAX) return INT32_MAX;
    if (scaled <= INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// An angle in tenths of a degree plus `degrees`, within one turn.
int32_t turnedTenths(int32_t tenths, double degrees) {
    double turned = std::fmod(static_cast<double>(tenths) + std::round(degrees * 10), 3600.0);
    if (std::isnan(turned)) return tenths;
    return static_cast<int32_t>(turned);
}

void transformText(VecText& text, const Placement& op) {
    op.apply(text.anchor);
    if (op.type == Placement::Scale) {
        text.height *= std::fabs(op.sy);
        text.font.lfHeight = scaledFontSize(text.font.lfHeight, std::fabs(op.sy));
        text.font.lfWidth = scaledFontSize(text.font.lfWidth, std::fabs(op.sx));
    } else if (op.type == Placement::Rotate && op.degrees != 0) {
        text.font.lfEscapement = turnedTenths(text.font.lfEscapement, op.degrees);
        text.font.lfOrientation = turnedTenths(text.font.lfOrientation, op.degrees);
    }
}

// Applies a placement to a stored object. Everything that can fail happens before the object
// changes.
// The object's geometry is expanded, changed, and stored again; a change of kind expands the
// whole object.
int32_t transformObject(VecDrawing* d, ObjectSlot& slot, const Placement& op) {
    AnyDescription any;
    expandGeometry(d, slot, any);
    switch (slot.kind) {
    case VEC_POINT:
        op.apply(any.point.position);
        break;
    case VEC_LINE:
        op.apply(any.line.pointA);
        op.apply(any.line.pointB);
        break;
    case VEC_RECTANGLE:
        if (op.turns()) {
            expandRecord(d, slot, any);
            return rectangleToPolygon(d, slot, any.rectangle, op);
        }
        op.apply(any.rectangle.pointA);
        op.apply(any.rectangle.pointB);
        break;
    case VEC_RASTER:
        op.apply(any.raster.pointA);
        op.apply(any.raster.pointB);
        break;
    case VEC_POLYLINE:
    case VEC_CURVE:
    case VEC_POLYGON:
    case VEC_POLYDRAW:
    case VEC_QUADCURVE:
    case VEC_SPLINE: {
        PointArray array = pointArrayOf(&any.header, slot.kind);
        applyAll(op, array.points, array.count);
        break;
    }
    case VEC_ELLIPSE:
        return transformEllipse(d, slot, any, op);
    case VEC_CIRCLE:
        return transformCircle(d, slot, any, op);
    case VEC_ARC:
    case VEC_PIE:
    case VEC_CHORD:
        return transformArc(d, slot, any, op);
    case VEC_TEXT:
        transformText(any.text, op);
        break;
    default:
        return kInvalid;
    }
    replaceGeometry(d, slot, &any.header);
    return kOk;
}

// Runs a placement on the object a handle names and reports its kind back in the handle.
int32_t placeObject(VectorHandle* vector, ObjectHandle* object, const Placement& op) {
    if (!isLiveHandle(vector)) return kInvalid;
    VecDrawing* d = vector->drawing;
    ObjectSlot* slot = findObject(d, object);
    if (slot == nullptr) return kInvalid;
    return guarded([&] {
        int32_t status = transformObject(d, *slot, op);
        object->kind = slot->kind;
        return status;
    });
}

bool finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

} // namespace

} // namespace vec

using namespace vec;

extern "C" {

// pointA receives the bottom-right corner (maxX, minY), pointB the top-left one (minX, maxY);
// -9 for an object without geometry. `flags` carries nothing.
DRW_VECTOR_API int32_t vecGetObjectBounds(VectorHandle* vector, const ObjectHandle* object,
                                          VecPoint* pointA, VecPoint* pointB, int32_t) {
    if (!isLiveHandle(vector) || pointA == nullptr || pointB == nullptr) return kInvalid;
    VecDrawing* d = vector->drawing;
    ObjectSlot* slot = findObject(d, object);
    if (slot == nullptr) return kInvalid;
    Extents e;
    if (!recordBounds(d, *slot, e)) return kInvalid;
    *pointA = VecPoint{e.maxX, e.minY, 0, 0};
    *pointB = VecPoint{e.minX, e.maxY, 0, 0};
    return kOk;
}

// Scales by factors->x and factors->y (factors->z carries nothing) about the origin, or,
// without one, about the object's top-left bounds corner (minX, maxY), which stays where it
// is. Factors that are not finite: -9.
DRW_VECTOR_API int32_t vecScaleObject(VectorHandle* vector, const VecTriple* factors,
                                      ObjectHandle* object, const VecPoint* origin, int32_t) {
    if (!isLiveHandle(vector) || factors == nullptr || !finite(factors->x, factors->y))
        return kInvalid;
    Placement op;
    op.type = Placement::Scale;
    op.sx = factors->x;
    op.sy = factors->y;
    if (origin != nullptr) {
        op.ox = origin->x;
        op.oy = origin->y;
    } else {
        ObjectSlot* slot = findObject(vector->drawing, object);
        if (slot == nullptr) return kInvalid;
        Extents e;
        if (!recordBounds(vector->drawing, *slot, e)) return kInvalid;
        op.ox = e.minX;
        op.oy = e.maxY;
    }
    return placeObject(vector, object, op);
}

DRW_VECTOR_API int32_t vecMoveObject(VectorHandle* vector, const VecTriple* offset,
                                     ObjectHandle* object, int32_t) {
    if (offset == nullptr || !finite(offset->x, offset->y)) return kInvalid;
    Placement op;
    op.type = Placement::Move;
    op.dx = offset->x;
    op.dy = offset->y;
    return placeObject(vector, object, op);
}

// Turns by angles->z degrees counter-clockwise about the centre (angles->x and ->y carry
// nothing).
DRW_VECTOR_API int32_t vecRotateObject(VectorHandle* vector, const VecTriple* angles,
                                       ObjectHandle* object, const VecPoint* centre, int32_t) {
    if (angles == nullptr || centre == nullptr || !std::isfinite(angles->z) ||
        !finite(centre->x, centre->y))
        return kInvalid;
    Placement op;
    op.type = Placement::Rotate;
    op.degrees = angles->z;
    sinCosDegrees(op.degrees, op.sine, op.cosine);
    op.cx = centre->x;
    op.cy = centre->y;
    return placeObject(vector, object, op);
}

} // extern "C"
