// Loading a drawing into a document: from a file, or from memory through a private file, with
// the document's filter and limits; a failed load tells a damaged drawing from input that is
// no drawing at all.
#include "document.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry.h"
#include "image_size.h"
#include "raster_limits.h"

namespace drwlib {

namespace {

// The resolution given to the filter with a load: the common screen value.
constexpr int32_t kResolution = 96;

void releaseLayerNames(drw_document* document) {
    delete[] document->layerNames;
    document->layerNames = nullptr;
    document->layerNameCount = 0;
}

// Empties the document of its drawing (a new, empty handle is made on the next load).
void releaseDrawing(drw_document* document) {
    releaseLayerNames(document);
    if (document->vectorReady) vecFree(&document->vector);
    document->vectorReady = false;
    document->loaded = false;
}

// Whether `path` can be opened for reading as a file; the reason in words when not.
bool openable(const std::string& path, std::string& reason) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    const bool file = fstat(descriptor, &status) == 0 && !S_ISDIR(status.st_mode);
    ::close(descriptor);
    if (!file) reason = std::strerror(EISDIR);
    return file;
}

// The document's limits handed to the kernels before a load, for what they check while the
// file is read (the pixels of a picture inside the drawing). The image limit is libdrw's own
// and is checked when a render's size is known (render.cpp).
// Returns the thread's picture limit before, for the caller to put back.
uint64_t applyLimits(drw_document* document) {
    return krnSetPictureLimit(document->picturePixels);
}

// Whether the bytes begin with the format's header record: a first record of type 255, its
// length written short or escaped as the record framing allows. Its data, the format
// generation, is the filter's to judge: a header of an unknown generation is a damaged or newer
// drawing, not something else.
bool beginsWithHeaderRecord(const uint8_t* bytes, size_t size) {
    if (size < 2) return false;
    if (bytes[0] != 0xFF) return bytes[1] == 0xFF;
    return size >= 4 && bytes[3] == 0xFF;
}

// The first bytes of a file, as many as it has up to `size`; 0 when it cannot be read.
size_t readStart(const char* fileName, uint8_t* bytes, size_t size) {
    const int descriptor = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(descriptor, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(descriptor);
    return got;
}

// The most bytes beginsWithHeaderRecord looks at.
constexpr size_t kHeaderBytes = 4;

// fltLoad in vector mode of `fileName` into the document; `subject` names it in messages.
// `start` holds the input's first bytes when the caller has them (a memory load), else null:
// they are read from the file when a failed load needs them to tell a drawing that is damaged
// from input that is no drawing at all.
drw_status loadNamed(drw_document* document, const char* fileName, const std::string& subject,
                     const uint8_t* start = nullptr, size_t startSize = 0) {
    releaseDrawing(document);
    document->name = subject;
    if (const drw_status status = useFilter(document); status != DRW_OK) return status;
    std::memset(&document->vector, 0, sizeof document->vector);
    const int32_t init = vecInit(&document->vector);
    if (init != 1) return failKernel(document, init, subject + ": cannot make a drawing");
    document->vectorReady = true;

    HostResolution resolution{};
    resolution.x = kResolution;
    resolution.y = kResolution;
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = fileName;
    request.mode = FLT_MODE_VECTOR;
    request.vector = &document->vector;
    request.resolution = &resolution;
    // The picture limit is the raster kernel's, per thread: the document's applies to this
    // load only (and to its message, made before the limit is put back).
    const uint64_t threadLimit = applyLimits(document);
    const int32_t status = document->filter->load(&request);
    drw_status failed = DRW_OK;
    if (status != FLT_OK) {
        releaseDrawing(document);
        uint8_t head[kHeaderBytes];
        if (start == nullptr) {
            startSize = readStart(fileName, head, sizeof head);
            start = head;
        }
        // Only a load that failed is judged by its first record: the filter's verdict on a
        // file it loads stands.
        if (!beginsWithHeaderRecord(start, startSize))
            failed = fail(document, DRW_ERR_NOT_DRW,
                          subject + ": not a DRW drawing (" +
                              (startSize == 0 ? std::string("the input is empty")
                                              : std::string("it does not begin with the DRW "
                                                            "header record")) +
                              ")");
        else
            failed = failKernel(document, status, subject);
    }
    krnSetPictureLimit(threadLimit);
    if (failed != DRW_OK) return failed;
    document->loaded = true;
    return succeed(document);
}

// A private file holding `size` bytes of `data`, for the filter, which opens its input by
// name. Where the system has them it is an anonymous memory file (memfd_create), reached
// through its descriptor's name under /proc and gone with the descriptor: nothing is written
// to a disk and nothing can be left behind. Elsewhere it is made with mkstemp in the temporary
// folder and removed at once, reachable through /proc while it is open; where /proc is missing
// too the file keeps its name until `remove` is called.
class SpoolFile {
  public:
    ~SpoolFile() { remove(); }
    bool create(const void* data, size_t size, std::string& error) {
        descriptor_ = memfd_create("drw-input", MFD_CLOEXEC);
        if (descriptor_ >= 0) {
            if (!fill(data, size, error)) return false;
            name_ = "/proc/self/fd/" + std::to_string(descriptor_);
            if (::access(name_.c_str(), R_OK) == 0) return true;
            ::close(descriptor_); // no /proc: the memory file cannot be named
            descriptor_ = -1;
        }
        std::error_code ignored;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
        if (folder.empty()) folder = ".";
        path_ = (folder / "drw-XXXXXX").string();
        descriptor_ = mkstemp(path_.data());
        if (descriptor_ < 0) {
            error = "cannot make a temporary file: " + std::string(std::strerror(errno));
            path_.clear();
            return false;
        }
        if (!fill(data, size, error)) return false;
        const std::string byDescriptor = "/proc/self/fd/" + std::to_string(descriptor_);
        if (::access(byDescriptor.c_str(), R_OK) == 0) {
            ::unlink(path_.c_str());
            path_.clear();
            name_ = byDescriptor;
        } else {
            name_ = path_;
        }
        return true;
    }
    const std::string& name() const { return name_; }
    void remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

  private:
    bool fill(const void* data, size_t size, std::string& error) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(descriptor_, bytes + written, size - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "cannot write a temporary file: " + std::string(std::strerror(errno));
                return false;
            }
            written += static_cast<size_t>(n);
        }
        return true;
    }

    std::string path_; // the file's name while it has one
    std::string name_; // what the filter opens
    int descriptor_ = -1;
};

} // namespace

} // namespace drwlib

using namespace drwlib;

extern "C" {

DRW_API drw_status drw_load_file(drw_document* document, const char* path) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (path == nullptr || *path == '\0')
            return fail(document, DRW_ERR_ARGUMENT, "no file name given");
        std::string reason;
        if (!openable(path, reason)) {
            releaseDrawing(document);
            document->name = path;
            return fail(document, DRW_ERR_OPEN, std::string(path) + ": cannot open: " + reason);
        }
        const drw_status status = loadNamed(document, path, path);
        document->title = std::filesystem::path(path).stem().string();
        struct stat identity {};
        document->hasInput = status == DRW_OK && ::stat(path, &identity) == 0;
        document->inputDevice = identity.st_dev;
        document->inputInode = identity.st_ino;
        return status;
    });
}

DRW_API drw_status drw_load_memory(drw_document* document, const void* data, size_t size,
                                   const char* name) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        const std::string subject = name != nullptr && *name != '\0' ? name : "(memory)";
        if (data == nullptr && size > 0)
            return fail(document, DRW_ERR_ARGUMENT, subject + ": no bytes given");
        SpoolFile spool;
        std::string error;
        if (!spool.create(data, size, error)) {
            releaseDrawing(document);
            return fail(document, DRW_ERR_IO, subject + ": " + error);
        }
        document->title.clear(); // the name is for messages only
        document->hasInput = false;
        return loadNamed(document, spool.name().c_str(), subject, static_cast<const uint8_t*>(data),
                         size);
    });
}

} // extern "C"
