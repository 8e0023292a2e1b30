// Where drwtool writes its results: through libdrw's safe output (drw_output_*, whose rules
// drw.h gives), plus what belongs to a program rather than a library:
// - "-" is standard output, written directly;
// - SIGINT, SIGTERM and SIGHUP remove every temporary file not yet renamed (through libdrw),
//   then end the process by the same signal (a shell reports 128 + the signal's number), at
//   once or, for work that can stop by itself, once it has stopped (CancellableWork); a file
//   being written over in place is finished first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drw/drw.h"

namespace drwtool {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (done by the first output, or earlier
// by the program so that a stop asked for during a load is seen too).
void installSignalHandlers();

// Work that stops by itself when asked. While one is alive anywhere in the process, the first
// of those signals removes the temporary files and sets stopSignal() instead of ending the
// process; the work sees it (a render through its progress callback) and returns, and the
// program ends by endIfStopped() once it has said what was done. Work still running a second
// after the signal, or a second signal, ends the process at once.
class CancellableWork {
  public:
    CancellableWork();
    ~CancellableWork();
    CancellableWork(const CancellableWork&) = delete;
    CancellableWork& operator=(const CancellableWork&) = delete;
};
// The signal that asked the work to stop, or 0.
int stopSignal();
// Ends the process by the signal that asked it to stop, if one did.
void endIfStopped();

// True when `output` names the file `input` names (same device and inode, following links);
// "-" as output is compared through standard output. A name that does not exist is never the
// same; "-" as input is read to its end before any output is made, so it is never the same.
bool isSameFile(const std::string& input, const std::string& output);

// One result on its way to `target` (a file name, or "-" for standard output).
class OutputFile {
  public:
    // `flags`: those of drw_output_open (DRW_OUTPUT_NO_SYNC).
    explicit OutputFile(std::string target, uint32_t flags = 0)
        : target_(std::move(target)), flags_(flags) {}
    ~OutputFile() { drw_output_free(output_); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the destination; false with the reason in `error` when nothing can be written.
    bool create(std::string& error);
    // Appends bytes; false after a write failure, which commit() then reports.
    bool write(const void* data, size_t size);
    // The reason of the first write failure ("No space left on device"), or "".
    std::string writeError() const;
    // Puts the result in place; false with the reason in `error`, the destination as it was.
    bool commit(std::string& error);
    // Hands the result to `group`, whose sync puts it in place (drw_output_commit_to_group);
    // false with the reason in `error`, the destination as it was.
    bool commitToGroup(drw_output_group* group, std::string& error);
    // Drops the output: nothing of it is left.
    void discard();

  private:
    std::string target_;
    uint32_t flags_ = 0;
    drw_output* output_ = nullptr;
    bool writeFailed_ = false;
};

} // namespace drwtool
