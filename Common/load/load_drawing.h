// One load of a drawing file: its lifetime (begin, load, release) and the record loop that
// reads the file record by record and hands each record to its handler in import/.
#pragma once

#include <stdint.h>

#include "import/load_state.h"
#include "vector_kernel.h"

namespace drw {

struct Load {
    LoadState state;
    int32_t ownsVector; // 1: the load allocates its own drawing and frees it on release
};

// Starts a load into the caller's drawing, or into one of its own when `vector` is null.
void beginLoad(Load& load, VectorHandle* vector);
// Reads the file into the drawing: 1, or the first failure. With `checkHeader` the file must
// start with the header record as written, 01 FF.
int32_t loadDrawing(Load& load, int32_t fileHandle, bool checkHeader);
// The caller keeps the drawing: the release leaves it alone.
void keepDrawing(Load& load);
// Releases everything the load holds; the drawing is emptied (the caller's) or freed (the
// load's own) unless the caller keeps it.
void releaseLoad(Load& load);

} // namespace drw
