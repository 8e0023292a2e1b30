// The three entry points: what each request reports, what it checks before anything is
// opened, and what it leaves in the caller's records.
#include <gtest/gtest.h>

#include <cstring>

#include "filter_cases.h"
#include "filter_host.h"

namespace drwtest {
namespace {

// Drives the filter's info, load and save entry points and checks the status and the caller's data
// afterwards. Several info tests go through infoOverPattern(), which fills the FileInfo with a
// known byte first, so comparing whole records shows both the fields written and those left alone.
// Two load tests reuse one TestVector to show that a success replaces its content and a failure
// empties it. Load requests with a bad mode or no vector name a file that does not exist, so the
// status tells whether the check came before the open.
class Requests : public FilterTest {};

// A 32-bit field the filter does not write reads 0xABABABAB afterwards, which none of the expected
// values equals.
constexpr uint8_t kPattern = 0xAB;

// fltInfo with a FileInfo record the host filled with a byte pattern beforehand.
struct PatternedInfo {
    int32_t status = 0;
    FileInfo info;
};

// Info takes an open handle, unlike load, which takes a file name. The handle stays the caller's,
// so this function closes it after the call, whatever the status.
PatternedInfo infoOverPattern(const std::string& path, int32_t width, int32_t height,
                              int32_t sizeMode, int32_t xResolution = 96,
                              int32_t yResolution = 72) {
    PatternedInfo result;
    std::memset(&result.info, kPattern, sizeof result.info);
    HostResolution resolution{0, xResolution, yResolution};
    InfoRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileHandle = krnOpen(path.c_str(), KRN_O_BINARY, KRN_S_IREAD);
    request.fileInfo = &result.info;
    request.resolution = &resolution;
    request.width = width;
    request.height = height;
    request.sizeMode = sizeMode;
    result.status = filter().info(&request);
    krnClose(request.fileHandle);
    return result;
}

FileInfo patternInfo() {
    FileInfo info;
    std::memset(&info, kPattern, sizeof info);
    return info;
}

// Compares padding bytes as well, so it is meaningful just for records that both started from
// kPattern.
bool sameBytes(const FileInfo& a, const FileInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(Requests, InfoReportsTheImageOfARasterLoad) {
    struct Case {
        const char* what;
        int32_t width, height;
        int32_t reportedWidth, reportedHeight;
        uint32_t sizeInBytes;
    };
    // A row takes 24 bits per pixel, rounded up to a multiple of 32 bits: width 10 gives 240 bits,
    // padded to 256, so 32 bytes, and 3 rows make 96. Zero and negative sides are replaced by 400
    // one by one, so -1 by 7 becomes 400 by 7 with 1200 bytes per row.
    const Case cases[] = {
        {"no size given means 400 by 400", 0, -5, 400, 400, 480000},
        {"a width of 1 takes 4 bytes per row", 1, 1, 1, 1, 4},
        {"rows are padded to 32 bits", 10, 3, 10, 3, 96},
        {"each side defaults on its own", -1, 7, 400, 7, 1200 * 7},
        {"a height of 0 alone defaults", 5, 0, 5, 400, 16 * 400},
    };
    const std::string path = writeTemp("info-size.drw", minimalDrawing());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PatternedInfo got = infoOverPattern(path, c.width, c.height, 1, 300, 150);
        ASSERT_EQ(got.status, 1);
        // Starts as the pattern, so a field not set below must come back unwritten.
        FileInfo expected = patternInfo();
        expected.format = 136;
        expected.width = c.reportedWidth;
        expected.height = c.reportedHeight;
        expected.bitsPerPixel = 24;
        expected.sizeInBytes = c.sizeInBytes;
        std::memset(expected.compression, 0, sizeof expected.compression);
        // Copies the four letters alone; the zeroes set just before supply the terminator at index
        // 4, which the comparison does check.
        std::memcpy(expected.compression, u"None", 4 * sizeof(char16_t));
        // What follows the terminator inside the field is not prescribed.
        std::memcpy(&expected.compression[5], &got.info.compression[5],
                    sizeof expected.compression - 5 * sizeof(char16_t));
        expected.value1092 = 1;
        expected.value1096 = 1;
        // The two axes have different values, so swapping them would show.
        expected.xResolution = 300;
        expected.yResolution = 150;
        EXPECT_TRUE(sameBytes(got.info, expected))
            << "width " << got.info.width << " height " << got.info.height << " size "
            << got.info.sizeInBytes << " bits " << got.info.bitsPerPixel;
        // infoOverPattern() calls the filter directly, so blocks left allocated are looked for
        // here, while the trace still names the row.
        expectNoFilterBlocks("fltInfo");
    }
}

TEST_F(Requests, FailedInfoLeavesTheFileInfoUntouched) {
    struct Case {
        const char* what;
        Bytes file;
        int32_t sizeMode;
        int32_t status;
        int32_t width = 20;
        int32_t height = 20;
    };
    // The two large images fail at different limits. At 100000 by 100000 a row takes 300000 bytes
    // and the image 30000000000, more than a 32-bit size can hold, hence -9. At 20000 by 20000 it
    // is 60000 * 20000 = 1200000000, which fits in 32 bits, so the kernel's own limit decides and
    // gives -2.
    const Case cases[] = {
        {"leading bytes other than 01 FF",
         DrwBuilder(true).raw({0x01, 0x05, 0x02}).stamp().end().bytes(), 1, -9},
        {"a file of one byte", {0x01}, 1, -7},
        {"an empty file", {}, 1, -7},
        {"01 FF with a generation of 3", DrwBuilder(true).header(3).stamp().end().bytes(), 1, -9},
        {"a file without its end record", DrwBuilder().layer().bytes(), 1, -7},
        {"a size mode the vector kernel does not know", minimalDrawing(), 7, -9},
        {"an image whose size in bytes needs more than 32 bits", minimalDrawing(), 1, -9, 100000,
         100000},
        // 1.2 GB: refused as a raster load of that size would be, too large for the kernel.
        {"an image larger than the raster kernel allocates", minimalDrawing(), 1, -2, 20000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTemp("info-fails.drw", c.file);
        const PatternedInfo got = infoOverPattern(path, c.width, c.height, c.sizeMode);
        EXPECT_EQ(got.status, c.status);
        // The file without its end record fails at the very end of reading, so the FileInfo may be
        // filled only after the whole drawing has been read.
        EXPECT_TRUE(sameBytes(got.info, patternInfo()));
        expectNoFilterBlocks("fltInfo");
    }
}

TEST_F(Requests, InfoAdaptsTheSizeToTheWholeDrawing) {
    // A wide drawing: vecAdjustSize gives it a wide image.
    const Bytes file = DrwBuilder().layer().object(rectangle(0, 0, 300, 60)).end().bytes();
    const std::string path = writeTemp("info-adapt.drw", file);

    TestVector vector;
    ASSERT_EQ(callLoadVector(path, vector.get()), 1);
    // Info falls back to 400 by 400 when no size is given, so the kernel must start from the same
    // numbers for the results to match.
    int32_t width = 400;
    int32_t height = 400;
    ASSERT_EQ(vecAdjustSize(vector.get(), 0, &width, &height), 1);
    ASSERT_NE(height, 400) << "the drawing should change the size for this test to tell";

    const InfoResult got = callInfo(path, 0, 0, 0);
    ASSERT_EQ(got.status, 1);
    EXPECT_EQ(got.info.width, width);
    EXPECT_EQ(got.info.height, height);
    EXPECT_EQ(got.info.sizeInBytes, static_cast<uint32_t>(((24 * width + 31) / 32) * 4 * height));
}

TEST_F(Requests, OnlyInfoChecksTheHeaderRecordType) {
    // A first record of type 5 with length 1 and data 2: the record loop accepts it.
    const Bytes file = DrwBuilder(true).raw({0x01, 0x05, 0x02}).stamp().end().bytes();
    const std::string path = writeTemp("header-type.drw", file);
    TestVector vector;
    // The load goes by the data byte, 2, and does not mind the type; info also wants the leading
    // bytes 01 FF.
    EXPECT_EQ(callLoadVector(path, vector.get()), 1);
    EXPECT_EQ(callInfo(path).status, -9);
}

// A load request filled by hand, for the modes and fields the test host's calls do not vary.
int32_t loadWith(int32_t mode, VectorHandle* vector, const char* fileName) {
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = fileName;
    request.mode = mode;
    request.vector = vector;
    return filter().load(&request);
}

TEST_F(Requests, RequestsAreCheckedBeforeAnythingIsOpened) {
    // The file does not exist: a request that opened it would end as cut short (-7).
    const std::string missing = tempPath("no-such-file.drw");
    TestVector vector;
    EXPECT_EQ(loadWith(2, vector.get(), missing.c_str()), -9) << "mode 2";
    EXPECT_EQ(loadWith(-1, vector.get(), missing.c_str()), -9) << "mode -1";
    EXPECT_EQ(loadWith(1, nullptr, missing.c_str()), -13) << "vector mode without a vector";
    EXPECT_EQ(loadWith(1, vector.get(), missing.c_str()), -7) << "a missing file";
    EXPECT_EQ(callLoadRaster(missing, 8, 8).status, -7) << "a missing file, raster mode";

    // The mode is judged before the vector: both are wrong here, and the answer is -9, not the -13
    // of the next line.
    EXPECT_EQ(callSave(nullptr, tempPath("out.drw"), 0), -9) << "save mode 0 without a vector";
    EXPECT_EQ(callSave(nullptr, tempPath("out.drw"), 1), -13) << "save without a vector";
    EXPECT_EQ(callSave(vector.get(), tempPath("out.drw"), 2), -9) << "save mode 2";
    EXPECT_TRUE(readFile(tempPath("out.drw")).empty()) << "no file is made";

    EXPECT_EQ(filter().info(nullptr), -9);
    EXPECT_EQ(filter().load(nullptr), -9);
    EXPECT_EQ(filter().save(nullptr), -9);
    expectNoFilterBlocks();
}

TEST_F(Requests, VectorLoadFillsTheCallersDrawing) {
    const std::string path = writeTemp("vector-load.drw", severalRecordsDrawing());
    TestVector vector;
    ASSERT_EQ(callLoadVector(path, vector.get()), 1);
    EXPECT_EQ(vector.handle.drawingWord, 0x01020304u);
    const std::vector<LayerView> layers = layersOf(vector.get());
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, u"Walls");
    EXPECT_EQ(layers[0].objects, 1);
    EXPECT_EQ(layers[1].objects, 2);

    // A second load replaces the content rather than adding to it.
    const std::string other = writeTemp("vector-load-2.drw", DrwBuilder().layer().end().bytes());
    // The same vector on purpose: if layers were added there would be 3 instead of 1.
    ASSERT_EQ(callLoadVector(other, vector.get()), 1);
    EXPECT_EQ(layersOf(vector.get()).size(), 1u);
}

TEST_F(Requests, FailedVectorLoadLeavesTheCallersDrawingEmpty) {
    TestVector vector;
    // Fills the vector first, since an empty one would pass the checks below without proving
    // anything; it is filled again before the second failure for the same reason.
    ASSERT_EQ(callLoadVector(writeTemp("full.drw", severalRecordsDrawing()), vector.get()), 1);
    ASSERT_EQ(vecGetLayerCount(vector.get()), 2);

    // Layers and objects come before the damage; none of them stays.
    Bytes damaged = DrwBuilder().layer().object(rectangle(0, 0, 10, 10)).layer().bytes();
    damaged.push_back(0x05); // a layer record that ends after one of its four bytes
    damaged.push_back(drw::kRecordLayer);
    damaged.push_back(0x01);
    EXPECT_EQ(callLoadVector(writeTemp("damaged.drw", damaged), vector.get()), -7);
    EXPECT_EQ(vecGetLayerCount(vector.get()), 0);

    ASSERT_EQ(callLoadVector(writeTemp("full.drw", severalRecordsDrawing()), vector.get()), 1);
    // Unlike the cut file, this one is complete; version 9 is refused with -9 after a layer has
    // already been read.
    const Bytes invalid = DrwBuilder().layer().version(9).end().bytes();
    EXPECT_EQ(callLoadVector(writeTemp("invalid.drw", invalid), vector.get()), -9);
    EXPECT_EQ(vecGetLayerCount(vector.get()), 0);
}

TEST_F(Requests, NothingAfterTheEndRecordIsRead) {
    struct Case {
        const char* what;
        Bytes tail;
    };
    // Ahead of the end record these would end the load, the cut one with -7 and the others with
    // -9. Behind it they must not change the status of the three requests below.
    const Case cases[] = {
        {"a record cut short", {0xFF, 0x10}},
        {"an invalid version", encodeRecord(drw::kRecordVersion, {9, 0})},
        {"a name before any layer", encodeRecord(drw::kRecordLayerName, {'A'})},
        {"a second end record with data", encodeRecord(drw::kRecordEnd, {1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = DrwBuilder().end().raw(c.tail).bytes();
        const std::string path = writeTemp("after-end.drw", file);
        TestVector vector;
        EXPECT_EQ(callLoadVector(path, vector.get()), 1);
        EXPECT_EQ(callInfo(path).status, 1);
        EXPECT_EQ(callLoadRaster(path, 4, 2).status, 1);
    }
}

} // namespace
} // namespace drwtest
