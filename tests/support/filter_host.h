// The tests' view of the filter's own interface: libfltdrw.so loaded by file name and its
// three entry points called with the host's records (filter_records.h), each call checked for
// blocks of the filter's left live. The fixture FilterTest checks that the raster kernel holds
// no block of the filter's after every call and no block at all at the end of the test beyond
// what it held at the start. Tests of what a program does with drawings use libdrw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drw_builder.h"
#include "filter.h"
#include "filter_api.h"

namespace drwtest {

// The filter as libdrw's loader opened it: the library and its three entry points.
using FilterLibrary = drwlib::Filter;

// The filter, loaded once per process (from DRW_FILTER_PATH, or the environment variable of
// that name when set). Fails the test when it cannot be loaded.
const FilterLibrary& filter();

// Live raster-kernel blocks allocated by the filter's modules ("Common/" tags).
int64_t filterLiveBlocks();
// Whether every call helper checks for live filter blocks when it returns (on by default).
// Tests that call the filter from several threads at once turn it off: another thread's call
// in flight holds blocks; the fixture's check at the end of the test still applies.
void setCheckBlocksAfterEachCall(bool check);
std::string liveReport(const char* prefix = "");

// A vector handle initialised by the vector kernel and freed at the end of its scope.
struct TestVector {
    VectorHandle handle;
    TestVector();
    ~TestVector();
    TestVector(const TestVector&) = delete;
    TestVector& operator=(const TestVector&) = delete;
    VectorHandle* get() { return &handle; }
};

// A file in a fresh temporary folder, removed with the folder at the end of the process.
std::string tempPath(const std::string& name);
std::string writeTemp(const std::string& name, const Bytes& bytes);
Bytes readFile(const std::string& path);

// fltInfo on the file at `path` (opened with krnOpen as the host does).
struct InfoResult {
    int32_t status = 0;
    FileInfo info{};
};
InfoResult callInfo(const std::string& path, int32_t width = 0, int32_t height = 0,
                    int32_t sizeMode = 1, int32_t xResolution = 96, int32_t yResolution = 96);

// fltLoad in vector mode into `vector`.
int32_t callLoadVector(const std::string& path, VectorHandle* vector);

// fltLoad in raster mode; every delivered row is recorded.
struct DeliveredRow {
    uint32_t flags;
    int32_t row;
    int32_t rows;
    int32_t hostField52; // the host bitmap's field at offset 52 when the row arrived
    std::vector<uint8_t> bytes;
};
struct RasterResult {
    int32_t status = 0;
    std::vector<DeliveredRow> rows;
    BitmapHandle hostBitmap{};
};
// stopAfter > 0: the callback returns `stopValue` at that delivery (1-based). The host bitmap's
// field at offset 52 (its row order) starts as `hostRowOrder`.
RasterResult callLoadRaster(const std::string& path, int32_t width, int32_t height,
                            int32_t vectorOption = 0, int stopAfter = 0, int32_t stopValue = 0,
                            int32_t hostRowOrder = 77);

int32_t callSave(VectorHandle* vector, const std::string& path, int32_t mode = 1);

class FilterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Fails the test when the filter left a block live.
    void expectNoFilterBlocks(const char* what = "");

  private:
    int64_t baselineBlocks_ = 0;
};

} // namespace drwtest
