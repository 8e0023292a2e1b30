// Info request on arbitrary bytes: a status, FileInfo untouched on failure, no leak.
#include "fuzz_common.h"

// Puts the input in a scratch file, has the filter describe it through an open file handle, and
// checks the outcome against a FileInfo filled with a known pattern before the call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = drwfuzz::writeInput(data, size);
    FileInfo info;
    std::memset(&info, 0xA5, sizeof info);
    HostResolution resolution{0, 96, 72};
    const int32_t file = krnOpen(path.c_str(), KRN_O_BINARY, KRN_S_IREAD);
    drwfuzz::require(file >= 0, "scratch file opens");
    // The low bit of the first input byte picks the last argument, so inputs reach both values;
    // empty input has no byte to read and passes 0.
    const int32_t status =
        drwhost::callInfo(fltInfo, file, &info, &resolution, 0, 0, size > 0 ? data[0] & 1 : 0);
    krnClose(file);
    drwfuzz::requireNoFilterBlocks();
    drwfuzz::require(drwfuzz::isStatus(status), "info returns a known status");
    if (status == 1) {
        drwfuzz::require(info.format == FLT_FORMAT_DRW && info.bitsPerPixel == 24, "info filled");
        drwfuzz::require(info.width > 0 && info.height > 0, "a positive size");
    } else {
        // Same fill as before the call, so the comparison covers padding bytes too.
        FileInfo untouched;
        std::memset(&untouched, 0xA5, sizeof untouched);
        drwfuzz::require(std::memcmp(&info, &untouched, sizeof info) == 0, "FileInfo untouched");
    }
    drwfuzz::require(krnTestLiveBlocks("") == 0, "every block released");
    return 0;
}
