// Documents: making and freeing them, their errors and limits, and the filter they load with
// (the loading is in document_load.cpp, what a drawing holds in document_contents.cpp).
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
#include <iterator>
#include <vector>

#include "geometry.h"
#include "image_size.h"
#include "raster_limits.h"

namespace drwlib {

// Every failure recorded here ends up in the document: the message for drw_error_message, and
// exceededLimit back at -1 so that a limit named by an earlier failure does not linger. The status
// is handed back unchanged, so callers can write "return fail(...)". Without a document only the
// status survives.
drw_status fail(drw_document* document, drw_status status, std::string message) {
    if (document != nullptr) {
        document->error = std::move(message);
        document->exceededLimit = -1;
    }
    return status;
}

drw_status failLimit(drw_document* document, drw_limit limit, std::string message) {
    // fail() sets exceededLimit to -1, so the limit has to be stored after this call; the other
    // way round it would be lost.
    fail(document, DRW_ERR_TOO_LARGE, std::move(message));
    if (document != nullptr) document->exceededLimit = limit;
    return DRW_ERR_TOO_LARGE;
}

// The document must not be null, since its name and limits are read. The sign test comes first
// because the casts to uint64_t below would turn a negative side into a huge one. A size that
// passes leaves the document's error as it was; clearing it is the caller's part.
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
    // A size exactly at the limit passes: 1000 x 500 needs 1000 * 500 * 4 = 2000000 bytes and is
    // refused only when imageBytes is 1999999 or less.
    if (bytes > document->imageBytes)
        return failLimit(document, DRW_LIMIT_IMAGE_BYTES,
                         subject + "an image of " + size + " needs " + std::to_string(bytes) +
                             " bytes, over the image bytes limit of " +
                             std::to_string(document->imageBytes));
    return DRW_OK;
}

// Only 1 counts as success; a status not listed becomes DRW_ERR_INTERNAL. Several kernel statuses
// share one result, so the number itself is kept only in the text kernelText makes.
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

// Every text ends with the status in parentheses, so a status n without words of its own still
// reads "error (n)". The two size cases build their text and return early because they quote a
// bound.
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
        // The bound quoted is the one the kernel reports at this moment, not the document's
        // picturePixels.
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

// For failures only: status 1 would record an error text and yet return DRW_OK. A picture over the
// pixel limit names DRW_LIMIT_PICTURE_PIXELS, which drw_set_limit can change; KRN_ERR_TOO_LARGE
// also gives DRW_ERR_TOO_LARGE but leaves exceededLimit at -1, as that bound belongs to the
// kernel.
drw_status failKernel(drw_document* document, int32_t status, const std::string& subject) {
    if (status == KRN_ERR_PICTURE_TOO_LARGE)
        return failLimit(document, DRW_LIMIT_PICTURE_PIXELS, subject + ": " + kernelText(status));
    return fail(document, fromKernel(status), subject + ": " + kernelText(status));
}

// The filter is looked up on first need and kept in the document. A failed lookup leaves it null,
// so the next call tries again.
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
    // The vector is freed only once vectorReady says it was set up; a document that never got that
    // far has nothing to give back.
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

DRW_API const char* drw_status_name(drw_status status) {
    // Indexed by the status's number, from OK at 0 to NOT_DRW at 15, so the order must follow the
    // values of drw_status. A new status needs its name at its own value, or the names after it
    // shift.
    static const char* const kNames[] = {"OK",        "MEMORY",     "TRUNCATED", "CONTENT",
                                         "DEPTH",     "OPEN",       "IO",        "ARGUMENT",
                                         "TOO_LARGE", "CANCELLED",  "PAINT",     "FORMAT",
                                         "FILTER",    "NO_DRAWING", "INTERNAL",  "NOT_DRW"};
    // The caller's value as it is: a C caller may pass any int.
    const int value = rawValue(status);
    return value >= 0 && value < static_cast<int>(std::size(kNames)) ? kNames[value] : "UNKNOWN";
}

DRW_API drw_document* drw_new(void) {
    // A failed allocation of the document gives null instead of an exception crossing into C code.
    return new (std::nothrow) drw_document;
}

DRW_API void drw_free(drw_document* document) {
    delete document;
}

// The pointer leads into the document's own string: it holds until the next call that changes the
// error, or until drw_free.
DRW_API const char* drw_error_message(const drw_document* document) {
    return document != nullptr ? document->error.c_str() : "no document";
}

// Only the image side has a range; the other two limits take any value. With 0 image bytes even a
// 1 x 1 image is refused, as it needs 4. A refused value leaves the old limit in place.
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

// 0 stands for a null document or an unknown limit, but the picture and byte limits can also be
// set to 0, so it is no sure sign of an error.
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

// -1 means no document, or that the last failure recorded was not tied to one of the settable
// limits.
DRW_API int drw_exceeded_limit(const drw_document* document) {
    return document != nullptr ? document->exceededLimit : -1;
}

DRW_API drw_status drw_check_image_size(drw_document* document, int64_t width, int64_t height) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        // A failure returns at once, so that succeed() does not follow it and the message and
        // limit just recorded stay for the caller.
        if (const drw_status status = checkImageSize(document, width, height); status != DRW_OK)
            return status;
        return succeed(document);
    });
}

// DRW_OK says only that the path was stored; a library that cannot be loaded shows up later, as
// DRW_ERR_FILTER from useFilter. An empty path is refused because an empty filterPath is what
// selects the installed filter.
DRW_API drw_status drw_set_filter_path(drw_document* document, const char* path) {
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (path == nullptr || *path == '\0')
            return fail(document, DRW_ERR_ARGUMENT, "the filter path is empty");
        document->filterPath = path;
        // Without this, useFilter would return early with the filter found before and the new path
        // would go unused.
        document->filter = nullptr;
        return succeed(document);
    });
}

} // extern "C"
