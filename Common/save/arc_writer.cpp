// Arcs, pies and chords. The file carries an arc as the bounding square of its circle and two
// points whose angles about the circle's centre the loader takes as the start and end angle;
// the loader's sweep is the end angle minus the start angle, each in (-180, 180]. So one
// record can carry exactly the arcs that do not cross the line at 180 degrees, in either
// direction.
//
// Each arc is encoded and then decoded again with the loader's own rule, and only an encoding
// whose decoded arc covers the same part of the circle (within one file unit at each end) is
// written. The circle is rounded to the nearest square of whole units; the end points are
// rounded to the nearest unit and, when that puts an end on the wrong side of the 180-degree
// line or too far off, moved to a neighbouring unit. What one record cannot carry goes out as
// something that draws the same:
// - an arc that crosses the 180-degree line: two arcs, split on that line;
// - a full circle (a sweep of 360 degrees or more): two half circles for an arc, an ellipse
//   for a pie or a chord;
// - a pie or chord that crosses the line: a polygon along its outline.
#if defined(__i386__)
// Arc values are formed in double precision, as on the host; without this the 32-bit build
// would keep intermediate results in the x87 unit's extended precision.
#pragma GCC target("sse2", "fpmath=sse")
#endif

#include <math.h>

#include "memory.h"
#include "save/save_context.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/save";

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
// How far a decoded end may lie from where it should be, in file units; the slack absorbs
// rounding in the comparison itself.
constexpr double kEndTolerance = 1.0 + 1e-9;
// Polygon outlines stay within this distance of the true curve, in file units.
constexpr double kFlatness = 0.25;
// Neighbour offsets tried for an end point, the rounded point first.
constexpr int kOffsets[] = {0, -1, 1, -2, 2};

// The square frame of a circle: its top-left corner and side, all whole file units, and the
// circle the loader rebuilds from it.
struct FileCircle {
    int16_t left, top, right, bottom;
    VecPoint centre; // vector coordinates, y upwards
    double radius;   // half the side; negative for a reversed square
};

int32_t toFileInt(double value, int16_t& out) {
    if (!(value >= -32768.0 && value <= 32767.0)) return kStatusBadContent;
    out = static_cast<int16_t>(value);
    return kStatusOk;
}

// The side is twice the radius rounded to a whole unit, the corner the centre minus half the
// side, rounded. The loader's circle then lies within half a unit of the given one.
int32_t fileCircle(const VecPoint& centre, double radius, FileCircle& out) {
    const double side = round(2.0 * radius);
    if (!(fabs(side) <= 65535.0)) return kStatusBadContent;
    const double left = floor(centre.x - side / 2.0 + 0.5);
    const double top = floor(-centre.y - side / 2.0 + 0.5);
    int32_t status = toFileInt(left, out.left);
    if (status == kStatusOk) status = toFileInt(top, out.top);
    if (status == kStatusOk) status = toFileInt(left + side, out.right);
    if (status == kStatusOk) status = toFileInt(top + side, out.bottom);
    if (status != kStatusOk) return status;
    // The loader's rule: half the smaller side, the circle touching the left and top edges.
    const double halfWidth = 0.5 * (static_cast<int32_t>(out.right) - out.left);
    const double halfHeight = 0.5 * (static_cast<int32_t>(out.bottom) - out.top);
    out.radius = halfWidth < halfHeight ? halfWidth : halfHeight;
    out.centre.x = static_cast<int32_t>(out.left) + out.radius;
    out.centre.y = -(static_cast<int32_t>(out.top) + out.radius);
    out.centre.z = 0.0;
    out.centre.flags = 0;
    return kStatusOk;
}

// One arc as the file carries it, and as the loader reads it back.
struct FileArc {
    int16_t startX, startY, endX, endY;
    double startAngle, sweepAngle; // decoded
};

double pointAngle(const FileCircle& circle, int32_t fileX, int32_t fileY) {
    VecPoint point{};
    point.x = fileX;
    point.y = -fileY;
    return vecPointAngle(&circle.centre, &point);
}

// The distance between the points at angles a and b (degrees) on a circle of radius r.
double chord(double r, double a, double b) {
    return 2.0 * fabs(r) * fabs(sin((a - b) * kRadiansPerDegree / 2.0));
}

// Finds end points whose decoded arc starts and ends within one unit of `start` and
// `start + sweep` on the loader's circle, with a sweep of the same size and direction.
// Returns false when no pair of nearby units does.
bool encodeEnds(const FileCircle& circle, double start, double sweep, FileArc& out) {
    const double r = fabs(circle.radius);
    const double end = start + sweep;
    const double sx = round(circle.centre.x + r * cos(start * kRadiansPerDegree));
    const double sy = round(-(circle.centre.y + r * sin(start * kRadiansPerDegree)));
    const double ex = round(circle.centre.x + r * cos(end * kRadiansPerDegree));
    const double ey = round(-(circle.centre.y + r * sin(end * kRadiansPerDegree)));
    // Only the neighbours tried below need to fit 16 bits; these are where they start.
    if (!(fabs(sx) <= 32770.0 && fabs(sy) <= 32770.0 && fabs(ex) <= 32770.0 && fabs(ey) <= 32770.0))
        return false;

    // Decoded sweeps may differ from the wanted one by what the two ends may move.
    const double sweepTolerance = r > 0 ? 2.0 * kEndTolerance / (r * kRadiansPerDegree) : 720.0;
    bool found = false;
    double best = 0;
    for (int reach = 3; reach <= 5 && !found; reach += 2) {
        for (int a = 0; a < reach * reach; ++a) {
            const int32_t px = static_cast<int32_t>(sx) + kOffsets[a % reach];
            const int32_t py = static_cast<int32_t>(sy) + kOffsets[a / reach];
            if (px < -32768 || px > 32767 || py < -32768 || py > 32767) continue;
            const double decodedStart = pointAngle(circle, px, py);
            const double startError = chord(r, decodedStart, start);
            if (startError > kEndTolerance) continue;
            for (int b = 0; b < reach * reach; ++b) {
                const int32_t qx = static_cast<int32_t>(ex) + kOffsets[b % reach];
                const int32_t qy = static_cast<int32_t>(ey) + kOffsets[b / reach];
                if (qx < -32768 || qx > 32767 || qy < -32768 || qy > 32767) continue;
                const double decodedSweep = pointAngle(circle, qx, qy) - decodedStart;
                if (fabs(decodedSweep - sweep) > sweepTolerance) continue;
                const double endError = chord(r, decodedStart + decodedSweep, end);
                if (endError > kEndTolerance) continue;
                const double error = startError > endError ? startError : endError;
                if (found && error >= best) continue;
                found = true;
                best = error;
                out.startX = static_cast<int16_t>(px);
                out.startY = static_cast<int16_t>(py);
                out.endX = static_cast<int16_t>(qx);
                out.endY = static_cast<int16_t>(qy);
                out.startAngle = decodedStart;
                out.sweepAngle = decodedSweep;
            }
        }
    }
    return found;
}

// The wanted arc, its values checked.
struct Arc {
    const VecPen* pen;
    const VecBrush* brush; // null for an open arc
    VecPoint centre;
    double radius, startAngle, sweepAngle;
    uint8_t fileKind;
};

int32_t writeArcRecord(SaveContext& context, const Arc& arc, const FileCircle& circle,
                       const FileArc& ends, uint8_t fileKind) {
    int32_t status = emitPen(context, *arc.pen);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    if (arc.brush != nullptr) {
        status = emitBrush(*arc.brush, record.payload.arc.brush);
        if (status != kStatusOk) return status;
    }
    record.payload.arc.startX = ends.startX;
    record.payload.arc.startY = ends.startY;
    record.payload.arc.endX = ends.endX;
    record.payload.arc.endY = ends.endY;
    record.payload.arc.left = circle.left;
    record.payload.arc.top = circle.top;
    record.payload.arc.right = circle.right;
    record.payload.arc.bottom = circle.bottom;
    record.kind = fileKind;
    return writeObjectRecord(context);
}

// A full pie or chord is a filled circle: an ellipse record on the same square.
int32_t writeDisc(SaveContext& context, const Arc& arc, const FileCircle& circle) {
    int32_t status = emitPen(context, *arc.pen);
    if (status != kStatusOk) return status;
    ObjectRecord& record = context.objectBuffer;
    status = emitBrush(*arc.brush, record.payload.frame.brush);
    if (status != kStatusOk) return status;
    record.payload.frame.left = circle.left;
    record.payload.frame.top = circle.top;
    record.payload.frame.right = circle.right;
    record.payload.frame.bottom = circle.bottom;
    record.kind = kFileEllipse;
    return writeObjectRecord(context);
}

// A pie or chord as a polygon along its outline: the arc in straight pieces no further than
// kFlatness from the curve, closed through the centre (pie) or straight back (chord).
int32_t writeOutline(SaveContext& context, const Arc& arc) {
    const double r = fabs(arc.radius);
    const double sweep = arc.sweepAngle * kRadiansPerDegree;
    double step = r > kFlatness ? 2.0 * acos(1.0 - kFlatness / r) : kPi / 2;
    if (step > kPi / 8) step = kPi / 8;
    double pieces = ceil(fabs(sweep) / step);
    if (pieces < 2) pieces = 2;
    const bool pie = arc.fileKind == kFileFilledArc;
    const double limit = kMaxFilePoints - 2;
    if (pieces > limit) pieces = limit;
    const int32_t count = static_cast<int32_t>(pieces) + 1 + (pie ? 1 : 0);
    auto* points =
        static_cast<VecPoint*>(DRW_ALLOC(static_cast<uint32_t>(count), sizeof(VecPoint)));
    if (points == nullptr) return kStatusOutOfMemory;
    const double start = arc.startAngle * kRadiansPerDegree;
    for (int32_t i = 0; i <= static_cast<int32_t>(pieces); ++i) {
        const double angle = start + sweep * i / pieces;
        VecPoint& p = points[i];
        // Rounded here, so the writer's truncation keeps the nearest unit.
        p.x = round(arc.centre.x + arc.radius * cos(angle));
        p.y = round(arc.centre.y + arc.radius * sin(angle));
        p.z = 0.0;
        p.flags = 0;
    }
    if (pie) {
        VecPoint& p = points[count - 1];
        p.x = round(arc.centre.x);
        p.y = round(arc.centre.y);
        p.z = 0.0;
        p.flags = 0;
    }
    // The polygon is placed by its own points, as the polygon it loads as.
    int32_t status = placePoints(context, points, count);
    if (status == kStatusOk) status = emitPointList(context, *arc.pen, arc.brush, points, count);
    DRW_FREE(points);
    return status;
}

// The angle in (-180, 180].
double normalised(double angle) {
    double a = fmod(angle, 360.0);
    if (a <= -180.0) a += 360.0;
    if (a > 180.0) a -= 360.0;
    return a;
}

// One record when it can carry the arc; otherwise kStatusBadContent with nothing written.
int32_t tryOneRecord(SaveContext& context, const Arc& arc, const FileCircle& circle, double start,
                     double sweep, bool write) {
    FileArc ends{};
    if (!encodeEnds(circle, start, sweep, ends)) return kStatusBadContent;
    return write ? writeArcRecord(context, arc, circle, ends, arc.fileKind) : kStatusOk;
}

// An open arc split on the 180-degree line into the part up to the line and the part after
// it, each in the arc's own direction.
int32_t splitArc(SaveContext& context, const Arc& arc, const FileCircle& circle, double start,
                 double sweep, bool write) {
    // The part of the circle as a counter-clockwise interval [low, low + size].
    const double size = fabs(sweep);
    const double low = sweep >= 0 ? start : normalised(start + sweep);
    const double first = 180.0 - low; // from low up to the line
    double parts[2][2];               // start, sweep of each part, in drawing order
    if (sweep >= 0) {
        parts[0][0] = low, parts[0][1] = first;
        parts[1][0] = -180.0, parts[1][1] = size - first;
    } else {
        parts[0][0] = low + size - 360.0, parts[0][1] = -(size - first);
        parts[1][0] = 180.0, parts[1][1] = -first;
    }
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass only checks, so that an arc either goes out whole or not at all.
        const bool writing = pass == 1;
        if (writing && !write) break;
        for (const auto& part : parts) {
            const int32_t status = tryOneRecord(context, arc, circle, part[0], part[1], writing);
            if (status != kStatusOk) return status;
        }
    }
    return kStatusOk;
}

int32_t emitArc(SaveContext& context, const Arc& placed) {
    if (!isfinite(placed.startAngle) || !isfinite(placed.sweepAngle)) return kStatusBadContent;
    // The arc is written relative to the origin its square gives it.
    FileBounds bounds;
    addArcBounds(bounds, placed.centre.x, placed.centre.y, placed.radius);
    FileShift shift{};
    int32_t status = placeObjectValues(context, bounds, shift);
    if (status != kStatusOk) return status;
    Arc arc = placed;
    shiftPoint(arc.centre, shift);
    FileCircle circle{};
    status = fileCircle(arc.centre, arc.radius, circle);
    if (status != kStatusOk) return status;

    const double start = normalised(arc.startAngle);
    if (fabs(arc.sweepAngle) >= 360.0) {
        if (arc.brush != nullptr) return writeDisc(context, arc, circle);
        return splitArc(context, arc, circle, start, arc.sweepAngle >= 0 ? 360.0 : -360.0, true);
    }
    if (tryOneRecord(context, arc, circle, start, arc.sweepAngle, false) == kStatusOk)
        return tryOneRecord(context, arc, circle, start, arc.sweepAngle, true);
    if (arc.brush != nullptr) return writeOutline(context, placed);
    status = splitArc(context, arc, circle, start, arc.sweepAngle, false);
    if (status != kStatusOk) return status;
    return splitArc(context, arc, circle, start, arc.sweepAngle, true);
}

} // namespace

int32_t saveArc(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecArc arc;
    int32_t status = getDescription(vector, object, VEC_ARC, arc);
    if (status != kStatusOk) return status;
    const Arc wanted{&arc.pen,       nullptr,        arc.center, arc.radius,
                     arc.startAngle, arc.sweepAngle, kFileArc};
    status = emitArc(context, wanted);
    return releaseDescription(VEC_ARC, arc, status);
}

// Vector kind 11 (pie) goes out as file kind 9, kind 12 (chord) as file kind 13.
int32_t saveFilledArc(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    const uint32_t kind = object->kind;
    VecFilledArc arc;
    int32_t status = getDescription(vector, object, kind, arc);
    if (status != kStatusOk) return status;
    const Arc wanted{&arc.pen,
                     &arc.brush,
                     arc.center,
                     arc.radius,
                     arc.startAngle,
                     arc.sweepAngle,
                     kind == VEC_PIE ? kFileFilledArc : kFileFilledArc2};
    status = emitArc(context, wanted);
    return releaseDescription(kind, arc, status);
}

} // namespace drw
