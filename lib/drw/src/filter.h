// drwtool's side of the host interface: the filter loaded by file name, its three entry points
// called with the host's records, and the status codes in words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "filter_api.h"

namespace drwtool {

struct Filter {
    void* library = nullptr;
    FltInfoFunction info = nullptr;
    FltLoadFunction load = nullptr;
    FltSaveFunction save = nullptr;
};

// The filter beside the running executable.
std::string defaultFilterPath();

// dlopen of `path` and the three entry points by name. False, with the reason in `error`,
// when the library or one of the functions is missing.
bool openFilter(const std::string& path, Filter& filter, std::string& error);

// "invalid or unsupported content (-9)" and the like; "error (N)" for other statuses.
std::string statusText(int32_t status);

// The size a raster load would give: fltInfo on the file, opened through the raster kernel as
// the host opens it, with the requested width and height and the size mode (FLT_SIZE_EXACT,
// or 0 for the drawing's aspect ratio within width x height).
struct InfoResult {
    int32_t status = 0;
    bool opened = false; // false: the file could not be opened at all
    FileInfo info{};
};
InfoResult queryInfo(const Filter& filter, const std::string& file, int32_t width, int32_t height,
                     int32_t sizeMode);

// A drawing in the vector kernel: initialised on construction, released on destruction.
class Drawing {
  public:
    Drawing();
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    int32_t initStatus() const { return initStatus_; }
    VectorHandle* get() { return &handle_; }

  private:
    VectorHandle handle_;
    int32_t initStatus_ = 0;
};

// fltLoad in vector mode into `drawing`.
int32_t loadVector(const Filter& filter, const std::string& file, Drawing& drawing);

// fltLoad in raster mode at width x height. Each delivered row comes to `sink` with its
// delivery number; the row is `bytes` bytes of 24-bit pixels, blue, green, red. A sink result
// other than 1 stops the delivery and becomes the load's status.
using RowSink =
    std::function<int32_t(const uint8_t* row, size_t bytes, int32_t number, uint32_t flags)>;
int32_t loadRaster(const Filter& filter, const std::string& file, int32_t width, int32_t height,
                   const RowSink& sink);

// fltSave (mode 1) of `drawing` into `file`.
int32_t saveVector(const Filter& filter, Drawing& drawing, const std::string& file);

} // namespace drwtool
