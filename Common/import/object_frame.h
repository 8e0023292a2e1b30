// The frame of an object record: the rectangle and size deltas that give its frame scale, its
// rotation and its rotation centre. Each object record brings its own; symbols and instances
// keep the frame of the record that opened them.
#pragma once

#include <stdint.h>

#include "vector_kernel.h"

namespace drw {

struct ObjectFrame {
    int16_t left, top, right, bottom; // file units
    int16_t dx, dy;                   // size deltas: the frame scale is extent / (extent + delta)
    int16_t rotation;                 // tenths of a degree
    int16_t pivotX, pivotY;           // the rotation centre, file units
};

// The scale factors of a frame, one per axis: extent / (extent + delta), where the extent is
// the 16-bit side of the frame (0 counts as 1); an axis whose sized extent is 0 is not scaled.
VecTriple frameScale(const ObjectFrame& frame);

} // namespace drw
