// What a DRW save of a drawing cannot carry or only approximates, told before the save as one
// line per kind of loss with the number of objects it touches: "3 Bezier curves written as
// polylines". The rules follow the filter's writers; a drawing the format holds unchanged
// gives no line.
#pragma once

#include <string>
#include <vector>

#include "vector_kernel.h"

namespace drwlib {

// Walks every layer and object of `vector` through the vector kernel. Objects the kernel
// cannot hand out are passed over.
std::vector<std::string> saveLosses(VectorHandle* vector);

// Why a DRW save refuses the drawing, by the filter's rules: the first object the format
// cannot carry, named by its layer's index and name, its index in the layer (both counted
// from 0, as the dump numbers them) and its kind, and the value that does not fit, for
// example `layer index 1 "Walls", object index 3 (line): x runs from 0 to 70000, more than
// the 65535 units one object can span in a file`. "" when the drawing can be saved.
std::string saveRefusal(VectorHandle* vector);

} // namespace drwlib
