// Object import: the decoder of the object record. It reads the current record from the load
// state's reader (its type is already known to be the object record), in the layout of the
// file's version, and returns the status of the object's handler, or 1 for a kind that is
// skipped.
#pragma once

#include <stdint.h>

#include "import/load_state.h"

namespace drw {

int32_t decodeObjectRecord(LoadState& load);

} // namespace drw
