// Object import: the decoders of the object record, one per file version. Each reads the
// current record from the context's reader (its type is already known to be the object
// record) and returns the status of the object's handler, or 1 for a kind that is skipped.
#pragma once

#include <stdint.h>

#include "import/load_state.h"

namespace drw {

int32_t decodeObjectV1(LoadContext& context);
int32_t decodeObjectV2(LoadContext& context);
int32_t decodeObjectV3(LoadContext& context);
int32_t decodeObjectV4(LoadContext& context);

// Releases every open symbol frame of the context (used by the context's reset).
void releaseSymbolFrames(LoadContext& context);

} // namespace drw
