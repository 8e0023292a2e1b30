// The state of one load as the import sees it: the drawing being filled, the record reader,
// and the named parts the object handlers share. The record loop in load/ owns it for the
// length of a load; every handler of import/ works on it.
#pragma once

#include <stdint.h>

#include "file/record_stream.h"
#include "import/group_state.h"
#include "import/object_frame.h"
#include "vector_kernel.h"

namespace drw {

// The points of the point-list handlers: one buffer for the whole load, grown when a list
// needs more room (its contents are not kept then) and released with the load. The vector
// kernel copies the points when an object is added.
struct PointBuffer {
    VecPoint* points;
    int32_t capacity;
};

struct LoadState {
    VectorHandle* vector; // the drawing being filled
    RecordReader reader;
    int32_t fileVersion;      // 1 to 5, from the version record
    int32_t layerAdded;       // 1 once the load has added a layer
    LayerHandle currentLayer; // the layer objects are added to: always the last
    ObjectFrame frame;        // the object record being imported
    GroupState group;
    PointBuffer points;
};

// Makes `points` hold at least `count` points: 1, or -1 with the buffer released.
int32_t growPointBuffer(PointBuffer& points, int32_t count);
void releasePointBuffer(PointBuffer& points);

} // namespace drw
