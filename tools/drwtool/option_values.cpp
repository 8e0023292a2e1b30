// Values of drwtool's options (option_values.h).
#include "option_values.h"

#include <cmath>
#include <cstdlib>

namespace drwtool {

bool parseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    // The cap of 12 characters keeps the result below 10^12, so the multiplication cannot overflow
    // int64_t. Leading zeros count towards it: thirteen digits are refused even when their value
    // is small.
    if (text.empty() || text.size() > 12) return false;
    int64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    if (result < low || result > high) return false;
    value = result;
    return true;
}

bool parseNumber(const std::string& text, double low, double high, double& value) {
    // strtod reads nothing from an empty string and leaves end on its terminator, so without this
    // test "" would pass the check below as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const double result = std::strtod(text.c_str(), &end);
    // Trailing characters such as the "x" of "5x" leave end short of the terminator. isfinite
    // refuses "inf", "nan" and overflows such as "1e999", and low itself is out of range.
    if (end == nullptr || *end != '\0' || !std::isfinite(result) || result <= low || result > high)
        return false;
    value = result;
    return true;
}

// "1073741824", "512K", "64M", "1G", "2GiB": binary multiples, of bytes or of pixels.
bool parseByteCount(const std::string& text, uint64_t& value) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    int64_t number = 0;
    // Text without leading digits gives an empty string here, which parseInteger refuses; the
    // lower bound of 1 refuses zero.
    if (!parseInteger(text.substr(0, digits), 1, int64_t{1} << 40, number)) return false;
    std::string unit = text.substr(digits);
    // "GiB" shrinks to "G", so "2GiB" becomes 2 << 30 = 2147483648. "GB" and a lone "B" match no
    // unit and are refused.
    if (unit.size() == 3 && (unit[1] == 'i' || unit[1] == 'I') &&
        (unit[2] == 'B' || unit[2] == 'b'))
        unit.resize(1);
    int shift = 0;
    if (unit.empty())
        shift = 0;
    else if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M" || unit == "m")
        shift = 20;
    else if (unit == "G" || unit == "g")
        shift = 30;
    else if (unit == "T" || unit == "t")
        shift = 40;
    else
        return false;
    const uint64_t result = static_cast<uint64_t>(number) << shift;
    // Bits shifted out at the top do not come back: 16777216T is 2^24 << 40, which wraps to 0 and
    // is refused, while 16777215T still fits.
    if ((result >> shift) != static_cast<uint64_t>(number)) return false;
    value = result;
    return true;
}

// #RRGGBB, #RGB or one of the colour names of HTML.
bool parseColour(const std::string& text, uint32_t& colour) {
    static const struct {
        const char* name;
        uint32_t value;
    } kNames[] = {
        {"white", 0xFFFFFF},  {"black", 0x000000},   {"red", 0xFF0000},     {"lime", 0x00FF00},
        {"green", 0x008000},  {"blue", 0x0000FF},    {"yellow", 0xFFFF00},  {"cyan", 0x00FFFF},
        {"aqua", 0x00FFFF},   {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}, {"silver", 0xC0C0C0},
        {"gray", 0x808080},   {"grey", 0x808080},    {"maroon", 0x800000},  {"olive", 0x808000},
        {"purple", 0x800080}, {"teal", 0x008080},    {"navy", 0x000080},    {"orange", 0xFFA500}};
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& entry : kNames)
        if (lower == entry.name) {
            colour = entry.value;
            return true;
        }
    if (lower.empty() || lower[0] != '#' || (lower.size() != 4 && lower.size() != 7)) return false;
    uint32_t value = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
        const char c = lower[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
        // The short form doubles each digit, so "#f80" gives 0xFF8800, the same as "#ff8800".
        if (lower.size() == 4) value = value * 16 + static_cast<uint32_t>(digit);
    }
    colour = value;
    return true;
}

} // namespace drwtool
