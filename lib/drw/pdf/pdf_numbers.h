// Numbers in PDF syntax: decimal, never with an exponent (PDF has none), trailing zeros left
// out, no "-0".
#pragma once

#include <string>

namespace drw::pdf {

// `value` rounded to `decimals` places (0 to 15) appended to `out`; a value of 1e30 or more
// as ±1e30 and one that is not finite as 0: PDF's reals end near 3.4e38, and only a drawing
// already collapsed to a point on the page holds such coordinates.
void appendFixed(std::string& out, double value, int decimals);

// `value` with 15 significant digits, however small or large (within ±1e30, and to at most
// 40 places, so 0 for less than 1e-40): the numbers of a transformation, which scale
// everything after them.
void appendPrecise(std::string& out, double value);

// The places that give steps of `step` or finer (0 to 15).
int decimalsFor(double step);

} // namespace drw::pdf
