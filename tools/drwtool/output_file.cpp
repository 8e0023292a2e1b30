#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace drwtool {
namespace {

// Work that stops by itself when asked (a render polling stopSignal()) counts itself here;
// while there is any, a signal asks it to stop instead of ending the process.
std::atomic<int> cancellableWork{0};
std::atomic<int> stopRequest{0};

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ending at once: results still waiting for their batch's sync are not put in place.
void endBySignal(int number) {
    drw_output_remove_waiting();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

extern "C" void removeTemporaries(int number) {
    const int saved = errno;
    if (drw_output_remove_temporaries() != 0) {
        // A file is being written over in place: libdrw ends the process once it is whole.
        drw_output_defer_signal(number);
    } else if (cancellableWork.load() > 0 && stopRequest.load() == 0) {
        // The work is given a second to stop; then the alarm ends the process.
        stopRequest.store(number);
        alarm(1);
    } else {
        endBySignal(number);
    }
    errno = saved;
}

// Work asked to stop that is still running a second later.
extern "C" void endStoppedWork(int) {
    endBySignal(stopRequest.load() != 0 ? stopRequest.load() : SIGALRM);
}

} // namespace

// The handlers go in when the first output is made, or earlier by the program; a signal the
// process was started with ignored (nohup) stays ignored.
void installSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int number : kCleanedSignals) {
            struct sigaction previous;
            if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
                continue;
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_handler = removeTemporaries;
            sigfillset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(number, &action, nullptr);
        }
        struct sigaction alarmAction;
        std::memset(&alarmAction, 0, sizeof alarmAction);
        alarmAction.sa_handler = endStoppedWork;
        sigfillset(&alarmAction.sa_mask);
        sigaction(SIGALRM, &alarmAction, nullptr);
    });
}

CancellableWork::CancellableWork() {
    cancellableWork.fetch_add(1);
}

CancellableWork::~CancellableWork() {
    cancellableWork.fetch_sub(1);
}

int stopSignal() {
    return stopRequest.load();
}

void endIfStopped() {
    if (const int number = stopRequest.load(); number != 0) endBySignal(number);
}

bool isSameFile(const std::string& input, const std::string& output) {
    if (input == "-") return false;
    if (output != "-") return drw_same_file(input.c_str(), output.c_str()) != 0;
    struct stat in;
    struct stat out;
    if (stat(input.c_str(), &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool OutputFile::create(std::string& error) {
    installSignalHandlers();
    drw_output_free(output_);
    writeFailed_ = false;
    output_ = drw_output_new();
    if (output_ == nullptr) {
        error = "out of memory";
        return false;
    }
    const drw_status status = target_ == "-" ? drw_output_open_descriptor(output_, STDOUT_FILENO)
                                             : drw_output_open(output_, target_.c_str(), flags_);
    if (status == DRW_OK) return true;
    error = target_ == "-" && status == DRW_ERR_IO ? "standard output is closed"
                                                   : drw_output_error(output_);
    return false;
}

bool OutputFile::write(const void* data, size_t size) {
    if (drw_output_write(output_, data, size) == 0) return true;
    writeFailed_ = true;
    return false;
}

std::string OutputFile::writeError() const {
    return writeFailed_ ? drw_output_error(output_) : "";
}

bool OutputFile::commit(std::string& error) {
    if (output_ == nullptr) {
        error = "nothing to write";
        return false;
    }
    if (drw_output_commit(output_) == DRW_OK) return true;
    error = writeFailed_ ? std::string("cannot write: ") + drw_output_error(output_)
                         : drw_output_error(output_);
    return false;
}

bool OutputFile::commitToGroup(drw_output_group* group, std::string& error) {
    if (output_ == nullptr) {
        error = "nothing to write";
        return false;
    }
    if (drw_output_commit_to_group(output_, group) == DRW_OK) return true;
    error = writeFailed_ ? std::string("cannot write: ") + drw_output_error(output_)
                         : drw_output_error(output_);
    return false;
}

void OutputFile::discard() {
    drw_output_free(output_);
    output_ = nullptr;
}

} // namespace drwtool
