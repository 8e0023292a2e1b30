// Memory for the pixels of large images, mapped so that the system can back it with huge
// pages: an image of 4000 x 4000 pixels is then a few dozen page faults instead of sixteen
// thousand, which on a virtual machine cost more than painting many drawings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drwlib {

// Zeroed memory of at least `bytes`, aligned to 64 bytes, or null.
uint8_t* allocateImageMemory(size_t bytes);
// Gives back what allocateImageMemory(bytes) returned, with the same `bytes`.
void releaseImageMemory(uint8_t* memory, size_t bytes);

} // namespace drwlib
