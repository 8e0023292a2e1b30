// How drwtool's results are written: PNG row by row, and PDF or SVG painted by the vector
// kernel onto a cairo surface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "vector_kernel.h"

namespace drwtool {

// A 24-bit RGB PNG written one row at a time, top row first.
class PngWriter {
  public:
    PngWriter() = default;
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool begin(FILE* stream, int32_t width, int32_t height);
    // `bgr` holds width pixels of blue, green, red.
    bool writeRow(const uint8_t* bgr);
    bool finish();
    const std::string& error() const { return error_; }

  private:
    struct State;
    State* state_ = nullptr;
    std::string error_;
};

enum class SurfaceKind { Pdf, Svg };

// Paints `vector` into a width x height page of a PDF or SVG file at `path`: the view fitted
// to the page, through a drawing context on cairo's vector surface. Returns the painter's
// status, or -1 when the surface cannot be made; `error` says what cairo reported.
int32_t paintVectorFile(VectorHandle* vector, SurfaceKind kind, const std::string& path,
                        int32_t width, int32_t height, std::string& error);

} // namespace drwtool
