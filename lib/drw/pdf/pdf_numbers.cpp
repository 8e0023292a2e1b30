#include "pdf_numbers.h"

#include <charconv>
#include <cmath>

namespace drw::pdf {

namespace {

constexpr double kLargest = 1e30;
// Whole numbers from here on are written as reals ("4294967296."): readers hold integers in
// 32 or 64 bits, and some refuse the file over one that does not fit.
constexpr double kLargestInteger = 2147483647;

void endReal(std::string& out, size_t start, double value) {
    if (std::isfinite(value) && std::fabs(value) >= kLargestInteger &&
        out.find('.', start) == std::string::npos)
        out += '.';
}

// Whole numbers of the value times 10^decimals, when that is exact enough to write directly.
bool appendScaled(std::string& out, double value, int decimals) {
    static const double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals > 8) return false;
    const double scaled = value * kPowers[decimals];
    if (!(std::fabs(scaled) < 0x1p52)) return false;
    const double whole = std::nearbyint(scaled);
    // Halves are left to the exact conversion, which rounds the decimal value itself.
    if (std::fabs(std::fabs(scaled - whole) - 0.5) < 1e-6) return false;
    auto digits = static_cast<int64_t>(whole);
    if (digits == 0) {
        out += '0';
        return true;
    }
    if (digits < 0) {
        out += '-';
        digits = -digits;
    }
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, digits).ptr;
    int places = decimals;
    while (places > 0 && end[-1] == '0') {
        --end;
        --places;
    }
    const int length = static_cast<int>(end - text);
    if (places == 0) {
        out.append(text, end);
    } else if (length <= places) {
        out += "0.";
        out.append(static_cast<size_t>(places - length), '0');
        out.append(text, end);
    } else {
        out.append(text, end - places);
        out += '.';
        out.append(end - places, end);
    }
    return true;
}

// `value` (|value| < 1e30) to `decimals` places by std::to_chars, trailing zeros left out, no
// "-0".
void trimmedText(std::string& out, double value, int decimals) {
    char text[96];
    char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    if (decimals > 0) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.') --end;
    }
    if (end - text == 2 && text[0] == '-' && text[1] == '0') {
        out += '0';
        return;
    }
    out.append(text, end);
}

void fixedText(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    if (std::fabs(value) >= kLargest) value = std::copysign(kLargest, value);
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    if (appendScaled(out, value, decimals)) return;
    trimmedText(out, value, decimals);
}

void preciseText(std::string& out, double value) {
    if (!std::isfinite(value) || value == 0) {
        out += '0';
        return;
    }
    if (std::fabs(value) >= kLargest) value = std::copysign(kLargest, value);
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    int decimals = 14 - magnitude;
    if (decimals < 0) decimals = 0;
    if (decimals > 40) decimals = 40; // beyond that the value is 0 to every reader
    trimmedText(out, value, decimals);
}

} // namespace

void appendFixed(std::string& out, double value, int decimals) {
    const size_t start = out.size();
    fixedText(out, value, decimals);
    endReal(out, start, value);
}

void appendPrecise(std::string& out, double value) {
    const size_t start = out.size();
    preciseText(out, value);
    endReal(out, start, value);
}

int decimalsFor(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 15;
    const double places = std::ceil(-std::log10(step) - 1e-9);
    if (places < 0) return 0;
    if (places > 15) return 15;
    return static_cast<int>(places);
}

} // namespace drw::pdf
