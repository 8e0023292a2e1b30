// Where drwtool's results go: an output file that appears only when it is complete, PNG
// written row by row, and PDF or SVG painted by the vector kernel onto a cairo surface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "vector_kernel.h"

namespace drwtool {

// A temporary file beside `target`, renamed onto it by commit(). Until then an existing file
// at `target` is untouched; a file that is never committed is removed on destruction.
class OutputFile {
  public:
    explicit OutputFile(std::string target) : target_(std::move(target)) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; false with the reason in `error`.
    bool create(std::string& error);
    const std::string& path() const { return temp_; }
    const std::string& target() const { return target_; }
    // The open stream of the temporary file (after create), owned by this object.
    FILE* stream();
    // Closes this object's descriptor, for writers that open the file by its name.
    void closeStream();
    // Closes the stream, gives the file the usual permissions and renames it onto the target.
    bool commit(std::string& error);

  private:
    void discard();

    std::string target_;
    std::string temp_;
    int descriptor_ = -1;
    FILE* stream_ = nullptr;
    bool committed_ = false;
};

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
