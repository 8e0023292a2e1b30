// The SVG writer's passes over a picture's bytes: the CRC-32 of PNG chunks, the Adler-32 of
// zlib streams and base64. Each gives the same result in every build; on x86 processors that
// have the instructions (carry-less multiplication, SSSE3) it takes 16 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drw::svg {

// The CRC register after `data` (PNG's CRC-32: start from 0xFFFFFFFF, invert at the end).
uint32_t updateCrc(uint32_t crc, const uint8_t* data, size_t size);

// The two sums of Adler-32 after `data`, each below 65521 before and after.
void updateAdler(uint32_t& a, uint32_t& b, const uint8_t* data, size_t size);

// `groups` groups of three bytes as four base64 characters each, into `out`.
void base64Groups(char* out, const uint8_t* data, size_t groups);

} // namespace drw::svg
