// Placeholder decoders: object records are passed over until the object handlers exist.
#include "symbol/object_import.h"

namespace drw {

int32_t decodeObjectV1(LoadContext&) { return 1; }
int32_t decodeObjectV2(LoadContext&) { return 1; }
int32_t decodeObjectV3(LoadContext&) { return 1; }
int32_t decodeObjectV4(LoadContext&) { return 1; }
void releaseSymbolFrames(LoadContext& context) { context.symbolStack = nullptr; }

} // namespace drw
