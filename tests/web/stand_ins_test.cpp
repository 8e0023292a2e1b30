// The browser's build replaces two native pieces the SVG writer uses; each replacement must give
// exactly what the native piece gives, or the page's SVG would differ from drwtool's.
// - web/src/number_text.cpp, printf in place of std::to_chars, checked against std::to_chars;
// - web/src/face_metrics.cpp, a table in place of cairo's font selection, checked against the
//   shared geometry's measure through cairo.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "geometry_fonts.h"
#include "number_text.h"
#include "svg_parts.h"

namespace {

// Builds the string from the buffer's start and the end pointer that shortestText returns, so no
// terminating zero is needed.
std::string shortestOf(double value) {
    char text[64];
    return std::string(text, drw::shortestText(text, text + sizeof text, value));
}

// The reference for shortestOf: std::to_chars without a format writes the fewest characters that
// read back as the same double. 64 characters are ample for that, so the error code isn't looked
// at.
std::string toCharsOf(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Without a format, to_chars picks fixed or scientific notation by length, and fixed on a tie.
// 0.000123 takes eight characters either way (1.23e-04) and stays fixed, while 1e15 becomes 1e+15.
TEST(NumberText, ShortestIsWhatToCharsWritesForTheValuesThatChooseItsForm) {
    // Besides the changes of notation, the list holds both zeros, whose signs must survive, the
    // smallest subnormal (5e-324), the smallest normal and the largest double, and both
    // infinities.
    const double kValues[] = {0.0,
                              -0.0,
                              1,
                              -1,
                              0.1,
                              0.2,
                              0.3,
                              1.0 / 3,
                              2.0 / 3,
                              100,
                              1234.5,
                              -154.16666666666652,
                              2708.333333333333,
                              1e15,
                              1e16,
                              123456789012345680.0,
                              1e20,
                              1e21,
                              1e22,
                              1e23,
                              5e-324,
                              2.2250738585072014e-308,
                              std::numeric_limits<double>::max(),
                              1e-5,
                              1e-6,
                              1e-7,
                              0.000123,
                              1.5e-10,
                              4.35,
                              3.39,
                              9.5367431640625e-7,
                              65536,
                              1048576.25,
                              0.5,
                              0.05,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (const double value : kValues)
        EXPECT_EQ(shortestOf(value), toCharsOf(value)) << "value " << toCharsOf(value);
}

// Even rounds take raw bit patterns, which spread over all exponents, and odd rounds take
// quotients of the size a drawing gives. The first mismatch ends the test.
TEST(NumberText, ShortestIsWhatToCharsWritesForRandomDoubles) {
    // The fixed seed makes the generator give the same sequence on each run.
    std::mt19937_64 random(28);
    for (int i = 0; i < 200000; ++i) {
        double value;
        if (i % 2 == 0) {
            // Any bit pattern but NaN.
            const uint64_t bits = random();
            // Copying the bytes reinterprets the pattern as a double without breaking the aliasing
            // rules, as a pointer cast would.
            std::memcpy(&value, &bits, sizeof value);
            if (std::isnan(value)) continue;
        } else {
            // Drawing-like numbers: coordinates divided by a scale.
            value = static_cast<double>(static_cast<int64_t>(random() % 200001) - 100000) /
                    static_cast<double>(1 + random() % 5000);
        }
        ASSERT_EQ(shortestOf(value), toCharsOf(value)) << "bits " << std::hex << random();
    }
}

// With fixed notation the rounding is of the exact binary value: 2.5 with no decimals is a true
// tie and gives 2, but 2.675 is stored slightly below its decimal form and gives 2.67 at two
// decimals. A tiny negative value keeps its sign, so -1e-20 gives -0.00.
TEST(NumberText, FixedIsWhatToCharsWritesAtEveryPrecision) {
    // Halfway cases (rounded to even), tiny and negative tiny values, zeros, the largest values
    // written in fixed notation, then drawing-like numbers.
    const double kEdges[] = {0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.125,
                             0.375,
                             1e-300,
                             5e-324,
                             -1e-20,
                             0.0,
                             -0.0,
                             999999999999999.9,
                             -999999999999999.9,
                             123456789.123456789,
                             0.1,
                             0.3,
                             2.675,
                             1.005,
                             1.0 / 3};
    std::mt19937_64 random(29);
    // Each precision runs through the 19 edge values first and then 4981 random quotients. The
    // generator isn't seeded again, so the precisions see different random values.
    for (int decimals = 0; decimals <= 15; ++decimals) {
        for (int i = 0; i < 5000; ++i) {
            const double value = i < static_cast<int>(std::size(kEdges))
                                     ? kEdges[i]
                                     : (static_cast<double>(random() % 2000000001) - 1e9) /
                                           static_cast<double>(1 + random() % 100000);
            // The longest text here is a sign, 15 digits, the point and 15 decimals, 32 characters
            // in all, so 64 leave room. A longer edge value or more decimals would need this
            // checked again.
            char mine[64];
            char theirs[64];
            const std::string a(mine, drw::fixedText(mine, mine + sizeof mine, value, decimals));
            const std::string b(theirs, std::to_chars(theirs, theirs + sizeof theirs, value,
                                                      std::chars_format::fixed, decimals)
                                            .ptr);
            ASSERT_EQ(a, b) << "decimals " << decimals << ", value " << toCharsOf(value);
        }
    }
}

// The faces of the table, in any case, and names font selection does not know.
TEST(FaceMetrics, TheTableIsWhatCairoFindsOnThisMachine) {
    // The expected metrics come from the fonts cairo finds where the test runs, so a different set
    // of installed fonts can make it fail with the code unchanged.
    const char* kFamilies[] = {"Arial",
                               "arial",
                               "Liberation Sans",
                               "Times New Roman",
                               "Liberation Serif",
                               "Courier New",
                               "Liberation Mono",
                               "No Such Face 28",
                               ""};
    const std::unique_ptr<geo::TextMeasure> table = drw::svg::faceMeasure();
    geo::CairoTextMeasure cairo;
    for (const char* family : kFamilies) {
        // The two low bits of style choose the face: 0 is regular, 1 bold, 2 italic and 3 both.
        for (int style = 0; style < 4; ++style) {
            geo::TextRun run;
            run.face = *family != 0 ? family : "sans-serif"; // as textRun names no face
            run.bold = (style & 1) != 0;
            run.italic = (style & 2) != 0;
            geo::TextMetrics expected;
            geo::TextMetrics found;
            // Both measures must succeed before their results are compared, otherwise two
            // untouched results could pass as equal.
            ASSERT_TRUE(cairo.measure(run, false, expected)) << "'" << family << "'";
            ASSERT_TRUE(table->measure(run, false, found)) << "'" << family << "'";
            // Compared exactly, not within a tolerance, because any difference in these numbers
            // could show in the SVG. Ascent and descent are all that this test compares.
            EXPECT_EQ(found.ascent, expected.ascent) << "'" << family << "' style " << style;
            EXPECT_EQ(found.descent, expected.descent) << "'" << family << "' style " << style;
        }
    }
}

} // namespace
