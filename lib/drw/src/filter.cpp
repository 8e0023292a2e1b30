#include "host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace drwtool {

namespace {

// The resolution drwtool reports and gives the host bitmap: the common screen value.
constexpr int32_t kResolution = 96;

struct RowDelivery {
    const RowSink* sink;
    size_t bytesPerRow;
};

int32_t deliverRow(uint32_t /*value*/, BitmapHandle* /*bitmap*/, uint8_t* buffer, uint32_t flags,
                   int32_t row, int32_t /*rows*/, uintptr_t userData) {
    const auto* delivery = reinterpret_cast<const RowDelivery*>(userData);
    return (*delivery->sink)(buffer, delivery->bytesPerRow, row, flags);
}

} // namespace

std::string defaultFilterPath() {
    std::string self(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<size_t>(length) >= self.size()) return "libfltdrw.so";
    self.resize(static_cast<size_t>(length));
    const size_t slash = self.rfind('/');
    return self.substr(0, slash + 1) + "libfltdrw.so";
}

bool openFilter(const std::string& path, Filter& filter, std::string& error) {
    // A name without a slash would be searched on the library path; the host means a file.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    filter.library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (filter.library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path;
        return false;
    }
    filter.info = reinterpret_cast<FltInfoFunction>(dlsym(filter.library, "fltInfo"));
    filter.load = reinterpret_cast<FltLoadFunction>(dlsym(filter.library, "fltLoad"));
    filter.save = reinterpret_cast<FltSaveFunction>(dlsym(filter.library, "fltSave"));
    if (filter.info == nullptr || filter.load == nullptr || filter.save == nullptr) {
        error = path + " does not export fltInfo, fltLoad and fltSave";
        return false;
    }
    return true;
}

std::string statusText(int32_t status) {
    const std::string code = "(" + std::to_string(status) + ")";
    switch (status) {
    case FLT_ERR_MEMORY:
        return "out of memory " + code;
    case FLT_ERR_READ:
        return "file cut short or unreadable " + code;
    case FLT_ERR_CONTENT:
        return "invalid or unsupported content " + code;
    case FLT_ERR_NO_VECTOR:
        return "no drawing handle " + code;
    case FLT_ERR_DEPTH:
        return "unsupported bitmap depth " + code;
    default:
        return "error " + code;
    }
}

InfoResult queryInfo(const Filter& filter, const std::string& file, int32_t width, int32_t height,
                     int32_t sizeMode) {
    InfoResult result;
    const int32_t handle = krnOpen(file.c_str(), KRN_O_RDONLY | KRN_O_BINARY, KRN_S_IREAD);
    if (handle < 0) return result;
    result.opened = true;

    HostResolution resolution{};
    resolution.x = kResolution;
    resolution.y = kResolution;
    InfoRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileHandle = handle;
    request.fileInfo = &result.info;
    request.resolution = &resolution;
    request.width = width;
    request.height = height;
    request.sizeMode = sizeMode;
    result.status = filter.info(&request);
    krnClose(handle);
    return result;
}

Drawing::Drawing() {
    std::memset(&handle_, 0, sizeof handle_);
    initStatus_ = vecInit(&handle_);
}

Drawing::~Drawing() {
    if (initStatus_ == 1) vecFree(&handle_);
}

int32_t loadVector(const Filter& filter, const std::string& file, Drawing& drawing) {
    if (drawing.initStatus() != 1) return drawing.initStatus();
    HostResolution resolution{};
    resolution.x = kResolution;
    resolution.y = kResolution;
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = file.c_str();
    request.mode = FLT_MODE_VECTOR;
    request.vector = drawing.get();
    request.resolution = &resolution;
    return filter.load(&request);
}

int32_t loadRaster(const Filter& filter, const std::string& file, int32_t width, int32_t height,
                   const RowSink& sink) {
    HostResolution resolution{};
    resolution.x = kResolution;
    resolution.y = kResolution;
    BitmapHandle bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.size = KRN_BITMAP_HANDLE_SIZE;

    // Rows arrive padded to whole 32-bit words, as a 24-bit bitmap stores them. The caller
    // keeps width within the range where this product cannot overflow.
    RowDelivery delivery{&sink, static_cast<size_t>((24 * int64_t{width} + 31) / 32 * 4)};
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = file.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = deliverRow;
    request.userData = reinterpret_cast<uintptr_t>(&delivery);
    request.width = width;
    request.height = height;
    request.mode = FLT_MODE_RASTER;
    request.resolution = &resolution;
    return filter.load(&request);
}

int32_t saveVector(const Filter& filter, Drawing& drawing, const std::string& file) {
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = file.c_str();
    request.mode = 1;
    request.vector = drawing.get();
    return filter.save(&request);
}

} // namespace drwtool
