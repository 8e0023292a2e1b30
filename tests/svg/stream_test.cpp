// The SVG stream's numbers against what std::to_chars writes: a model number as its shortest
// form, a derived number and a coordinate as the fixed form with trailing zeros left out. The
// stream takes shortcuts for whole numbers and for fractions far from a tie; the text must be
// the same whichever way it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "byte_runs.h"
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

namespace {

// The byte runs against their definitions, a byte at a time: runs of every length up to a few
// hundred bytes at every alignment, and runs across Adler-32's modulo interval.
uint32_t bytewiseCrc(uint32_t crc, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
}

std::string bytewiseBase64(const uint8_t* data, size_t groups) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t g = 0; g < groups; ++g, data += 3) {
        const uint32_t bits = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(bits >> shift) & 63];
    }
    return out;
}

} // namespace

TEST(ByteRuns, CrcAdlerAndBase64AsTheirDefinitions) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(3 * 65536);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 300; ++n)
        sizes.push_back(n);
    for (const size_t n : {5551u, 5552u, 5553u, 65535u, 65536u, 3u * 65536 - 16})
        sizes.push_back(n);
    for (const size_t size : sizes) {
        const size_t offset = size % 16;
        const uint8_t* data = bytes.data() + offset;
        const size_t n = std::min(size, bytes.size() - offset);
        const uint32_t start = static_cast<uint32_t>(random());
        ASSERT_EQ(drw::svg::updateCrc(start, data, n), bytewiseCrc(start, data, n)) << n;
        uint32_t a = static_cast<uint32_t>(random() % 65521);
        uint32_t b = static_cast<uint32_t>(random() % 65521);
        uint32_t expectedA = a;
        uint32_t expectedB = b;
        for (size_t i = 0; i < n; ++i) {
            expectedA = (expectedA + data[i]) % 65521;
            expectedB = (expectedB + expectedA) % 65521;
        }
        drw::svg::updateAdler(a, b, data, n);
        ASSERT_EQ(a, expectedA) << n;
        ASSERT_EQ(b, expectedB) << n;
        std::string text(4 * (n / 3), '\0');
        drw::svg::base64Groups(text.data(), data, n / 3);
        ASSERT_EQ(text, bytewiseBase64(data, n / 3)) << n;
    }
}
