// Replays every file kept in this folder (inputs the fuzz targets once failed on, each
// reduced to what shows its fault) through the same requests and invariants as the fuzz
// targets: vector load, raster load at a small size, info, and load, save, load, save with
// the two saved files compared. A new fuzz finding is kept by adding its input here as a
// .drw file; no code changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "raster_limits.h"
#include "filter_host.h"
#include "round_trip_check.h"

namespace drwtest {
namespace {

std::vector<std::string> keptInputs() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(DRW_SOURCE_DIR) + "/tests/crashers"))
        if (entry.path().extension() == ".drw") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool knownStatus(int32_t status) {
    return status == 1 || status == -1 || status == -7 || status == -9 || status == -27 ||
           status == KRN_ERR_PICTURE_TOO_LARGE; // a picture over the raster kernel's limit
}

class Replay : public FilterTest, public ::testing::WithParamInterface<std::string> {
  protected:
    std::string path() const {
        return std::string(DRW_SOURCE_DIR) + "/tests/crashers/" + GetParam();
    }
};

TEST_P(Replay, VectorLoadEndsWithAStatusAndAFailedLoadLeavesTheDrawingEmpty) {
    TestVector vector;
    const int32_t status = callLoadVector(path(), vector.get());
    EXPECT_TRUE(knownStatus(status)) << status;
    if (status != 1) {
        EXPECT_EQ(vecGetLayerCount(vector.get()), 0);
    }
}

TEST_P(Replay, RasterLoadDeliversEveryRowExactlyOnSuccess) {
    const RasterResult result = callLoadRaster(path(), 24, 17);
    EXPECT_TRUE(knownStatus(result.status)) << result.status;
    EXPECT_EQ(result.rows.size(), result.status == 1 ? 17u : 0u) << "status " << result.status;
}

TEST_P(Replay, InfoFillsTheRecordOnlyOnSuccess) {
    for (int32_t sizeMode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "size mode " << sizeMode);
        const InfoResult result = callInfo(path(), 0, 0, sizeMode);
        EXPECT_TRUE(knownStatus(result.status)) << result.status;
        if (result.status == 1) {
            EXPECT_EQ(result.info.format, FLT_FORMAT_DRW);
            EXPECT_EQ(result.info.bitsPerPixel, 24);
            EXPECT_GT(result.info.width, 0);
            EXPECT_GT(result.info.height, 0);
        } else {
            FileInfo untouched;
            std::memset(&untouched, 0, sizeof untouched);
            EXPECT_EQ(std::memcmp(&result.info, &untouched, sizeof untouched), 0);
        }
    }
}

TEST_P(Replay, SavingTheReloadedDrawingAgainWritesTheSameRecords) {
    TestVector first;
    if (callLoadVector(path(), first.get()) != 1) GTEST_SKIP() << "the input does not load";
    const std::string saved1 = tempPath(GetParam() + ".1.drw");
    const int32_t saveStatus = callSave(first.get(), saved1);
    // A drawing whose coordinates a file cannot hold is refused, never wrapped.
    ASSERT_TRUE(saveStatus == 1 || saveStatus == -9) << saveStatus;
    if (saveStatus != 1) return;

    TestVector second;
    ASSERT_EQ(callLoadVector(saved1, second.get()), 1) << "the saved file loads";
    EXPECT_EQ(second.get()->drawingWord, first.get()->drawingWord);
    EXPECT_EQ(vecGetLayerCount(second.get()), vecGetLayerCount(first.get()));
    const std::string saved2 = tempPath(GetParam() + ".2.drw");
    ASSERT_EQ(callSave(second.get(), saved2), 1) << "the reloaded drawing saves";

    std::vector<drwfuzz::SavedRecord> a, b;
    ASSERT_TRUE(drwfuzz::decodeSavedFile(saved1, a));
    ASSERT_TRUE(drwfuzz::decodeSavedFile(saved2, b));
    const char* broken = drwfuzz::compareSaves(a, b);
    EXPECT_EQ(broken, nullptr) << broken;
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, Replay, ::testing::ValuesIn(keptInputs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

} // namespace
} // namespace drwtest
