// Numbers as text for a C++ library without floating-point to_chars: the same text, found
// through printf, whose conversions are correctly rounded. The shortest text is the fewest
// significant digits whose correctly rounded value reads back as the number, laid out as
// to_chars lays it out (see number_text.h).
#include "number_text.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace drw {

namespace {

// The digits (no point, no sign) and the decimal exponent of the first of them, with the fewest
// digits that read back as `value`. A number that reads back from 15 digits or fewer has its
// 15-digit rounding equal to those digits padded with zeros (it lies far closer to them than half
// a unit of the 15th digit), so 15 digits with their trailing zeros dropped give it; else 16,
// else 17 digits, which always read back. A subnormal number has fewer bits than 15 digits
// need, so every count of digits is tried for it.
int shortestDigits(double value, char* digits, int& exponent) {
    char text[40];
    const int first = std::fabs(value) < DBL_MIN ? 1 : 15;
    for (int precision = first; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
        if (precision < 17 && std::strtod(text, nullptr) != value) continue;
        // text is [-]d[.ddd]e[+-]xx
        const char* at = text[0] == '-' ? text + 1 : text;
        int count = 0;
        for (; *at != 'e'; ++at)
            if (*at != '.') digits[count++] = *at;
        exponent = std::atoi(at + 1);
        while (count > 1 && digits[count - 1] == '0')
            --count;
        digits[count] = '\0';
        return count;
    }
    return 0;
}

char* put(char* at, char c) {
    *at = c;
    return at + 1;
}

} // namespace

char* shortestText(char* first, char* last, double value) {
    if (std::isnan(value) || std::isinf(value)) {
        const char* name = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan")
                                             : (value < 0 ? "-inf" : "inf");
        const size_t n = std::strlen(name);
        std::memcpy(first, name, n);
        return first + n;
    }
    char* at = first;
    if (std::signbit(value)) at = put(at, '-');
    if (value == 0) return put(at, '0');
    char digits[24];
    int exponent = 0;
    const int count = shortestDigits(value, digits, exponent);

    // Scientific: d[.ddd]e[+-]xx, at least two exponent digits.
    char scientific[40];
    int s = 0;
    scientific[s++] = digits[0];
    if (count > 1) {
        scientific[s++] = '.';
        for (int i = 1; i < count; ++i)
            scientific[s++] = digits[i];
    }
    s += std::snprintf(scientific + s, sizeof scientific - static_cast<size_t>(s), "e%c%02d",
                       exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);

    // Fixed: the digits with the point where the exponent puts it, zeros filling either side.
    int fixedLength;
    if (exponent >= count - 1)
        fixedLength = exponent + 1;
    else if (exponent >= 0)
        fixedLength = count + 1;
    else
        fixedLength = 2 + (-exponent - 1) + count;

    if (fixedLength > s) {
        if (last - at < s) return at;
        std::memcpy(at, scientific, static_cast<size_t>(s));
        return at + s;
    }
    if (last - at < fixedLength) return at;
    if (exponent >= count - 1) {
        // A whole number is written with all its digits exact, not the shortest ones padded
        // with zeros (to_chars writes 2^70 as 1180591620717411303424); the length is the same.
        std::snprintf(at, static_cast<size_t>(last - at), "%.0f", std::fabs(value));
        at += fixedLength;
    } else if (exponent >= 0) {
        std::memcpy(at, digits, static_cast<size_t>(exponent + 1));
        at += exponent + 1;
        at = put(at, '.');
        std::memcpy(at, digits + exponent + 1, static_cast<size_t>(count - exponent - 1));
        at += count - exponent - 1;
    } else {
        at = put(at, '0');
        at = put(at, '.');
        for (int i = 1; i < -exponent; ++i)
            at = put(at, '0');
        std::memcpy(at, digits, static_cast<size_t>(count));
        at += count;
    }
    return at;
}

char* fixedText(char* first, char* last, double value, int decimals) {
    const int n = std::snprintf(first, static_cast<size_t>(last - first), "%.*f", decimals, value);
    return n > 0 && n < last - first ? first + n : first;
}

} // namespace drw
