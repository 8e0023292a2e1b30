// The benchmarks' view of the filter's own interface: libfltdrw.so loaded by file name and its
// entry points called with the host's records (tests/support/filter_records.h), as an imaging
// host calls them.
#pragma once

#include <cstdint>

#include "filter.h"
#include "filter_api.h"

namespace drwbench {

// The filter as libdrw's loader opened it: the library and its three entry points.
using FilterLibrary = drwlib::Filter;

// The filter, loaded once per process (from DRW_FILTER_PATH, or the environment variable of
// that name when set). Ends the process with a message when it cannot be loaded.
const FilterLibrary& filter();

// fltLoad in vector mode into `vector`.
int32_t loadVector(const char* path, VectorHandle* vector);

// fltLoad in raster mode at width x height; `checksum` receives a sum over the delivered rows
// and `rows` their number.
int32_t loadRaster(const char* path, int32_t width, int32_t height, uint64_t* checksum,
                   int32_t* rows);

// fltSave of `vector` to `path`.
int32_t save(VectorHandle* vector, const char* path);

// A vector handle initialised by the vector kernel and freed at the end of its scope.
class Vector {
  public:
    Vector();
    ~Vector();
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    VectorHandle* get() { return &handle_; }
    // Frees the content and initialises the handle again.
    void reset();

  private:
    VectorHandle handle_;
};

// Objects and layers a vector handle holds.
uint64_t countObjects(VectorHandle* vector);

} // namespace drwbench
