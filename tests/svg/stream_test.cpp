// The SVG stream's numbers against what std::to_chars writes: a model number as its shortest
// form, a derived number and a coordinate as the fixed form with trailing zeros left out. The
// stream takes shortcuts for whole numbers and for fractions far from a tie; the text must be
// the same whichever way it was found.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "svg_stream.h"

namespace {

int collect(void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

std::string shortest(double value) {
    if (value == 0) value = 0;
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string fixed(double value, int decimals) {
    char text[64];
    char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    if (decimals > 0) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.') --end;
    }
    std::string out(text, end);
    return out == "-0" ? "0" : out;
}

// The values: whole numbers, halves and other ties, fractions of every size, negatives.
std::vector<double> values() {
    std::vector<double> out = {0,      -0.0,    1,       -1,     99999, 100000,  -100000,
                               32767,  -32768,  0.5,     2.5,    -2.5,  0.125,   0.375,
                               1.005,  -0.0004, 0.00049, 0.0005, 1e-9,  123.456, 1e12 + 0.5,
                               4.6e14, 1e15,    -1e15,   1e300,  20000, 1.5e5,   0.1 + 0.2};
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> wide(-40000, 40000);
    std::uniform_int_distribution<int> exponent(-12, 14);
    for (int i = 0; i < 4000; ++i) {
        out.push_back(wide(random));
        out.push_back(wide(random) * std::pow(10.0, exponent(random)) / 40000);
        out.push_back(std::round(wide(random) * 1000) / 1000); // three places, ties among them
    }
    return out;
}

TEST(SvgStreamNumbers, AreWhatToCharsWritesWhicheverWayTheyAreFound) {
    const std::vector<double> all = values();
    for (const double step : {1.0, 0.01, 0.0045, 0.4545, 45.4, 1e-7}) {
        std::string text;
        drw::svg::SvgStream out(collect, &text);
        out.setStep(step);
        const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 15);
        std::string expected;
        for (const double v : all) {
            out.exact(v);
            out.put(' ');
            out.derived(v);
            out.put(' ');
            out.coordinate(v);
            out.put('\n');
            const bool near = std::fabs(v) < 1e15;
            expected += shortest(v) + " " + (near ? fixed(v, decimals) : shortest(v)) + " " +
                        (near ? fixed(v, std::min(decimals + 1, 15)) : shortest(v)) + "\n";
        }
        ASSERT_TRUE(out.flush());
        // Line by line, so that a failure names the value.
        size_t a = 0;
        size_t b = 0;
        for (const double v : all) {
            const size_t ea = text.find('\n', a);
            const size_t eb = expected.find('\n', b);
            ASSERT_EQ(text.substr(a, ea - a), expected.substr(b, eb - b))
                << "value " << shortest(v) << ", step " << step;
            a = ea + 1;
            b = eb + 1;
        }
    }
}

} // namespace
