// Documents: making and freeing them, limits, loading from a file or from memory, and what
// the loaded drawing holds.
#include "document.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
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

int32_t countObject(VectorHandle*, ObjectHandle* object, void* userData) {
    auto* counts = static_cast<size_t*>(userData);
    if (object->kind < DRW_KIND_COUNT) ++counts[object->kind];
    return 1;
}

int32_t countLayerObjects(VectorHandle* vector, LayerHandle* layer, void* userData) {
    return vecEnumObjects(vector, layer, countObject, userData, 0);
}

struct ExtentScan {
    drw_rect rect{};
    bool any = false;
};

int32_t extentOfObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    auto* scan = static_cast<ExtentScan*>(userData);
    VecPoint a{};
    VecPoint b{};
    if (vecGetObjectBounds(vector, object, &a, &b, 1) != 1) return 1;
    const drw_rect r{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                     std::fmax(a.y, b.y)};
    if (!scan->any) {
        scan->rect = r;
        scan->any = true;
    } else {
        scan->rect.x0 = std::fmin(scan->rect.x0, r.x0);
        scan->rect.y0 = std::fmin(scan->rect.y0, r.y0);
        scan->rect.x1 = std::fmax(scan->rect.x1, r.x1);
        scan->rect.y1 = std::fmax(scan->rect.y1, r.y1);
    }
    return 1;
}

int32_t extentOfLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    return vecEnumObjects(vector, layer, extentOfObject, userData, 0);
}

} // namespace

drw_status fail(drw_document* document, drw_status status, std::string message) {
    if (document != nullptr) {
        document->error = std::move(message);
        document->exceededLimit = -1;
    }
    return status;
}

drw_status failLimit(drw_document* document, drw_limit limit, std::string message) {
    fail(document, DRW_ERR_TOO_LARGE, std::move(message));
    if (document != nullptr) document->exceededLimit = limit;
    return DRW_ERR_TOO_LARGE;
}

drw_status checkImageSize(drw_document* document, int64_t width, int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0) return fail(document, DRW_ERR_ARGUMENT, "no image of " + size);
    const std::string subject = document->name.empty() ? "" : document->name + ": ";
    if (static_cast<uint64_t>(width) > document->imageSide ||
        static_cast<uint64_t>(height) > document->imageSide)
        return failLimit(document, DRW_LIMIT_IMAGE_SIDE,
                         subject + "an image of " + size + " is over the limit of " +
                             std::to_string(document->imageSide) + " pixels a side");
    // Both sides are at most 2^32 here: the product cannot overflow.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (bytes > document->imageBytes)
        return failLimit(document, DRW_LIMIT_IMAGE_BYTES,
                         subject + "an image of " + size + " needs " + std::to_string(bytes) +
                             " bytes, over the image bytes limit of " +
                             std::to_string(document->imageBytes));
    return DRW_OK;
}

namespace {

// The drawing's size on paper at the default density, when it has area and fits the default
// box; false otherwise.
bool paperSize(drw_document* document, int32_t& width, int32_t& height) {
    ExtentScan scan;
    if (vecEnumLayers(&document->vector, extentOfLayer, &scan) != 1 || !scan.any) return false;
    const double spanX = scan.rect.x1 - scan.rect.x0;
    const double spanY = scan.rect.y1 - scan.rect.y0;
    if (!(spanX > 0 && spanY > 0)) return false;
    constexpr double kMillimetresPerUnit = 0.1;
    constexpr double kPixelsPerUnit = kMillimetresPerUnit / 25.4 * DRW_DEFAULT_DPI;
    const double w = std::ceil(spanX * kPixelsPerUnit - 1e-6);
    const double h = std::ceil(spanY * kPixelsPerUnit - 1e-6);
    if (!(w <= DRW_DEFAULT_BOX && h <= DRW_DEFAULT_BOX)) return false;
    width = std::max(1, static_cast<int32_t>(w));
    height = std::max(1, static_cast<int32_t>(h));
    return true;
}

} // namespace

drw_status imageSizeFor(drw_document* document, int32_t width, int32_t height, bool exact,
                        int32_t& outWidth, int32_t& outHeight) {
    const bool none = width <= 0 && height <= 0;
    if (none) exact = false; // the default size, whatever the mode
    if (none && paperSize(document, outWidth, outHeight)) return DRW_OK;
    int32_t askWidth = width;
    int32_t askHeight = height;
    if (none || exact) {
        int32_t defaultWidth = DRW_DEFAULT_BOX;
        int32_t defaultHeight = DRW_DEFAULT_BOX;
        if (!none) {
            if (const drw_status status =
                    imageSizeFor(document, 0, 0, false, defaultWidth, defaultHeight);
                status != DRW_OK)
                return status;
        }
        if (askWidth <= 0) askWidth = defaultWidth;
        if (askHeight <= 0) askHeight = defaultHeight;
    } else {
        // A side not given does not bound the image.
        if (askWidth <= 0) askWidth = DRW_MAX_IMAGE_SIDE;
        if (askHeight <= 0) askHeight = DRW_MAX_IMAGE_SIDE;
    }
    int32_t w = 0;
    int32_t h = 0;
    uint32_t bytes = 0;
    const int32_t status = drwImageSize(&document->vector, askWidth, askHeight,
                                        exact ? DRW_IMAGE_SIZE_EXACT : 0, &w, &h, &bytes);
    if (status != 1)
        return failKernel(document, status,
                          document->name + ": no image of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels");
    outWidth = w;
    outHeight = h;
    return DRW_OK;
}

drw_status fromKernel(int32_t status) {
    switch (status) {
    case 1:
        return DRW_OK;
    case FLT_ERR_MEMORY:
        return DRW_ERR_MEMORY;
    case FLT_ERR_READ:
        return DRW_ERR_TRUNCATED;
    case FLT_ERR_CONTENT:
        return DRW_ERR_CONTENT;
    case FLT_ERR_DEPTH:
        return DRW_ERR_DEPTH;
    case KRN_ERR_TOO_LARGE:
    case KRN_ERR_PICTURE_TOO_LARGE:
        return DRW_ERR_TOO_LARGE;
    default: // FLT_ERR_NO_VECTOR among them: the library always gives the filter a drawing
        return DRW_ERR_INTERNAL;
    }
}

std::string kernelText(int32_t status) {
    const char* words = "error";
    switch (status) {
    case FLT_ERR_MEMORY:
        words = "out of memory";
        break;
    case FLT_ERR_READ:
        words = "file cut short or unreadable";
        break;
    case FLT_ERR_CONTENT:
        words = "invalid or unsupported content";
        break;
    case FLT_ERR_NO_VECTOR:
        words = "no drawing handle";
        break;
    case FLT_ERR_DEPTH:
        words = "unsupported bitmap depth";
        break;
    case KRN_ERR_TOO_LARGE: {
        std::string text = "image too large: the raster kernel allocates at most ";
        text += std::to_string(krnBitmapByteLimit());
        text += " bytes for a bitmap (";
        text += std::to_string(status);
        text += ')';
        return text;
    }
    case KRN_ERR_PICTURE_TOO_LARGE: {
        std::string text = "a picture in the drawing has more than the limit of ";
        text += std::to_string(krnPictureLimit());
        text += " pixels (";
        text += std::to_string(status);
        text += ')';
        return text;
    }
    default:
        break;
    }
    std::string text = words;
    text += " (";
    text += std::to_string(status);
    text += ')';
    return text;
}

drw_status failKernel(drw_document* document, int32_t status, const std::string& subject) {
    if (status == KRN_ERR_PICTURE_TOO_LARGE)
        return failLimit(document, DRW_LIMIT_PICTURE_PIXELS, subject + ": " + kernelText(status));
    return fail(document, fromKernel(status), subject + ": " + kernelText(status));
}

drw_status useFilter(drw_document* document) {
    if (document->filter != nullptr) return DRW_OK;
    std::string error;
    document->filter = document->filterPath.empty() ? installedFilter(error)
                                                    : filterAt(document->filterPath, error);
    if (document->filter == nullptr) return fail(document, DRW_ERR_FILTER, error);
    return DRW_OK;
}

drw_status requireDrawing(drw_document* document) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    if (!document->loaded) return fail(document, DRW_ERR_NO_DRAWING, "no drawing loaded");
    return DRW_OK;
}

std::string utf8(const char16_t* text, size_t limit) {
    return geo::utf8FromUtf16(text, limit);
}

} // namespace drwlib

drw_document::~drw_document() {
    delete[] layerNames;
    if (vectorReady) vecFree(&vector);
}

using namespace drwlib;

extern "C" {

DRW_API const char* drw_version(void) {
    return DRW_VERSION_STRING;
}

DRW_API uint32_t drw_version_number(void) {
    return DRW_VERSION_NUMBER;
}

DRW_API const char* drw_status_string(drw_status status) {
    switch (status) {
    case DRW_OK:
        return "success";
    case DRW_ERR_MEMORY:
        return "out of memory";
    case DRW_ERR_TRUNCATED:
        return "a record was cut short or the file ended early";
    case DRW_ERR_CONTENT:
        return "invalid or unsupported content";
    case DRW_ERR_DEPTH:
        return "a picture whose depth is not 24 bits";
    case DRW_ERR_OPEN:
        return "the input cannot be opened";
    case DRW_ERR_IO:
        return "reading the input or writing the output failed";
    case DRW_ERR_ARGUMENT:
        return "an argument out of range, or a call out of order";
    case DRW_ERR_TOO_LARGE:
        return "an image or picture over a limit";
    case DRW_ERR_CANCELLED:
        return "cancelled";
    case DRW_ERR_PAINT:
        return "painting failed";
    case DRW_ERR_FORMAT:
        return "an output format the library does not write";
    case DRW_ERR_FILTER:
        return "the DRW filter library cannot be loaded";
    case DRW_ERR_NO_DRAWING:
        return "nothing loaded yet";
    case DRW_ERR_INTERNAL:
        return "internal error";
    case DRW_ERR_NOT_DRW:
        return "not a DRW drawing";
    }
    return "unknown status";
}

DRW_API drw_document* drw_new(void) {
    return new (std::nothrow) drw_document;
}

DRW_API void drw_free(drw_document* document) {
    delete document;
}

DRW_API const char* drw_error_message(const drw_document* document) {
    return document != nullptr ? document->error.c_str() : "no document";
}

DRW_API drw_status drw_set_limit(drw_document* document, drw_limit limit, uint64_t value) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    const int which = rawValue(limit);
    return guarded(document, [&] {
        switch (which) {
        case DRW_LIMIT_PICTURE_PIXELS:
            document->picturePixels = value;
            return succeed(document);
        case DRW_LIMIT_IMAGE_BYTES:
            document->imageBytes = value;
            return succeed(document);
        case DRW_LIMIT_IMAGE_SIDE:
            if (value < 1 || value > DRW_MAX_IMAGE_SIDE)
                return fail(document, DRW_ERR_ARGUMENT,
                            "the largest side of an image is from 1 to " +
                                std::to_string(DRW_MAX_IMAGE_SIDE) + " pixels, not " +
                                std::to_string(value));
            document->imageSide = value;
            return succeed(document);
        }
        return fail(document, DRW_ERR_ARGUMENT, "no limit numbered " + std::to_string(which));
    });
}

DRW_API uint64_t drw_get_limit(const drw_document* document, drw_limit limit) {
    if (document == nullptr) return 0;
    switch (rawValue(limit)) {
    case DRW_LIMIT_PICTURE_PIXELS:
        return document->picturePixels;
    case DRW_LIMIT_IMAGE_BYTES:
        return document->imageBytes;
    case DRW_LIMIT_IMAGE_SIDE:
        return document->imageSide;
    }
    return 0;
}

DRW_API int drw_exceeded_limit(const drw_document* document) {
    return document != nullptr ? document->exceededLimit : -1;
}

DRW_API drw_status drw_check_image_size(drw_document* document, int64_t width, int64_t height) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (const drw_status status = checkImageSize(document, width, height); status != DRW_OK)
            return status;
        return succeed(document);
    });
}

DRW_API drw_status drw_set_filter_path(drw_document* document, const char* path) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (path == nullptr || *path == '\0')
            return fail(document, DRW_ERR_ARGUMENT, "the filter path is empty");
        document->filterPath = path;
        document->filter = nullptr;
        return succeed(document);
    });
}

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

DRW_API size_t drw_layer_count(const drw_document* document) {
    if (document == nullptr || !document->loaded) return 0;
    auto* vector = const_cast<VectorHandle*>(&document->vector);
    const int32_t count = vecGetLayerCount(vector);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

DRW_API drw_status drw_get_layer(const drw_document* constDocument, size_t index,
                                 drw_layer_info* info) {
    auto* document = const_cast<drw_document*>(constDocument);
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        const size_t count = drw_layer_count(document);
        if (info == nullptr || index >= count)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no layer " + std::to_string(index) + " (the drawing has " +
                            std::to_string(count) + ")");
        if (document->layerNames == nullptr) {
            document->layerNames = new std::string[count];
            document->layerNameCount = count;
        }
        LayerHandle layer{};
        int32_t status = vecGetLayerByIndex(&document->vector, static_cast<int32_t>(index), &layer);
        if (status != 1)
            return failKernel(document, status,
                              document->name + ": layer " + std::to_string(index));
        LayerDescription description;
        std::memset(&description, 0, sizeof description);
        description.size = sizeof description;
        status = vecGetLayer(&document->vector, &layer, &description);
        if (status != 1)
            return failKernel(document, status,
                              document->name + ": layer " + std::to_string(index));
        std::string name = utf8(description.name, 64);
        vecFreeLayer(&description);
        size_t objects = 0;
        struct Count {
            static int32_t one(VectorHandle*, ObjectHandle*, void* n) {
                ++*static_cast<size_t*>(n);
                return 1;
            }
        };
        status = vecEnumObjects(&document->vector, &layer, Count::one, &objects, 0);
        if (status != 1)
            return failKernel(document, status,
                              document->name + ": layer " + std::to_string(index));
        if (index < document->layerNameCount) document->layerNames[index] = std::move(name);
        info->name = index < document->layerNameCount ? document->layerNames[index].c_str() : "";
        // The painter paints every layer: none is hidden.
        info->visible = 1;
        info->object_count = objects;
        return succeed(document);
    });
}

DRW_API drw_status drw_count_objects(const drw_document* constDocument, size_t layer,
                                     size_t counts[DRW_KIND_COUNT]) {
    auto* document = const_cast<drw_document*>(constDocument);
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (counts == nullptr) return fail(document, DRW_ERR_ARGUMENT, "no array for the counts");
        std::memset(counts, 0, sizeof(size_t) * DRW_KIND_COUNT);
        int32_t status = 1;
        if (layer == DRW_ALL_LAYERS) {
            status = vecEnumLayers(&document->vector, countLayerObjects, counts);
        } else {
            const size_t count = drw_layer_count(document);
            if (layer >= count)
                return fail(document, DRW_ERR_ARGUMENT,
                            "no layer " + std::to_string(layer) + " (the drawing has " +
                                std::to_string(count) + ")");
            LayerHandle handle{};
            status = vecGetLayerByIndex(&document->vector, static_cast<int32_t>(layer), &handle);
            if (status == 1) status = countLayerObjects(&document->vector, &handle, counts);
        }
        if (status != 1) return failKernel(document, status, document->name + ": counting objects");
        return succeed(document);
    });
}

DRW_API const char* drw_kind_name(uint32_t kind) {
    switch (kind) {
    case VEC_POINT:
        return "point";
    case VEC_LINE:
        return "line";
    case VEC_RECTANGLE:
        return "rectangle";
    case VEC_POLYLINE:
        return "polyline";
    case VEC_CURVE:
        return "curve";
    case VEC_POLYGON:
        return "polygon";
    case VEC_ELLIPSE:
        return "ellipse";
    case VEC_CIRCLE:
        return "circle";
    case VEC_ARC:
        return "arc";
    case VEC_PIE:
        return "pie";
    case VEC_CHORD:
        return "chord";
    case VEC_POLYDRAW:
        return "polydraw path";
    case VEC_TEXT:
        return "text";
    case VEC_RASTER:
        return "raster";
    case VEC_QUADCURVE:
        return "quadratic curve";
    case VEC_SPLINE:
        return "spline";
    default:
        return nullptr;
    }
}

DRW_API drw_status drw_get_extents(const drw_document* constDocument, drw_rect* extents) {
    auto* document = const_cast<drw_document*>(constDocument);
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (extents == nullptr) return fail(document, DRW_ERR_ARGUMENT, "no rectangle to fill");
        ExtentScan scan;
        const int32_t status = vecEnumLayers(&document->vector, extentOfLayer, &scan);
        if (status != 1) return failKernel(document, status, document->name + ": extents");
        *extents = scan.rect;
        return succeed(document);
    });
}

DRW_API drw_status drw_image_size(const drw_document* constDocument, int32_t width, int32_t height,
                                  drw_size_mode mode, int32_t* outWidth, int32_t* outHeight) {
    auto* document = const_cast<drw_document*>(constDocument);
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (outWidth == nullptr || outHeight == nullptr)
            return fail(document, DRW_ERR_ARGUMENT, "nowhere to put the size");
        const int how = rawValue(mode);
        if (how != DRW_SIZE_FIT && how != DRW_SIZE_EXACT)
            return fail(document, DRW_ERR_ARGUMENT, "no size mode numbered " + std::to_string(how));
        int32_t w = 0;
        int32_t h = 0;
        if (const drw_status status =
                imageSizeFor(document, width, height, how == DRW_SIZE_EXACT, w, h);
            status != DRW_OK)
            return status;
        *outWidth = w;
        *outHeight = h;
        return succeed(document);
    });
}

} // extern "C"
