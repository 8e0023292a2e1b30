// Vector-mode load of arbitrary bytes: a status, no leak, and a failed load leaves the
// caller's drawing empty; libdrw loads the same bytes from memory to the same end, and
// describes and renders what loads.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = drwfuzz::writeInput(data, size);
    VectorHandle vector;
    std::memset(&vector, 0, sizeof vector);
    drwfuzz::require(vecInit(&vector) == 1, "vecInit");
    const int32_t status = drwfuzz::loadVector(path, &vector);
    drwfuzz::require(drwfuzz::isStatus(status), "load returns a known status");
    if (status != 1) drwfuzz::require(vecGetLayerCount(&vector) == 0, "failed load empties");
    vecFree(&vector);
    drwfuzz::require(krnTestLiveBlocks("") == 0, "the drawing released every block");
    drwfuzz::requireLibraryAgrees(data, size, status);
    return 0;
}
