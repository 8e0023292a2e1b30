/*
 * Loads the filter once and wraps each of its entry points in a helper that prepares the host's
 * records, makes the call and then looks for blocks the filter left live. In raster mode the rows
 * come back through a callback that copies them into the result. Files for the calls live in one
 * temporary folder per process. FilterTest adds a wider check around the whole test, comparing
 * live blocks with a count taken at its start.
 */
#include "filter_host.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <atomic>
#include <mutex>

#include "filter_records.h"
#include "raster_test_control.h"

namespace drwtest {

namespace {

struct LoadedFilter {
    FilterLibrary library;
    std::string error;
};

LoadedFilter loadFilter() {
    LoadedFilter loaded;
    const char* path = std::getenv("DRW_FILTER_PATH");
    // The environment wins when set and not empty; otherwise the path compiled in through the
    // macro of the same name is used.
    if (path == nullptr || *path == '\0') path = DRW_FILTER_PATH;
    const drwlib::Filter* filter = drwlib::filterAt(path, loaded.error);
    // The reason stays in `error`; filter() turns it into a test failure.
    if (filter == nullptr) return loaded;
    loaded.library = *filter;
    return loaded;
}

std::filesystem::path& tempFolder() {
    static std::filesystem::path folder;
    static std::once_flag once;
    std::call_once(once, [] {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and `pattern`
        // holds the real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "drwtest-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        // Registered after `folder` was constructed, so at exit the handler runs before that
        // object is destroyed.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    });
    return folder;
}

std::atomic<bool> checkEachCall{true};

void checkFilterBlocks(const char* call) {
    if (!checkEachCall.load()) return;
    const int64_t live = filterLiveBlocks();
    EXPECT_EQ(live, 0) << call << " left filter blocks live:\n" << liveReport("Common/");
}

struct RowLog {
    RasterResult* result;
    int stopAfter;
    int32_t stopValue;
};

int32_t recordRow(uint32_t value, BitmapHandle* bitmap, uint8_t* buffer, uint32_t flags,
                  int32_t row, int32_t rows, uintptr_t userData) {
    auto* log = reinterpret_cast<RowLog*>(userData);
    EXPECT_EQ(value, 0x5EEDu) << "callback value not passed through";
    DeliveredRow delivered;
    delivered.flags = flags;
    delivered.row = row;
    delivered.rows = rows;
    // Taken at delivery, since the field could change by a later row; -1 stands for a null bitmap.
    delivered.hostField52 = bitmap != nullptr ? bitmap->rowOrder : -1;
    // The filter's bitmap has the requested width: 24-bit rows padded to 4 bytes.
    const int32_t width = log->result->hostBitmap.width;
    // A width of 3 needs 72 bits: (72 + 31) / 32 is 3 words, so 12 bytes for 9 bytes of pixels.
    const size_t bytes = static_cast<size_t>(((24 * width + 31) / 32) * 4);
    delivered.bytes.assign(buffer, buffer + bytes);
    log->result->rows.push_back(std::move(delivered));
    // Compared after the row was stored, so the row that stops the load is in the result too: with
    // stopAfter 2, two rows are kept.
    if (log->stopAfter > 0 && static_cast<int>(log->result->rows.size()) == log->stopAfter)
        return log->stopValue;
    return 1;
}

} // namespace

const FilterLibrary& filter() {
    static const LoadedFilter loaded = loadFilter();
    // Reported on every call, not just at loading, so each test that needs the filter fails with
    // the reason.
    if (!loaded.error.empty()) ADD_FAILURE() << loaded.error;
    return loaded.library;
}

void setCheckBlocksAfterEachCall(bool check) {
    checkEachCall.store(check);
}

int64_t filterLiveBlocks() {
    return krnTestLiveBlocks("Common/");
}

std::string liveReport(const char* prefix) {
    // The first call only asks for the length. The second fills the buffer, which has one more
    // byte for the terminator, and the text is then cut at the first NUL.
    const int32_t size = krnTestLiveReport(prefix, nullptr, 0);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    krnTestLiveReport(prefix, text.data(), size + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

TestVector::TestVector() {
    std::memset(&handle, 0, sizeof handle);
    EXPECT_EQ(vecInit(&handle), 1);
}

TestVector::~TestVector() {
    vecFree(&handle);
}

std::string tempPath(const std::string& name) {
    return (tempFolder() / name).string();
}

std::string writeTemp(const std::string& name, const Bytes& bytes) {
    const std::string path = tempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is closed when the function returns, so the bytes are written out before the
    // caller opens the path.
    return path;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

InfoResult callInfo(const std::string& path, int32_t width, int32_t height, int32_t sizeMode,
                    int32_t xResolution, int32_t yResolution) {
    InfoResult result;
    HostResolution resolution{0, xResolution, yResolution};
    const int32_t file = krnOpen(path.c_str(), KRN_O_BINARY, KRN_S_IREAD);
    // Called even when the open failed, so a test can see how the filter answers a bad handle.
    result.status =
        drwhost::callInfo(filter().info, file, &result.info, &resolution, width, height, sizeMode);
    if (file >= 0) krnClose(file);
    checkFilterBlocks("fltInfo");
    return result;
}

int32_t callLoadVector(const std::string& path, VectorHandle* vector) {
    const int32_t status = drwhost::callLoadVector(filter().load, path.c_str(), vector);
    checkFilterBlocks("fltLoad (vector)");
    return status;
}

RasterResult callLoadRaster(const std::string& path, int32_t width, int32_t height,
                            int32_t vectorOption, int stopAfter, int32_t stopValue,
                            int32_t hostRowOrder) {
    RasterResult result;
    std::memset(&result.hostBitmap, 0, sizeof result.hostBitmap);
    result.hostBitmap.width = width;
    result.hostBitmap.rowOrder = hostRowOrder; // the filter must set it to 1 before the first row
    HostResolution resolution{0, 300, 150};
    // Points to locals of this function, which is enough because the log is used only while the
    // load runs.
    RowLog log{&result, stopAfter, stopValue};
    drwhost::RasterTarget target{&result.hostBitmap, recordRow, reinterpret_cast<uintptr_t>(&log),
                                 &resolution};
    // recordRow checks for this same value, which shows that the filter hands it through.
    target.callbackValue = 0x5EED;
    target.vectorOption = vectorOption;
    result.status = drwhost::callLoadRaster(filter().load, path.c_str(), width, height, target);
    checkFilterBlocks("fltLoad (raster)");
    return result;
}

int32_t callSave(VectorHandle* vector, const std::string& path, int32_t mode) {
    const int32_t status = drwhost::callSave(filter().save, vector, path.c_str(), mode);
    checkFilterBlocks("fltSave");
    return status;
}

void FilterTest::SetUp() {
    krnTestResetFaults();
    ASSERT_NE(filter().library, nullptr);
    // Counted after filter() has loaded the library, so blocks held since loading belong to the
    // baseline and are not blamed on the test.
    baselineBlocks_ = krnTestLiveBlocks("");
}

void FilterTest::TearDown() {
    krnTestResetFaults();
    EXPECT_EQ(krnTestLiveBlocks(""), baselineBlocks_) << "blocks left live:\n" << liveReport();
}

void FilterTest::expectNoFilterBlocks(const char* what) {
    checkFilterBlocks(what);
}

} // namespace drwtest
