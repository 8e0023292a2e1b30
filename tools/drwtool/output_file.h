// An output file that appears only when it is complete.
#pragma once

#include <cstdio>
#include <string>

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

} // namespace drwtool
