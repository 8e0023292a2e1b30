// Geometry of the vector kernel's objects: bounds, arcs as Bezier segments, and the
// flattening of the curve kinds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector_internal.h"
#include "vector_kernel.h"

namespace vec {

// Sine and cosine of an angle in degrees, exact at the multiples of 90 degrees.
void sinCosDegrees(double degrees, double& sine, double& cosine);

// The bounding box of a description's geometry in vector coordinates (pens not included):
// Bezier segments by their extreme points, arcs by theirs, text by an estimate from its
// height and length. False for an object without geometry (no points) or an unknown kind.
bool descriptionBounds(uint32_t kind, const VecObjectHeader* description, Extents& extents);

// Cubic Bezier segments of at most 90 degrees each that follow the elliptic arc
// (cx + rx cos a, cy + ry sin a) from `startDegrees` through `sweepDegrees` (at most one
// full turn either way is followed). arcBezierPoints writes the start point and then three
// points per segment, and returns how many it wrote: 1 + 3 * arcSegments(sweepDegrees).
size_t arcSegments(double sweepDegrees);
size_t arcBezierPoints(double cx, double cy, double rx, double ry, double startDegrees,
                       double sweepDegrees, VecPoint* out);

} // namespace vec
