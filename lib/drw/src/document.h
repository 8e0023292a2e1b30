// What a drw_document holds, and the helpers every part of the library uses on it: the
// error message of the last call, the filter's statuses in words, and the guard that keeps
// exceptions inside the library.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "drw/drw.h"
#include "filter.h"
#include "vector_kernel.h"

struct drw_document {
    drw_document() = default;
    drw_document(const drw_document&) = delete;
    drw_document& operator=(const drw_document&) = delete;
    ~drw_document();

    // The drawing; `loaded` once a load succeeded.
    VectorHandle vector{};
    bool vectorReady = false;
    bool loaded = false;
    std::string name;  // the file's name (or the name given to a memory load), for messages
    std::string title; // the exports' default title: the file's name without folder and
                       // extension; none for a memory load

    // The file the drawing was loaded from, which no export may write over.
    bool hasInput = false;
    uint64_t inputDevice = 0;
    uint64_t inputInode = 0;

    std::string filterPath; // empty: the filter installed with the library
    const drwlib::Filter* filter = nullptr;

    uint64_t picturePixels = DRW_DEFAULT_PICTURE_PIXELS;
    uint64_t imageBytes = DRW_DEFAULT_IMAGE_BYTES;
    uint64_t imageSide = DRW_MAX_IMAGE_SIDE;
    // The drw_limit the last failing call went over; -1 for none.
    int exceededLimit = -1;
    // The progress callback of the render in progress (null between renders).
    drw_progress_fn progress = nullptr;
    void* progressData = nullptr;

    std::string error;
    // Layer names handed out by drw_get_layer, one per layer, UTF-8.
    std::string* layerNames = nullptr;
    size_t layerNameCount = 0;
};

namespace drwlib {

// Sets the document's message and returns `status`.
drw_status fail(drw_document* document, drw_status status, std::string message);
// DRW_ERR_TOO_LARGE with the message, recording that the call went over `limit`.
drw_status failLimit(drw_document* document, drw_limit limit, std::string message);
inline drw_status succeed(drw_document* document) {
    document->error.clear();
    document->exceededLimit = -1;
    return DRW_OK;
}

// Checks an image of width x height pixels against the document's limits: DRW_OK, or the
// failure set on the document (DRW_ERR_ARGUMENT for a side of 0 or less).
drw_status checkImageSize(drw_document* document, int64_t width, int64_t height);

// The size of the image for a request of width x height, as drw_image_size gives it; DRW_OK
// or the failure set on the document. The document holds a drawing.
drw_status imageSizeFor(drw_document* document, int32_t width, int32_t height, bool exact,
                        int32_t& outWidth, int32_t& outHeight);

// The caller's options struct read as the library knows it: `out` holds the defaults (from
// `init`) overlaid with the caller's first `size` bytes; NULL gives the defaults. DRW_OK, or
// DRW_ERR_ARGUMENT set on the document for a size of 0 or a larger struct with nonzero bytes
// the library does not know.
template <typename Options>
drw_status readOptions(drw_document* document, const Options* given, void (*init)(Options*),
                       Options& out, const char* what) {
    init(&out);
    if (given == nullptr) return DRW_OK;
    size_t size = 0;
    std::memcpy(&size, given, sizeof size);
    if (size < sizeof size)
        return fail(document, DRW_ERR_ARGUMENT,
                    std::string("the ") + what + " options were not set up by their _init call");
    const auto* bytes = reinterpret_cast<const unsigned char*>(given);
    for (size_t i = sizeof out; i < size; ++i)
        if (bytes[i] != 0)
            return fail(document, DRW_ERR_ARGUMENT,
                        std::string("the ") + what + " options hold fields this libdrw (" +
                            DRW_VERSION_STRING + ") does not know");
    std::memcpy(&out, given, size < sizeof out ? size : sizeof out);
    out.size = sizeof out;
    return DRW_OK;
}

// A status of the filter or a kernel (1 success) as a drw_status.
drw_status fromKernel(int32_t status);
// "file cut short or unreadable (-7)" and the like; "error (N)" for other statuses.
std::string kernelText(int32_t status);
// Fails the document with a kernel status: "<subject>: <what> (N)".
drw_status failKernel(drw_document* document, int32_t status, const std::string& subject);

// The document's filter, loaded on first use; DRW_ERR_FILTER with the reason when it cannot
// be loaded.
drw_status useFilter(drw_document* document);

// A document with a drawing: DRW_OK, or DRW_ERR_NO_DRAWING / DRW_ERR_ARGUMENT set on it.
drw_status requireDrawing(drw_document* document);

// Runs `body`, turning an exception into DRW_ERR_MEMORY or DRW_ERR_INTERNAL on the document.
template <typename Body> drw_status guarded(drw_document* document, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return document != nullptr ? fail(document, DRW_ERR_MEMORY, "out of memory")
                                   : DRW_ERR_MEMORY;
    } catch (...) {
        return document != nullptr ? fail(document, DRW_ERR_INTERNAL, "unexpected failure")
                                   : DRW_ERR_INTERNAL;
    }
}

// The number a caller passed for an enumeration, read without assuming it is one of the
// enumeration's values (a C caller may pass any int).
template <typename Enum> int rawValue(const Enum& value) {
    static_assert(sizeof(Enum) == sizeof(int));
    int number;
    std::memcpy(&number, &value, sizeof number);
    return number;
}

// UTF-16 (zero-terminated, at most `limit` units) to UTF-8; unpaired surrogates become
// U+FFFD.
std::string utf8(const char16_t* text, size_t limit = SIZE_MAX);

} // namespace drwlib
