// Path flattening: a polydraw path is split into figures at its move-to points, every cubic
// Bezier segment is replaced by straight pieces, and each figure goes out as a polyline, or
// as a polygon with the path's brush when its last point closes the figure.
#if defined(__i386__)
// Every step of the flattening is rounded to double, as on the host; without this the 32-bit
// build would keep intermediate results in the x87 unit's extended precision.
#pragma GCC target("sse2", "fpmath=sse")
#endif

#include "memory.h"
#include "save/save_context.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/save";

// Point types (the PolyDraw codes); the odd ones also close the figure.
constexpr uint8_t kLineTo = 2;
constexpr uint8_t kLineToClose = 3;
constexpr uint8_t kBezierTo = 4;
constexpr uint8_t kBezierToClose = 5;
constexpr uint8_t kMoveTo = 6;
constexpr uint8_t kMoveToClose = 7;

// The four coefficients of one coordinate of the segment, as a cubic in s = 2t - 1.
struct Cubic {
    double a, b, c, d;
};

Cubic cubicOf(double p0, double p1, double p2, double p3) {
    Cubic cubic{};
    cubic.a = ((p1 - p2) * 3.0 + p3 - p0) * 0.125;
    cubic.b = (((p3 - p2) - p1) + p0) * 3.0 * 0.125;
    cubic.c = (p3 - p0) * 0.5 - cubic.a;
    cubic.d = (p3 + p0) * 0.5 - cubic.b;
    return cubic;
}

double evaluate(const Cubic& cubic, double s) {
    return ((cubic.a * s) * s) * s + (s * cubic.b) * s + s * cubic.c + cubic.d;
}

// Buffers of one path: the figure being collected and the output of flattenBezier.
struct PathBuffers {
    VecPoint* figure;
    int32_t figureLength;
    VecPoint* curve;
};

// Writes one figure, or with `write` false only checks that it could be written: a figure
// whose last point closes it is a polygon with the path's brush, any other a polyline.
int32_t finishFigure(SaveContext& context, const VecPolyDraw& path, PathBuffers& buffers,
                     bool closed, bool write) {
    const VecBrush* brush = closed ? &path.brush : nullptr;
    // Each figure is placed by its own points, as the polyline it loads as.
    int32_t status = kStatusOk;
    if (write) {
        status = placePoints(context, buffers.figure, buffers.figureLength);
        if (status == kStatusOk)
            status = emitPointList(context, path.pen, brush, buffers.figure, buffers.figureLength);
    } else {
        status = checkPointList(buffers.figure, buffers.figureLength, closed);
    }
    buffers.figureLength = 0;
    return status;
}

// One walk over the path. Every straight segment contributes both its end points, every
// Bezier segment the 22 points of flattenBezier; a move-to ends the figure before it. The
// first walk (`write` false) finds every point a file cannot hold before anything of the path
// is written, so a refused path (-9) leaves no record behind.
int32_t walkPath(SaveContext& context, const VecPolyDraw& path, PathBuffers& buffers, bool write) {
    const VecPoint* points = path.points;
    const uint8_t* types = path.pointTypes;
    const int32_t count = path.pointCount;
    const VecPoint* previous = &points[0]; // the first point is a move-to (checked)
    bool closed = false;
    int32_t status = kStatusOk;
    int32_t i = 0;
    buffers.figureLength = 0;
    while (i < count && status == kStatusOk) {
        switch (types[i]) {
        case kLineTo:
        case kLineToClose:
            vecCopyPoint(&buffers.figure[buffers.figureLength], previous);
            vecCopyPoint(&buffers.figure[buffers.figureLength + 1], &points[i]);
            buffers.figureLength += 2;
            closed = types[i] == kLineToClose;
            previous = &points[i];
            i += 1;
            break;
        case kBezierTo:
        case kBezierToClose:
            // A segment needs its two control points and its end point.
            if (count - i < 3) return kStatusBadContent;
            flattenBezier(*previous, points[i], points[i + 1], points[i + 2], buffers.curve);
            for (int32_t k = 0; k < kBezierPoints; ++k)
                vecCopyPoint(&buffers.figure[buffers.figureLength + k], &buffers.curve[k]);
            buffers.figureLength += kBezierPoints;
            // The segment's end point carries its close mark.
            closed = (types[i + 2] & VEC_PT_CLOSEFIGURE) != 0;
            previous = &points[i + 2];
            i += 3;
            break;
        default: // a move-to
            if (buffers.figureLength > 0)
                status = finishFigure(context, path, buffers, closed, write);
            closed = false;
            previous = &points[i];
            i += 1;
            break;
        }
    }
    if (status == kStatusOk && buffers.figureLength > 0)
        status = finishFigure(context, path, buffers, closed, write);
    return status;
}

// Point types outside 2 to 7 have no meaning, and a path must start with a move-to: such a
// path is refused (-9) rather than guessed at.
int32_t checkPointTypes(const VecPolyDraw& path) {
    if (path.points == nullptr || path.pointTypes == nullptr) return kStatusBadContent;
    const uint8_t first = path.pointTypes[0];
    if (first != kMoveTo && first != kMoveToClose) return kStatusBadContent;
    for (int32_t i = 0; i < path.pointCount; ++i) {
        const uint8_t type = path.pointTypes[i];
        if (type < kLineTo || type > kMoveToClose) return kStatusBadContent;
    }
    return kStatusOk;
}

// Allocates both buffers, zero-filled, and walks the path twice: first checking, then
// writing. The figure buffer of 22 points per input point holds any figure: a point adds at
// most two figure points as a line-to, and three points add 22 as a Bezier segment.
int32_t flattenPath(SaveContext& context, const VecPolyDraw& path) {
    constexpr uint32_t kPointSize = sizeof(VecPoint);
    if (static_cast<uint32_t>(path.pointCount) > UINT32_MAX / kPointSize / kBezierPoints)
        return kStatusOutOfMemory;
    const uint32_t figureCount = static_cast<uint32_t>(path.pointCount) * kBezierPoints;
    PathBuffers buffers{};
    buffers.figure = static_cast<VecPoint*>(DRW_ALLOC(figureCount, kPointSize));
    if (buffers.figure == nullptr) return kStatusOutOfMemory;
    krnFill(buffers.figure, 0, figureCount * kPointSize);
    buffers.curve = static_cast<VecPoint*>(DRW_ALLOC(kBezierPoints, kPointSize));
    if (buffers.curve == nullptr) {
        DRW_FREE(buffers.figure);
        return kStatusOutOfMemory;
    }
    krnFill(buffers.curve, 0, kBezierPoints * kPointSize);

    int32_t status = walkPath(context, path, buffers, false);
    if (status == kStatusOk) status = walkPath(context, path, buffers, true);

    DRW_FREE(buffers.curve);
    DRW_FREE(buffers.figure);
    return status;
}

} // namespace

int32_t flattenBezier(const VecPoint& p0, const VecPoint& p1, const VecPoint& p2,
                      const VecPoint& p3, VecPoint* curve) {
    const Cubic cx = cubicOf(p0.x, p1.x, p2.x, p3.x);
    const Cubic cy = cubicOf(p0.y, p1.y, p2.y, p3.y);
    VecPoint q;
    vecCopyPoint(&q, &p0);
    // t runs 0, 0.1, ... 0.9999999999999999 by repeated addition: eleven curve points, so the
    // last one is the curve just short of P3, not P3 itself.
    double t = 0.0;
    int32_t k = 0;
    while (t <= 1.0 && k < kBezierPoints / 2) {
        const double s = (t + t) - 1.0;
        VecPoint r{};
        r.x = evaluate(cx, s);
        r.y = evaluate(cy, s);
        r.z = 0.0;
        r.flags = 0;
        vecCopyPoint(&curve[2 * k], &q);
        vecCopyPoint(&curve[2 * k + 1], &r);
        vecCopyPoint(&q, &r);
        ++k;
        t = t + 0.1;
    }
    return kStatusOk;
}

namespace {

// Whether the path is what the loader makes of a curve record: one figure of a move-to and
// Bezier points only, of which only the last may close the figure (a filled curve). Such a
// path goes out as that record, unflattened; points the kernel groups into no whole segment
// are kept as they are.
int32_t curveRecordKind(const VecPolyDraw& path) {
    const int32_t count = path.pointCount;
    if (count < 2 || count > kMaxFilePoints || path.points == nullptr ||
        path.pointTypes == nullptr || path.pointTypes[0] != kMoveTo)
        return kStatusOutOfMemory;
    for (int32_t i = 1; i < count - 1; ++i)
        if (path.pointTypes[i] != kBezierTo) return kStatusOutOfMemory;
    const uint8_t last = path.pointTypes[count - 1];
    if (last == kBezierTo) return kFileCurve;
    if (last == kBezierToClose) return kFileFilledCurve;
    return kStatusOutOfMemory;
}

} // namespace

int32_t savePolyDraw(VectorHandle* vector, ObjectHandle* object, SaveContext& context) {
    VecPolyDraw path;
    int32_t status = getDescription(vector, object, VEC_POLYDRAW, path);
    if (status != kStatusOk) return status;
    // A curve whose control points no origin brings within a file is flattened instead.
    const int32_t curveKind = curveRecordKind(path);
    if (curveKind >= 0 &&
        checkPointList(path.points, path.pointCount, curveKind == kFileFilledCurve) == kStatusOk) {
        status = placePoints(context, path.points, path.pointCount);
        if (status == kStatusOk)
            status =
                emitCurve(context, path.pen, curveKind == kFileFilledCurve ? &path.brush : nullptr,
                          path.points, path.pointCount);
    } else if (path.pointCount > 0) {
        // A path without points writes nothing.
        status = checkPointTypes(path);
        if (status == kStatusOk) status = flattenPath(context, path);
    }
    return releaseDescription(VEC_POLYDRAW, path, status);
}

} // namespace drw
