// What a loaded drawing holds: its layers, their objects counted by kind, the kinds' names,
// its extents, and the image size for a request.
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
#include "processors.h"

namespace drwlib {

namespace {

// Callback for vecEnumObjects, with `userData` an array of DRW_KIND_COUNT counters. A kind with no
// slot in the array is passed over, so the counters can add up to less than the object_count
// drw_get_layer reports. Returning 1 reports success for the object.
int32_t countObject(VectorHandle*, ObjectHandle* object, void* userData) {
    auto* counts = static_cast<size_t*>(userData);
    if (object->kind < DRW_KIND_COUNT) ++counts[object->kind];
    return 1;
}

// Hands back the status of the object walk, so it serves both as the callback of a walk over all
// layers and as a direct call for one layer in drw_count_objects.
int32_t countLayerObjects(VectorHandle* vector, LayerHandle* layer, void* userData) {
    return vecEnumObjects(vector, layer, countObject, userData, 0);
}

// The union of the object bounds met so far. `rect` means nothing until `any` is set: zeros taken
// as a starting value would stretch the union to the origin, so that a lone object from (100, 100)
// to (200, 150) would seem to begin at (0, 0).
struct ExtentScan {
    drw_rect rect{};
    bool any = false;
};

// Adds one object to the ExtentScan in `userData`. An object whose bounds cannot be had is skipped
// by returning 1, so it does not make the scan fail.
int32_t extentOfObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    auto* scan = static_cast<ExtentScan*>(userData);
    VecPoint a{};
    VecPoint b{};
    if (vecGetObjectBounds(vector, object, &a, &b, 1) != 1) return 1;
    // The two points are sorted on each axis, whichever corners they are: (50, 10) and (20, 40)
    // give x from 20 to 50 and y from 10 to 40. The unions below rely on x0 <= x1 and y0 <= y1.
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

// The drawing's size on paper at the default density, when it has area and fits the default
// box; false otherwise.
bool paperSize(drw_document* document, int32_t& width, int32_t& height) {
    ExtentScan scan;
    // A failed walk is not reported here. Like a drawing without bounds it gives false, and
    // imageSizeFor goes on with the default box.
    if (vecEnumLayers(&document->vector, extentOfLayer, &scan) != 1 || !scan.any) return false;
    const double spanX = scan.rect.x1 - scan.rect.x0;
    const double spanY = scan.rect.y1 - scan.rect.y0;
    // Written as a negated test so that a NaN span is refused along with zero and negative ones; a
    // single horizontal line has no height and ends here.
    if (!(spanX > 0 && spanY > 0)) return false;
    constexpr double kMillimetresPerUnit = 0.1;
    // One drawing unit is a tenth of a millimetre and an inch is 25.4 mm, so a density of 254
    // would give exactly one pixel per unit.
    constexpr double kPixelsPerUnit = kMillimetresPerUnit / 25.4 * DRW_DEFAULT_DPI;
    // Part of a pixel counts as a whole one, but the small allowance keeps rounding noise from
    // adding a pixel: 100.0000000001 gives 100, while 100.2 gives 101.
    const double w = std::ceil(spanX * kPixelsPerUnit - 1e-6);
    const double h = std::ceil(spanY * kPixelsPerUnit - 1e-6);
    // Compared as doubles before the casts below, so a huge or infinite size is refused and not
    // converted to an int32_t that cannot hold it.
    if (!(w <= DRW_DEFAULT_BOX && h <= DRW_DEFAULT_BOX)) return false;
    // A span of less than a millionth of a pixel rounds to 0 above; an image side is at least 1.
    width = std::max(1, static_cast<int32_t>(w));
    height = std::max(1, static_cast<int32_t>(h));
    return true;
}

} // namespace

// Settles what to ask of drwImageSize. With neither side given, the paper size is the answer, or
// else the default box is fitted. An exact request takes a missing side from the default size, and
// any other request leaves it bounded only by DRW_MAX_IMAGE_SIDE. The outputs are written only on
// success.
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
            // Asks for the default size with both sides 0, which makes `none` true in the inner
            // call, so the recursion is one level deep. If the default is 600 x 400, an exact
            // request for 800 x 0 becomes 800 x 400.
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

} // namespace drwlib

using namespace drwlib;

extern "C" {

// Sets no message on the document: a null document, one without a drawing and a count of 0 or less
// from the kernel all give 0.
DRW_API size_t drw_layer_count(const drw_document* document) {
    if (document == nullptr || !document->loaded) return 0;
    auto* vector = const_cast<VectorHandle*>(&document->vector);
    const int32_t count = vecGetLayerCount(vector);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// The name put in `info` belongs to the document. It lasts until the same layer is asked for
// again, which replaces the string, or until the next load releases the names. `info` is filled
// only after every kernel call has succeeded.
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
        // The array is made once at its full length and does not grow, so asking for one layer
        // leaves the names handed out for others where they are. A load discards it, which keeps
        // its length in step with the drawing.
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
        // Converted before vecFreeLayer gives up the description. The limit of 64 units bounds the
        // read even when no terminator is found.
        std::string name = utf8(description.name, 64);
        vecFreeLayer(&description);
        size_t objects = 0;
        struct Count {
            static int32_t one(VectorHandle*, ObjectHandle*, void* n) {
                ++*static_cast<size_t*>(n);
                return 1;
            }
        };
        // Counts each object visited, whatever its kind, including those countObject has no slot
        // for.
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

// Fills `counts` for one layer, or for the whole drawing with DRW_ALL_LAYERS. The array is cleared
// before the layer is checked, so after a failure it may hold zeros or a partial count.
DRW_API drw_status drw_count_objects(const drw_document* constDocument, size_t layer,
                                     size_t counts[DRW_KIND_COUNT]) {
    auto* document = const_cast<drw_document*>(constDocument);
    if (document == nullptr) return DRW_ERR_ARGUMENT;
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (counts == nullptr) return fail(document, DRW_ERR_ARGUMENT, "no array for the counts");
        // The callbacks only add, so the array must start at zero. Its size is spelled out because
        // `counts` is a pointer here and sizeof would give the size of that pointer.
        std::memset(counts, 0, sizeof(size_t) * DRW_KIND_COUNT);
        int32_t status = 1;
        if (layer == DRW_ALL_LAYERS) {
            status = vecEnumLayers(&document->vector, countLayerObjects, counts);
        } else {
            const size_t count = drw_layer_count(document);
            // Checked before the cast to int32_t below; a layer under the count, itself an int32_t
            // at first, fits.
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

// The strings are constants, not to be freed. An unknown number gives null, which a caller must
// test for before printing.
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

// The rectangle is in drawing units, not pixels. A drawing in which no object has bounds succeeds
// with a rectangle of zeros, and a failure leaves `extents` untouched.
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
        // Any other number is refused here, since the call below would otherwise treat it as a
        // fit.
        if (how != DRW_SIZE_FIT && how != DRW_SIZE_EXACT)
            return fail(document, DRW_ERR_ARGUMENT, "no size mode numbered " + std::to_string(how));
        // The size goes into locals first, so the caller's variables change only on success.
        int32_t w = 0;
        int32_t h = 0;
        const WalkThreads walks(0); // the drawing's extents found on every processor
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
