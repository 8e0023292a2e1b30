// Memory for the pixels of large images, mapped so that the system can back it with huge
// pages: an image of 4000 x 4000 pixels is then a few dozen page faults instead of sixteen
// thousand, which on a virtual machine cost more than painting many drawings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drwlib {

// Blocks of this size and more are mapped for huge pages.
constexpr size_t kImageMemoryFrom = size_t{1} << 20;

// Zeroed memory of at least `bytes`, aligned to 64 bytes, or null.
uint8_t* allocateImageMemory(size_t bytes);
// Gives back what allocateImageMemory(bytes) returned, with the same `bytes`.
void releaseImageMemory(uint8_t* memory, size_t bytes);

// A block of image memory that gives itself back.
class ImageBlock {
  public:
    ImageBlock() = default;
    ImageBlock(const ImageBlock&) = delete;
    ImageBlock& operator=(const ImageBlock&) = delete;
    ~ImageBlock() { releaseImageMemory(data_, bytes_); }

    // False when there is no memory for it.
    bool allocate(size_t bytes) {
        releaseImageMemory(data_, bytes_);
        data_ = allocateImageMemory(bytes);
        bytes_ = data_ != nullptr ? bytes : 0;
        return data_ != nullptr;
    }
    uint8_t* data() const { return data_; }

  private:
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

} // namespace drwlib
