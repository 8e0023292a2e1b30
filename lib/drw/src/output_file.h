// Where the library writes a result, by rules that never cost a user a file:
// - a regular file, or a name that does not exist yet, is written to a temporary file in the
//   same folder, flushed to the disk and renamed into place; a replaced file keeps its
//   permission bits (set-user-ID, set-group-ID and sticky ones where the owner is kept), a new
//   one gets the usual mode under the umask;
// - a symbolic link is followed (through chains and relative targets): the file it leads to is
//   the one replaced and the link stays a link;
// - a file with more than one hard link is written over in place once the whole result is in
//   the temporary file, so that every name of it sees the new content;
// - anything else (a character or block device, a FIFO, a socket, a descriptor of the
//   caller's) is written directly, never renamed over, never truncated;
// - after any failure nothing is left: no temporary file, the destination as it was.
// A program's signal handler removes the temporary files not yet renamed through
// removeTemporaries(), which is async-signal-safe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace drwlib {

// Removes every temporary file not yet renamed, in every thread; async-signal-safe. Nonzero
// while a hard-linked file is being written over in place, which a signal should let finish:
// deferSignal() then has it raised once the file is whole.
int removeTemporaries();
// Removes the whole results waiting in an OutputGroup for its sync; async-signal-safe. For a
// program about to end at once: those results are not put in place.
void removeWaitingTemporaries();
// Async-signal-safe: `number` is raised (with its default action) when the write-over in
// progress ends.
void deferSignal(int number);

// True when `output` names the file `input` names (same device and inode, following links). A
// name that does not exist is never the same.
bool isSameFile(const std::string& input, const std::string& output);

class OutputFile {
  public:
    // How the result reaches its destination, known after create().
    enum class Kind {
        Replace,   // temporary file renamed onto the destination
        WriteOver, // temporary file copied over a hard-linked destination in place
        Direct     // device, FIFO, socket or a descriptor: written as it comes
    };
    // `target` is a file name; `sync`: flushed to the disk before it is put in place (without,
    // the result is whole in the file system's cache, and a crash of the system may lose it).
    explicit OutputFile(std::string target, bool sync = true)
        : target_(std::move(target)), sync_(sync) {}
    // Discards an output that was not committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Looks at the destination and prepares to write it: the temporary file is made, or a
    // direct destination opened. False, with the reason in `error` ("is a directory",
    // "cannot create a file in FOLDER: ..."), when nothing can be written.
    bool create(std::string& error);
    // Writes directly to a descriptor of the caller's, which stays open.
    bool openDescriptor(int descriptor, std::string& error);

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

    // For an OutputGroup: true when the result waits for the group's sync (a temporary file
    // renamed onto its destination) rather than being committed on its own.
    bool canWait() const { return kind_ == Kind::Replace && descriptor_ >= 0 && slot_ != nullptr; }
    // Flushes the result (not to the disk), gives it the old file's permissions and closes it;
    // a signal that stops the program leaves it (see removeWaitingTemporaries). False with the
    // reason in `error`, nothing left.
    bool prepareToWait(std::string& error);
    // Once the file system holds the result on the disk: renames it into place.
    bool putInPlace(std::string& error);
    const std::string& destination() const { return destination_; }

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
    bool sync_ = true;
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
    std::unique_ptr<char[]> buffer_; // stream_'s buffer, which outlives it
    int writeErrno_ = 0;
    void* slot_ = nullptr; // the temporary file's entry in the table the signal handler reads
    bool committed_ = false;
};

} // namespace drwlib
