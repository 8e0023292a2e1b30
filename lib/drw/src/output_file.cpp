#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <vector>

namespace drwlib {
namespace {

// ---- The temporary files a signal handler removes ----
//
// A table of slots, grown by new slots pushed at its head and never shrunk, so that the
// handler can walk it at any moment with nothing but atomic loads. A slot is Free, Taken (its
// path being written, or no longer a file to remove) or Armed (its path names a temporary file
// of ours that is not renamed yet). The handler unlinks every Armed path.

// A slot is Waiting while its file is whole and waits for a group's sync: a stop lets it be
// put in place, and only a program ending at once removes it (removeWaitingTemporaries).
enum SlotState { kFree = 0, kTaken = 1, kArmed = 2, kWaiting = 3 };

struct TemporarySlot {
    std::atomic<int> state{kTaken};
    std::atomic<TemporarySlot*> next{nullptr};
    char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<TemporarySlot*>::is_always_lock_free);

std::atomic<TemporarySlot*> slotTable{nullptr};
// Work that must not be cut short by a signal (writing over a hard-linked file) counts itself
// here; a signal that arrives meanwhile is kept in `pendingSignal` and acted on afterwards.
std::atomic<int> criticalWork{0};
std::atomic<int> pendingSignal{0};
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void unlinkSlots(int state) {
    const int saved = errno;
    for (TemporarySlot* slot = slotTable.load(); slot != nullptr; slot = slot->next.load())
        if (slot->state.load() == state) unlink(slot->path);
    errno = saved;
}

void endBySignal(int number) {
    unlinkSlots(kWaiting);
    std::signal(number, SIG_DFL);
    std::raise(number);
}

} // namespace

namespace {

// The cleaned signals held back in this thread for the life of the object: a temporary file
// is made and entered in the table, or renamed and taken out of it, as one step.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int number : kCleanedSignals)
            sigaddset(&set, number);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

class CriticalWork {
  public:
    CriticalWork() { criticalWork.fetch_add(1); }
    ~CriticalWork() {
        if (criticalWork.fetch_sub(1) == 1 && pendingSignal.load() != 0)
            endBySignal(pendingSignal.load());
    }
    CriticalWork(const CriticalWork&) = delete;
    CriticalWork& operator=(const CriticalWork&) = delete;
};

// A Taken slot holding `path`, or nullptr when the path is too long for one.
TemporarySlot* takeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return nullptr;
    TemporarySlot* slot = slotTable.load();
    for (; slot != nullptr; slot = slot->next.load()) {
        int expected = kFree;
        if (slot->state.compare_exchange_strong(expected, kTaken)) break;
    }
    if (slot == nullptr) {
        slot = new TemporarySlot;
        TemporarySlot* head = slotTable.load();
        do
            slot->next.store(head);
        while (!slotTable.compare_exchange_weak(head, slot));
    }
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    return slot;
}

// ---- Names ----

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string randomLetters(size_t count) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator(
        std::random_device{}() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(getpid()) << 32));
    std::string letters(count, 'a');
    for (char& c : letters)
        c = kLetters[generator() % (sizeof kLetters - 1)];
    return letters;
}

// Follows `path` through symbolic links, each relative target read from the folder of the link
// that holds it. `resolved` is the first name that is not a link; `exists` says whether it
// names anything, and `status` is its lstat.
bool followLinks(const std::string& path, std::string& resolved, bool& exists, struct stat& status,
                 int& number) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        if (lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                number = errno;
                return false;
            }
            exists = false;
            resolved = current;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            resolved = current;
            return true;
        }
        if (hops == 40) {
            number = ELOOP;
            return false;
        }
        std::vector<char> link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 0) + 256);
        const ssize_t length = readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<size_t>(length) >= link.size()) {
            number = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string target(link.data(), static_cast<size_t>(length));
        current = target.front() == '/' ? target : folderOf(current) + target;
    }
}

// The cookie stream's write: every byte to the descriptor, the first failure kept.
struct StreamTarget {
    int descriptor;
    int* failure;
};

ssize_t writeAll(int descriptor, const char* data, size_t size, int& failure) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(descriptor, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (failure == 0) failure = errno;
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

// Every byte of `from`, from its start, written to `to` at its current position.
bool copyAll(int from, int to, int& number) {
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t got = pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            number = errno;
            return false;
        }
        if (got == 0) return true;
        if (writeAll(to, buffer.data(), static_cast<size_t>(got), number) < 0) return false;
        at += got;
    }
}

bool ignorableSyncError(int number) {
    return number == EINVAL || number == EROFS || number == ENOTSUP || number == EOPNOTSUPP;
}

extern "C" ssize_t streamWrite(void* cookie, const char* data, size_t size) {
    auto* target = static_cast<StreamTarget*>(cookie);
    if (*target->failure != 0) return 0;
    return writeAll(target->descriptor, data, size, *target->failure) < 0
               ? 0
               : static_cast<ssize_t>(size);
}

extern "C" int streamClose(void* cookie) {
    delete static_cast<StreamTarget*>(cookie);
    return 0;
}

} // namespace

int removeTemporaries() {
    unlinkSlots(kArmed);
    return criticalWork.load() > 0 ? 1 : 0;
}

void removeWaitingTemporaries() {
    unlinkSlots(kWaiting);
}

void deferSignal(int number) {
    pendingSignal.store(number);
}

bool isSameFile(const std::string& input, const std::string& output) {
    struct stat in;
    struct stat out;
    if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

std::string OutputFile::failure(const std::string& what, int number) const {
    return what + ": " + std::strerror(number);
}

bool OutputFile::openDescriptor(int descriptor, std::string& error) {
    if (fcntl(descriptor, F_GETFL) < 0) {
        error = "the output is closed";
        return false;
    }
    kind_ = Kind::Direct;
    descriptor_ = descriptor;
    ownsDescriptor_ = false;
    return true;
}

bool OutputFile::create(std::string& error) {
    if (target_.empty() || target_.back() == '/') {
        struct stat status;
        error = !target_.empty() && stat(target_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
                    ? "is a directory"
                    : "not a file name";
        return false;
    }
    struct stat status;
    bool exists = false;
    int number = 0;
    if (!followLinks(target_, destination_, exists, status, number)) {
        error = failure("cannot follow the name", number);
        return false;
    }
    if (!exists) {
        kind_ = Kind::Replace;
        return openBeside(error);
    }
    if (S_ISDIR(status.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        kind_ = status.st_nlink > 1 ? Kind::WriteOver : Kind::Replace;
        existed_ = true;
        mode_ = status.st_mode & 07777;
        owner_ = status.st_uid;
        group_ = status.st_gid;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        return openBeside(error);
    }
    kind_ = Kind::Direct;
    return openDirect(error);
}

bool OutputFile::openBeside(std::string& error) {
    const std::string folder = folderOf(destination_);
    // A new file is created with the usual mode so that the umask and the folder's default
    // permissions apply; a file that replaces another gets the other's bits at commit.
    return openTemporary(folder, destination_.substr(folder.size()), existed_ ? 0600 : 0666, error);
}

bool OutputFile::openTemporary(const std::string& folder, std::string name, mode_t mode,
                               std::string& error) {
    const std::string shown = folder.empty()       ? "."
                              : folder.size() == 1 ? folder
                                                   : folder.substr(0, folder.size() - 1);
    // ".NAME.XXXXXXXXXX" within the longest file name a folder holds.
    if (name.size() > NAME_MAX - 12) name.resize(NAME_MAX - 12);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "." + name + "." + randomLetters(10);
        TemporarySlot* slot = takeSlot(candidate);
        if (slot == nullptr) {
            error = failure("cannot create a file in " + shown, ENAMETOOLONG);
            return false;
        }
        SignalsHeld held;
        slot->state.store(kArmed);
        const int descriptor = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor < 0) {
            const int number = errno;
            slot->state.store(kFree);
            if (number == EEXIST) continue;
            error = failure("cannot create a file in " + shown, number);
            return false;
        }
        descriptor_ = descriptor;
        slot_ = slot;
        path_ = candidate;
        return true;
    }
    error = "cannot create a file in " + shown + ": every name tried is taken";
    return false;
}

bool OutputFile::openDirect(std::string& error) {
    struct stat status;
    if (lstat(destination_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        if (destination_.size() >= sizeof address.sun_path) {
            error = failure("cannot connect", ENAMETOOLONG);
            return false;
        }
        std::memcpy(address.sun_path, destination_.c_str(), destination_.size());
        descriptor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor_ < 0 || connect(descriptor_, reinterpret_cast<const sockaddr*>(&address),
                                       sizeof address) != 0) {
            error = failure("cannot connect", errno);
            if (descriptor_ >= 0) close(descriptor_);
            descriptor_ = -1;
            return false;
        }
        return true;
    }
    // O_NOFOLLOW: the name was resolved already; a link put there meanwhile is not followed.
    descriptor_ = open(destination_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0) {
        error = failure("cannot open", errno);
        return false;
    }
    if (fstat(descriptor_, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        error = "was replaced by another file while it was opened";
        close(descriptor_);
        descriptor_ = -1;
        return false;
    }
    return true;
}

FILE* OutputFile::stream() {
    if (stream_ != nullptr || descriptor_ < 0) return stream_;
    auto* cookie = new StreamTarget{descriptor_, &writeErrno_};
    stream_ = fopencookie(cookie, "w", {nullptr, streamWrite, nullptr, streamClose});
    if (stream_ == nullptr) {
        delete cookie;
        return nullptr;
    }
    // A buffer of our own: given none, the C library takes one of its own size (8 KiB) and
    // the output is written in that many write calls.
    constexpr size_t kBuffer = size_t{1} << 16;
    buffer_.reset(new (std::nothrow) char[kBuffer]);
    setvbuf(stream_, buffer_.get(), _IOFBF, buffer_ != nullptr ? kBuffer : BUFSIZ);
    return stream_;
}

bool OutputFile::write(const void* data, size_t size) {
    FILE* out = stream();
    if (out == nullptr) {
        if (writeErrno_ == 0) writeErrno_ = descriptor_ < 0 ? EBADF : ENOMEM;
        return false;
    }
    return std::fwrite(data, 1, size, out) == size && writeErrno_ == 0;
}

std::string OutputFile::writeError() const {
    return writeErrno_ != 0 ? std::strerror(writeErrno_) : "";
}

bool OutputFile::flush(std::string& error) {
    if (stream_ != nullptr) {
        const bool flushed = std::fflush(stream_) == 0;
        std::fclose(stream_);
        stream_ = nullptr;
        if (!flushed && writeErrno_ == 0) writeErrno_ = EIO;
    }
    if (writeErrno_ != 0) {
        error = failure("cannot write", writeErrno_);
        return false;
    }
    // The data and the size on the disk (fdatasync): all that reading the file back needs; its
    // times can wait for the system to write them.
    if (sync_ && descriptor_ >= 0 && fdatasync(descriptor_) != 0 &&
        (kind_ != Kind::Direct || !ignorableSyncError(errno))) {
        error = failure("cannot write", errno);
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (committed_) return true;
    if (descriptor_ < 0) {
        error = "nothing to write";
        return false;
    }
    if (!flush(error)) {
        discard();
        return false;
    }
    if (kind_ == Kind::Direct) {
        const bool closed = descriptor_ < 0 || !ownsDescriptor_ || close(descriptor_) == 0;
        descriptor_ = -1;
        committed_ = true;
        if (!closed) {
            error = failure("cannot write", errno);
            return false;
        }
        return true;
    }
    if (kind_ == Kind::WriteOver) {
        const bool written = writeOver(error);
        discard();
        committed_ = written;
        return written;
    }
    if (existed_) {
        // The old owner and group where this process may give them; where it may not, the
        // new file is ours, and set-user and set-group bits are not handed to it.
        if (fchown(descriptor_, owner_, group_) != 0) mode_ &= 0777;
        if (fchmod(descriptor_, mode_) != 0) {
            error = failure("cannot give the new file the old one's permissions", errno);
            discard();
            return false;
        }
    }
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
        error = failure("cannot write", errno);
        discard();
        return false;
    }
    {
        SignalsHeld held;
        if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
            error = failure("cannot write", errno);
            discard();
            return false;
        }
        releaseSlot();
    }
    committed_ = true;
    if (!sync_) return true;
    // The rename itself on the disk: the folder's entry.
    const std::string folder = folderOf(destination_);
    const int folderDescriptor =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        fsync(folderDescriptor);
        close(folderDescriptor);
    }
    return true;
}

// The complete result, already on the disk in the temporary file, copied over the hard-linked
// destination. The room is reserved first, so that a full disk refuses the copy before any of
// the old content is touched.
bool OutputFile::writeOver(std::string& error) {
    struct stat source;
    if (fstat(descriptor_, &source) != 0) {
        error = failure("cannot write", errno);
        return false;
    }
    CriticalWork critical;
    const int out = open(destination_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        error = failure("cannot write", errno);
        return false;
    }
    const off_t size = source.st_size;
    bool ok = true;
    if (size > 0 && fallocate(out, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        error = failure("cannot write", errno);
        close(out);
        return false;
    }
    int number = 0;
    ok = copyAll(descriptor_, out, number);
    if (ok && ftruncate(out, size) != 0) ok = false, number = errno;
    if (ok && sync_ && fdatasync(out) != 0) ok = false, number = errno;
    if (close(out) != 0 && ok) ok = false, number = errno;
    if (!ok) error = failure("cannot write over the file (it may be incomplete)", number);
    return ok;
}

bool OutputFile::prepareToWait(std::string& error) {
    sync_ = false; // the group syncs
    if (!flush(error)) {
        discard();
        return false;
    }
    if (existed_) {
        if (fchown(descriptor_, owner_, group_) != 0) mode_ &= 0777;
        if (fchmod(descriptor_, mode_) != 0) {
            error = failure("cannot give the new file the old one's permissions", errno);
            discard();
            return false;
        }
    }
    // The disk starts writing it now, so that the group's sync has less left to wait for.
    sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
        error = failure("cannot write", errno);
        discard();
        return false;
    }
    SignalsHeld held;
    static_cast<TemporarySlot*>(slot_)->state.store(kWaiting);
    return true;
}

bool OutputFile::putInPlace(std::string& error) {
    {
        SignalsHeld held;
        if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
            error = failure("cannot write", errno);
            discard();
            return false;
        }
        releaseSlot();
    }
    committed_ = true;
    return true;
}

void OutputFile::releaseSlot() {
    if (slot_ != nullptr) {
        static_cast<TemporarySlot*>(slot_)->state.store(kFree);
        slot_ = nullptr;
    }
}

void OutputFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (descriptor_ >= 0 && ownsDescriptor_) close(descriptor_);
    descriptor_ = -1;
    if (slot_ != nullptr) {
        SignalsHeld held;
        unlink(path_.c_str());
        releaseSlot();
    }
}

} // namespace drwlib
