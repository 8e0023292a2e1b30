// Values of drwtool's options: numbers within a range, counts with binary multiples, colours.
#pragma once

#include <cstdint>
#include <string>

namespace drwtool {

// Decimal digits alone, from `low` to `high`.
bool parseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value);
// A finite number above `low`, at most `high`.
bool parseNumber(const std::string& text, double low, double high, double& value);
// "1073741824", "512K", "64M", "1G", "2GiB": binary multiples, of bytes or of pixels.
bool parseByteCount(const std::string& text, uint64_t& value);
// #RRGGBB, #RGB or one of the colour names of HTML.
bool parseColour(const std::string& text, uint32_t& colour);

} // namespace drwtool
