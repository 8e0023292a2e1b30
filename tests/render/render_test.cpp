// Each example drawing rendered through the filter's raster load at a fixed size and compared
// with its reference image, channel by channel. On a mismatch the rendering and a difference
// image are written beside the test (NAME-out.png, NAME-diff.png). With the environment
// variable DRW_UPDATE_REFERENCES=1 the test writes the references instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "examples.h"
#include "filter_host.h"
#include "png_image.h"

namespace {

namespace fs = std::filesystem;
using drwtest::examplePath;

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;

// A pixel matches when no channel is further than this from the reference, and at most
// kAllowedPixels may fail to match. The 64-bit, i386 and sanitizer builds render the examples
// identically; the slack is for anti-aliasing noise, and small enough that a missing burner
// ring or a changed word is seen.
constexpr int kChannelTolerance = 16;
constexpr int64_t kAllowedPixels = 24;

bool updatingReferences() {
    const char* value = std::getenv("DRW_UPDATE_REFERENCES");
    return value != nullptr && std::string(value) == "1";
}

struct Comparison {
    int64_t mismatched = 0;
    int largest = 0;
    drwtest::RgbImage diff;
};

// The difference image: the reference faded, pixels that differ within the tolerance in
// orange, pixels beyond it in red.
Comparison compare(const drwtest::RgbImage& actual, const drwtest::RgbImage& reference) {
    Comparison result;
    result.diff = reference;
    for (size_t i = 0; i + 2 < reference.pixels.size(); i += 3) {
        int difference = 0;
        for (size_t c = 0; c < 3; ++c)
            difference = std::max(
                difference, std::abs(int{actual.pixels[i + c]} - int{reference.pixels[i + c]}));
        result.largest = std::max(result.largest, difference);
        uint8_t* out = &result.diff.pixels[i];
        if (difference > kChannelTolerance) {
            ++result.mismatched;
            out[0] = 255, out[1] = 0, out[2] = 0;
        } else if (difference > 0) {
            out[0] = 255, out[1] = 170, out[2] = 0;
        } else {
            const int grey =
                200 +
                (reference.pixels[i] + reference.pixels[i + 1] + reference.pixels[i + 2]) / 14;
            out[0] = out[1] = out[2] = static_cast<uint8_t>(grey);
        }
    }
    return result;
}

class ReferenceImageTest : public drwtest::FilterTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(ReferenceImageTest, RendersAsTheReferenceShows) {
    const std::string name = GetParam();
    const std::string drawing = examplePath(name);
    const std::string referencePath = std::string(RENDER_REFERENCE_DIR) + "/" + name + ".png";

    const drwtest::RasterResult rows = drwtest::callLoadRaster(drawing, kWidth, kHeight);
    ASSERT_EQ(rows.status, 1);
    ASSERT_EQ(rows.rows.size(), static_cast<size_t>(kHeight));
    const drwtest::RgbImage actual = drwtest::imageFromRows(kWidth, rows.rows);

    if (updatingReferences()) {
        ASSERT_TRUE(drwtest::writePng(referencePath, actual)) << referencePath;
        GTEST_SKIP() << "wrote " << referencePath;
    }

    drwtest::RgbImage reference;
    std::string error;
    ASSERT_TRUE(drwtest::readPng(referencePath, reference, error))
        << referencePath << ": " << error
        << " (DRW_UPDATE_REFERENCES=1 writes the references; look at them before committing)";
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);

    const Comparison result = compare(actual, reference);
    if (result.mismatched > kAllowedPixels) {
        const std::string out = std::string(RENDER_OUTPUT_DIR) + "/" + name + "-out.png";
        const std::string diff = std::string(RENDER_OUTPUT_DIR) + "/" + name + "-diff.png";
        drwtest::writePng(out, actual);
        drwtest::writePng(diff, result.diff);
        FAIL() << name << ": " << result.mismatched << " pixels differ by more than "
               << kChannelTolerance << " (at most " << kAllowedPixels
               << " may), the largest difference " << result.largest << ".\nThe rendering is "
               << out << ", the differences " << diff << " (red: beyond the tolerance).";
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ReferenceImageTest, ::testing::ValuesIn(drwtest::exampleStems()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

} // namespace
