// What drwtool's commands share: the outcome of a failure, a document loaded with the
// settings, the image size they ask for, and the export of a drawing to its output.
#pragma once

#include <chrono>
#include <string>

#include "commands.h"

namespace drwtool {

// A failure; one of usage (kExitUsage) is an argument's fault unless a status says otherwise.
Outcome failed(const std::string& message, int code = kExitFailed, drw_status status = DRW_ERR_IO);
// "standard output" for "-", else the path.
std::string shownName(const std::string& path);
// The extension of the path's file name in lower case; "" when it has none.
std::string lowerExtension(const std::string& path);

// A document of libdrw, freed at the end of its scope.
class Document {
  public:
    Document() : document_(drw_new()) {}
    ~Document() { drw_free(document_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    drw_document* get() { return document_; }
    Outcome failure(drw_status status) const {
        return failed(document_ != nullptr ? drw_error_message(document_) : "out of memory",
                      kExitFailed, status);
    }

  private:
    drw_document* document_;
};

// Loads `input` ("-": standard input) into `document` with the settings' filter and limits.
bool load(const Settings& settings, const std::string& input, Document& document, Outcome& outcome);
// --dpi, else libdrw's default density.
double dpiOf(const Settings& settings);
// The image size the settings ask for (see command_support.cpp); false with the reason.
bool imageSize(const Settings& settings, Document& document, const std::string& input,
               int32_t& width, int32_t& height, std::string& error);
// A width x height image within libdrw's limits; false with the reason, in drwtool's words.
bool withinLimit(Document& document, const std::string& input, int32_t width, int32_t height,
                 std::string& error);
// The drawing exported in `format` at width x height to `output`, which is replaced only
// once the whole of it is written.
Outcome writeOutput(const Settings& settings, Document& document, drw_format format, int32_t width,
                    int32_t height, const std::string& input, const std::string& output,
                    std::chrono::steady_clock::time_point start);
// Text for standard output or a file, written as the other outputs are.
Outcome writeText(const std::string& output, const std::string& text);
// The refusal of an output that is the input's own file.
Outcome refuseSameFile(const std::string& output);

} // namespace drwtool
