// Where drwtool writes its results, by rules that never cost a user a file:
// - an output that is the input (same device and inode, through any path or link) is refused
//   before anything is read (isSameFile);
// - a regular file, or a name that does not exist yet, is written to a temporary file in the
//   same folder, flushed to the disk and renamed into place; a replaced file keeps its
//   permission bits, a new one gets the usual mode under the umask;
// - a symbolic link is followed (through chains and relative targets): the file it leads to is
//   the one replaced and the link stays a link;
// - a file with more than one hard link is written over in place once the whole result is in
//   the temporary file, so that every name of it sees the new content;
// - anything else (a character or block device, a FIFO, a socket, "-" for standard output) is
//   written directly, never renamed over;
// - SIGINT, SIGTERM and SIGHUP remove every temporary file not yet renamed, then end the
//   process by the same signal (a shell reports 128 + the signal's number), at once or, for
//   work that can stop by itself, once it has stopped (CancellableWork);
// - after any failure nothing is left: no temporary file, the destination as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace drwtool {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (done by the first temporary file, or
// earlier by the program so that a stop asked for during a load is seen too).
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

class OutputFile {
  public:
    // How the result reaches its destination, known after create().
    enum class Kind {
        Replace,   // temporary file renamed onto the destination
        WriteOver, // temporary file copied over a hard-linked destination in place
        Direct     // device, FIFO, socket or standard output: written as it comes
    };
    // `target` is a file name, or "-" for standard output.
    explicit OutputFile(std::string target) : target_(std::move(target)) {}
    // Discards an output that was not committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Looks at the destination and prepares to write it: the temporary file is made, or a
    // direct destination opened. False, with the reason in `error` ("is a directory",
    // "cannot create a file in FOLDER: ..."), when nothing can be written.
    bool create(std::string& error);

    Kind kind() const { return kind_; }
    const std::string& target() const { return target_; }
    // The temporary file beside the destination, or "" for a direct destination.
    const std::string& path() const { return path_; }

    // A buffered stream onto the output, owned by this object.
    FILE* stream();
    // Appends bytes; false after a write failure, which commit() then reports.
    bool write(const void* data, size_t size);
    // The reason of the first write failure ("No space left on device"), or "".
    std::string writeError() const;

    // Flushes everything to the disk and puts the result in place. False, with the reason in
    // `error`, when any of it failed; the destination is then as it was.
    bool commit(std::string& error);
    // Drops the output: the temporary file is removed, a direct destination closed.
    void discard();

  private:
    bool openBeside(std::string& error);
    bool openTemporary(const std::string& folder, std::string name, mode_t mode,
                       std::string& error);
    bool openDirect(std::string& error);
    bool flush(std::string& error);
    bool writeOver(std::string& error);
    void releaseSlot();
    std::string failure(const std::string& what, int number) const;

    std::string target_;
    std::string destination_; // the target with its symbolic links followed
    std::string path_;
    Kind kind_ = Kind::Replace;
    bool existed_ = false; // the destination was a regular file before
    mode_t mode_ = 0;      // its permission bits
    uid_t owner_ = 0;
    gid_t group_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int descriptor_ = -1;
    bool ownsDescriptor_ = true;
    FILE* stream_ = nullptr;
    int writeErrno_ = 0;
    void* slot_ = nullptr; // the temporary file's entry in the table the signal handler reads
    bool committed_ = false;
};

} // namespace drwtool
