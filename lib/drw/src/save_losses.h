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

} // namespace drwlib
