// Numbers as text, the same in every build: the shortest decimal that reads back as the same
// double, and a fixed number of decimals. The native build writes them with std::to_chars
// (number_text.cpp); the browser's, whose C++ library has no floating-point to_chars, finds the
// same text through printf (web/src/number_text.cpp).
#pragma once

namespace drw {

// `value` as std::to_chars(first, last, value) writes it: the fewest digits that read back as
// `value`, in fixed or scientific notation, whichever is shorter (fixed on a tie). Needs 32 bytes
// of room; returns the end of the text.
char* shortestText(char* first, char* last, double value);

// `value` rounded to `decimals` digits after the point (0 to 15), as std::to_chars with
// std::chars_format::fixed writes it. Needs 40 bytes of room for |value| < 1e15.
char* fixedText(char* first, char* last, double value, int decimals);

} // namespace drw
