// The processors this process may run on.
#pragma once

#include <cstdint>

namespace drwlib {

// The processors this process may run on.
int32_t processorCount();

} // namespace drwlib
