// Raster-mode load of arbitrary bytes at a small size: a status, rows only on success, no
// leak.
#include "fuzz_common.h"

namespace {

// Loads the input as a 24 by 17 raster and counts the rows handed back. The address of a Delivery
// travels through the target as an integer; countRow turns it back into a pointer and adds one per
// call.
struct Delivery {
    int32_t rows = 0;
};

int32_t countRow(uint32_t, BitmapHandle*, uint8_t* buffer, uint32_t, int32_t, int32_t,
                 uintptr_t userData) {
    auto* delivery = reinterpret_cast<Delivery*>(userData);
    // The volatile read cannot be optimised away, so a row pointer that is not readable fails
    // here.
    volatile uint8_t sink = buffer[0];
    (void)sink;
    ++delivery->rows;
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = drwfuzz::writeInput(data, size);
    BitmapHandle host;
    std::memset(&host, 0, sizeof host);
    HostResolution resolution{0, 96, 96};
    Delivery delivery;
    const drwhost::RasterTarget target{&host, countRow, reinterpret_cast<uintptr_t>(&delivery),
                                       &resolution};
    const int32_t status = drwhost::callLoadRaster(fltLoad, path.c_str(), 24, 17, target);
    drwfuzz::requireNoFilterBlocks();
    drwfuzz::require(drwfuzz::isStatus(status), "load returns a known status");
    // 17 is the height requested above; a failure after even one delivered row also aborts.
    drwfuzz::require(status == 1 ? delivery.rows == 17 : delivery.rows == 0,
                     "rows are delivered exactly on success");
    drwfuzz::require(krnTestLiveBlocks("") == 0, "every block released");
    return 0;
}
