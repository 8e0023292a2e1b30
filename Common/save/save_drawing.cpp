// Placeholder save driver until the writers exist.
#include "save/save_drawing.h"

namespace drw {

int32_t saveDrawing(VectorHandle*, const char*) { return -9; }

} // namespace drw
