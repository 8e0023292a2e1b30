/*
 * Writes doubles as text into the caller's buffer, whatever the locale, adding no terminating
 * zero.
 */
#include "number_text.h"

#include <charconv>

namespace drw {

char* shortestText(char* first, char* last, double value) {
    return std::to_chars(first, last, value).ptr;
}

char* fixedText(char* first, char* last, double value, int decimals) {
    // Trailing zeros stay: 1.5 with 2 decimals gives 1.50.
    return std::to_chars(first, last, value, std::chars_format::fixed, decimals).ptr;
}

} // namespace drw
