// Rendering: the drawing painted by the vector kernel through a raster-kernel drawing context,
// with the view fitted to the image exactly as the filter's raster output fits it, so that an
// image rendered here is pixel for pixel what a raster load of the same size delivers.
#include "render.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "image_memory.h"
#include "raster_cairo.h"
#include "raster_limits.h"
#include "vector_progress.h"

namespace drwlib {

namespace {

// Cairo's image surfaces end at DRW_MAX_IMAGE_SIDE, the most DRW_LIMIT_IMAGE_SIDE can be.
static_assert(DRW_MAX_IMAGE_SIDE <= 32767);
constexpr uint32_t kWhite = 0xFFFFFF;

// A drawing holding copies of the chosen layers, for a render that paints only those. Two
// points without a pen at the corners of the whole drawing's extents keep the view where it
// is for the whole drawing, so that layers painted apart line up.
class LayerSubset {
  public:
    LayerSubset() = default;
    LayerSubset(const LayerSubset&) = delete;
    LayerSubset& operator=(const LayerSubset&) = delete;
    ~LayerSubset() {
        if (ready_) vecFree(&vector_);
    }

    // DRW_OK, or the failure set on the document.
    drw_status build(drw_document* document, const char* const* names) {
        std::memset(&vector_, 0, sizeof vector_);
        int32_t status = vecInit(&vector_);
        if (status != 1) return failKernel(document, status, document->name + ": layer choice");
        ready_ = true;
        VectorHandle* source = &document->vector;
        const int32_t count = vecGetLayerCount(source);
        std::vector<bool> chosen(static_cast<size_t>(count > 0 ? count : 0), false);
        for (const char* const* name = names; *name != nullptr; ++name) {
            bool found = false;
            for (int32_t i = 0; i < count; ++i) {
                LayerHandle layer{};
                LayerDescription description;
                if (!describe(source, i, layer, description)) continue;
                if (utf8(description.name, 64) == *name) {
                    chosen[static_cast<size_t>(i)] = true;
                    found = true;
                }
                vecFreeLayer(&description);
            }
            if (!found)
                return fail(document, DRW_ERR_ARGUMENT,
                            document->name + ": no layer named \"" + *name + "\"");
        }
        for (int32_t i = 0; i < count; ++i) {
            if (!chosen[static_cast<size_t>(i)]) continue;
            status = copyLayer(source, i);
            if (status != 1) return failKernel(document, status, document->name + ": layer choice");
        }
        status = addCorners(document);
        if (status != 1) return failKernel(document, status, document->name + ": layer choice");
        vector_.drawingWord = source->drawingWord;
        return DRW_OK;
    }

    VectorHandle* get() { return &vector_; }

  private:
    static bool describe(VectorHandle* vector, int32_t index, LayerHandle& layer,
                         LayerDescription& description) {
        std::memset(&description, 0, sizeof description);
        description.size = sizeof description;
        return vecGetLayerByIndex(vector, index, &layer) == 1 &&
               vecGetLayer(vector, &layer, &description) == 1;
    }

    struct Copy {
        VectorHandle* target;
        LayerHandle layer;
        int32_t status;
    };

    static int32_t copyObject(VectorHandle* source, ObjectHandle* object, void* userData) {
        auto* copy = static_cast<Copy*>(userData);
        const uint32_t size = vecDescriptionSize(object->kind);
        if (size == 0) return 1;
        VecAnyObject d;
        std::memset(&d, 0, sizeof d);
        d.header.size = size;
        d.header.objectKind = object->kind;
        int32_t status = vecGetObject(source, object, object->kind, &d.header);
        if (status != 1) {
            copy->status = status;
            return status;
        }
        ObjectHandle added{};
        status = vecAddObject(copy->target, &copy->layer, object->kind, &d.header, &added);
        vecFreeObject(object->kind, &d.header);
        if (status != 1) copy->status = status;
        return status;
    }

    int32_t copyLayer(VectorHandle* source, int32_t index) {
        LayerHandle layer{};
        LayerDescription description;
        if (!describe(source, index, layer, description)) return -9;
        Copy copy{&vector_, {}, 1};
        int32_t status = vecAddLayer(&vector_, &description, &copy.layer, VEC_LAYER_LAST);
        vecFreeLayer(&description);
        if (status != 1) return status;
        status = vecEnumObjects(source, &layer, copyObject, &copy, 0);
        return copy.status != 1 ? copy.status : status;
    }

    int32_t addCorners(drw_document* document) {
        drw_rect extents{};
        if (drw_get_extents(document, &extents) != DRW_OK) return 1;
        if (!std::isfinite(extents.x0) || !std::isfinite(extents.x1) ||
            !std::isfinite(extents.y0) || !std::isfinite(extents.y1))
            return 1;
        LayerDescription description;
        std::memset(&description, 0, sizeof description);
        description.size = sizeof description;
        description.primaryAttribute = 1;
        LayerHandle layer{};
        int32_t status = vecAddLayer(&vector_, &description, &layer, VEC_LAYER_LAST);
        for (const VecPoint& corner :
             {VecPoint{extents.x0, extents.y0, 0, 0}, VecPoint{extents.x1, extents.y1, 0, 0}}) {
            if (status != 1) break;
            VecPointObject point;
            std::memset(&point, 0, sizeof point);
            point.header.size = sizeof point;
            point.header.objectKind = VEC_POINT;
            status = vecInitObject(&point.header);
            if (status != 1) break;
            point.position = corner;
            point.pen.size = sizeof point.pen;
            point.pen.style = VEC_PEN_NULL;
            ObjectHandle added{};
            status = vecAddObject(&vector_, &layer, VEC_POINT, &point.header, &added);
        }
        return status;
    }

    VectorHandle vector_{};
    bool ready_ = false;
};

// The render's progress callback, which the document holds while it paints, called by the
// vector kernel between objects.
int32_t reportProgress(void* userData, uint64_t done, uint64_t total) {
    const auto& document = *static_cast<const drw_document*>(userData);
    return document.progress(document.progressData, static_cast<size_t>(done),
                             static_cast<size_t>(total)) != 0
               ? 1
               : 0;
}

// ---- Painting in bands ----
//
// A large image is painted in horizontal bands, one thread each. Every band paints the whole
// view into a copy of its rows and of kBandMargin rows each side of them, then copies its own
// rows back into the image. The copy is addressed as the image's own rows (a surface that
// begins where the image's first row would be, clipped to the rows the copy holds), so that
// the painter and cairo see the coordinates of one painting of the whole image: sources that
// cairo samples through a transformation (turned text) pick the same samples. What cairo does
// differently next to where a surface or a clip ends (the coverage of the row an edge is cut
// at, a turned mask cut in two) stays in the margins.
//
// Cairo also leaves out a dash that starts above the rows it paints and ends below them: it
// tests the dash against their bounds with a test that misses a segment passing through a
// box from side to side when its own extent on the other axis lies within the box's. Bands
// and their margins are therefore taller than the longest dash of the drawing's widest dashed
// pen (tallDashRows).
//
// The copies cost a second image's memory while the bands paint.

// Images of fewer pixels, and bands of fewer rows, are not worth a thread.
constexpr int64_t kMinBandedPixels = 512 * 512;
constexpr int32_t kMinBandRows = 128;
constexpr int32_t kMaxBands = 64;
constexpr int32_t kBandMargin = 64;
constexpr uint64_t kMinBandedObjects = 1000;

struct Band {
    int32_t top = 0;
    int32_t rows = 0;
    int32_t paintedTop = 0; // the rows painted: the band's with a margin each side
    int32_t paintedBottom = 0;
    ImageBlock rowsPainted; // rows paintedTop to paintedBottom of the image
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> finished{false};
    int32_t status = 1;
};

struct Bands {
    std::vector<Band> bands;
    std::atomic<bool> cancel{false};
    drw_document* document = nullptr;

    explicit Bands(size_t count) : bands(count) {}

    // Objects done by all bands together, counted as whole paintings of the drawing.
    uint64_t done() const {
        uint64_t sum = 0;
        for (const Band& band : bands)
            sum += band.done.load(std::memory_order_relaxed);
        return sum / bands.size();
    }
    uint64_t total() const {
        for (const Band& band : bands)
            if (const uint64_t t = band.total.load(std::memory_order_relaxed); t != 0) return t;
        return 0;
    }
    // The caller's progress callback, on the caller's thread only; false to stop. The first
    // report is of none done, as on one thread, whatever the other bands did meanwhile.
    bool report() {
        if (document->progress == nullptr) return !cancel.load();
        const uint64_t now = reported ? done() : 0;
        reported = true;
        if (document->progress(document->progressData, static_cast<size_t>(now),
                               static_cast<size_t>(total())) != 0)
            cancel.store(true);
        return !cancel.load();
    }
    bool reported = false; // the calling thread's only
};

struct BandHook {
    Bands* all;
    Band* band;
    bool caller; // the band the calling thread paints, which reports progress
};

int32_t bandProgress(void* userData, uint64_t done, uint64_t total) {
    const auto& hook = *static_cast<const BandHook*>(userData);
    hook.band->total.store(total, std::memory_order_relaxed);
    hook.band->done.store(done, std::memory_order_relaxed);
    if (hook.caller) return hook.all->report() ? 0 : 1;
    return hook.all->cancel.load(std::memory_order_relaxed) ? 1 : 0;
}

void paintBand(Bands& all, Band& band, bool caller, cairo_surface_t* image, VectorHandle* vector,
               uint64_t pictureLimit) {
    krnSetPictureLimit(pictureLimit); // the limits are the calling thread's
    const int32_t width = cairo_image_surface_get_width(image);
    const int32_t height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The band's own copy of its rows and margins, addressed as the image's rows.
    uint8_t* origin = band.rowsPainted.data() - static_cast<ptrdiff_t>(band.paintedTop) * stride;
    cairo_surface_t* rows = cairo_image_surface_create_for_data(
        origin, cairo_image_surface_get_format(image), width, band.paintedBottom, stride);
    KrnDC context = krnCreateSurfaceDC(rows, width, height);
    cairo_surface_destroy(rows); // the context holds it
    cairo_t* cairo = context != nullptr ? krnDCCairo(context) : nullptr;
    if (cairo == nullptr) {
        if (context != nullptr) krnDeleteBitmapDC(context);
        band.status = -1;
    } else {
        cairo_rectangle(cairo, 0, band.paintedTop, width, band.paintedBottom - band.paintedTop);
        cairo_clip(cairo);
        BandHook hook{&all, &band, caller};
        vecSetPaintProgress(bandProgress, &hook);
        band.status = vecPaint(context, vector, 1);
        vecSetPaintProgress(nullptr, nullptr);
        krnDeleteBitmapDC(context);
        uint8_t* data = cairo_image_surface_get_data(image);
        std::memcpy(data + static_cast<size_t>(band.top) * stride,
                    band.rowsPainted.data() +
                        static_cast<size_t>(band.top - band.paintedTop) * stride,
                    static_cast<size_t>(band.rows) * stride);
    }
    band.finished.store(true);
}

int32_t paintBands(drw_document* document, cairo_surface_t* image, VectorHandle* vector,
                   int32_t count) {
    const int32_t height = cairo_image_surface_get_height(image);
    Bands all(static_cast<size_t>(count));
    all.document = document;
    for (int32_t i = 0; i < count; ++i) {
        Band& band = all.bands[static_cast<size_t>(i)];
        band.top = static_cast<int32_t>(static_cast<int64_t>(height) * i / count);
        band.rows = static_cast<int32_t>(static_cast<int64_t>(height) * (i + 1) / count) - band.top;
    }
    cairo_surface_flush(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(image));
    for (Band& band : all.bands) {
        band.paintedTop = std::max(band.top - kBandMargin, 0);
        band.paintedBottom = std::min(band.top + band.rows + kBandMargin, height);
        const size_t bytes = static_cast<size_t>(band.paintedBottom - band.paintedTop) * stride;
        if (!band.rowsPainted.allocate(bytes)) return -1;
        std::memcpy(band.rowsPainted.data(), data + band.paintedTop * stride, bytes);
    }
    const uint64_t pictureLimit = krnPictureLimit();
    std::vector<std::thread> threads;
    std::vector<Band*> unthreaded;
    for (int32_t i = 1; i < count; ++i) {
        Band& band = all.bands[static_cast<size_t>(i)];
        try {
            threads.emplace_back(paintBand, std::ref(all), std::ref(band), false, image, vector,
                                 pictureLimit);
        } catch (...) {
            unthreaded.push_back(&band); // no thread for it: the calling thread paints it
        }
    }
    paintBand(all, all.bands[0], true, image, vector, pictureLimit);
    for (Band* band : unthreaded)
        paintBand(all, *band, true, image, vector, pictureLimit);
    // The progress callback goes on while the other bands finish.
    for (const Band& band : all.bands)
        while (!band.finished.load()) {
            all.report();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    for (std::thread& thread : threads)
        thread.join();
    if (!all.cancel.load()) all.report(); // every band done: the total
    cairo_surface_mark_dirty(image);
    if (all.cancel.load()) return VEC_ERR_CANCELLED;
    for (const Band& band : all.bands)
        if (band.status != 1) return band.status;
    return 1;
}

// The pen that strokes an object, or null.
const VecPen* penOf(const VecAnyObject& d, uint32_t kind) {
    switch (kind) {
    case VEC_LINE:
        return &d.line.pen;
    case VEC_RECTANGLE:
        return &d.rectangle.pen;
    case VEC_POLYLINE:
        return &d.polyline.pen;
    case VEC_CURVE:
        return &d.curve.pen;
    case VEC_POLYGON:
        return &d.polygon.pen;
    case VEC_ELLIPSE:
        return &d.ellipse.pen;
    case VEC_CIRCLE:
        return &d.circle.pen;
    case VEC_ARC:
        return &d.arc.pen;
    case VEC_PIE:
    case VEC_CHORD:
        return &d.filledArc.pen;
    case VEC_POLYDRAW:
        return &d.polyDraw.pen;
    case VEC_QUADCURVE:
    case VEC_SPLINE:
        return &d.curveEx.pen;
    default:
        return nullptr; // points, texts and pictures are not stroked with dashes
    }
}

// What the bands depend on: the objects and the widest dashed pen, in drawing units.
struct PenScan {
    uint64_t objects = 0;
    double widestDashed = 0;
};

int32_t widenByObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    auto& scan = *static_cast<PenScan*>(userData);
    ++scan.objects;
    const uint32_t size = vecDescriptionSize(object->kind);
    if (size == 0) return 1;
    VecAnyObject d;
    std::memset(&d, 0, sizeof d);
    d.header.size = size;
    d.header.objectKind = object->kind;
    if (vecGetObject(vector, object, object->kind, &d.header) != 1) return 1;
    if (const VecPen* pen = penOf(d, object->kind);
        pen != nullptr && pen->style >= VEC_PEN_DASH && pen->style <= VEC_PEN_DASHDOTDOT) {
        scan.widestDashed = std::fmax(scan.widestDashed, static_cast<double>(pen->width));
    }
    vecFreeObject(object->kind, &d.header);
    return 1;
}

int32_t widenByLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, widenByObject, userData, 0);
    return 1;
}

// Rows a band must span with its margins so that no dash of the drawing's pens reaches from
// above it to below it. The painter makes a dash at most six pen widths long (18 pixels for
// pens up to 3 pixels wide) and its pens at least a pixel wide; the view's scale is at most
// the image's side over the drawing's extent on it.
int32_t tallDashRows(drw_document* document, const PenScan& scan,
                     const drw_render_options& options) {
    const double widest = scan.widestDashed;
    if (widest <= 0) return 0;
    drw_rect extents{};
    double scale = 1;
    if (drw_get_extents(document, &extents) == DRW_OK) {
        const double spanX = extents.x1 - extents.x0;
        const double spanY = extents.y1 - extents.y0;
        scale = std::fmin(spanX > 0 ? options.width / spanX : INFINITY,
                          spanY > 0 ? options.height / spanY : INFINITY);
        if (!std::isfinite(scale)) scale = 1;
    }
    const double pen = std::fmax(widest * scale, 1.0);
    const double rows = std::fmax(18.0, 6.0 * pen) + 2.0 * pen + 4.0;
    return rows < options.height ? static_cast<int32_t>(rows) : options.height;
}

// The number of bands for an image of the options' size on `threads` threads (0: one for
// each processor, for a drawing of enough objects).
int32_t bandCount(drw_document* document, VectorHandle* vector, const drw_render_options& options,
                  int32_t threads) {
    if (static_cast<int64_t>(options.width) * options.height < kMinBandedPixels) return 1;
    const bool chosen = threads > 0;
    if (!chosen) threads = processorCount();
    int32_t bands = std::clamp(std::min(threads, options.height / kMinBandRows), 1, kMaxBands);
    if (bands == 1) return 1;
    PenScan scan;
    (void)vecEnumLayers(vector, widenByLayer, &scan);
    // By default a drawing of few objects is painted on one thread: there the copies of the
    // bands' rows cost more than the painting they share out.
    if (!chosen && scan.objects < kMinBandedObjects) return 1;
    const int32_t tall = tallDashRows(document, scan, options) - 2 * kBandMargin;
    if (tall > kMinBandRows) bands = std::clamp(options.height / tall, 1, bands);
    return bands;
}

// The one call that paints: the place where painting is watched (the document holds the
// render's progress callback meanwhile; the vector kernel's hook, the thread's, is set for
// this call only) and where the limits that apply while painting are handed to the kernel.
// Into an image (`image`, the context's surface) of enough pixels it paints in bands.
int32_t paint(drw_document* document, KrnDC context, VectorHandle* vector, cairo_surface_t* image,
              int32_t bands) {
    if (image != nullptr && bands > 1) return paintBands(document, image, vector, bands);
    if (document->progress == nullptr) return vecPaint(context, vector, 1);
    vecSetPaintProgress(reportProgress, document);
    const int32_t status = vecPaint(context, vector, 1);
    vecSetPaintProgress(nullptr, nullptr);
    return status;
}

const cairo_user_data_key_t kImageMemory{};

struct ImageMemory {
    uint8_t* data;
    size_t bytes;
};

void releaseImage(void* block) {
    auto* memory = static_cast<ImageMemory*>(block);
    releaseImageMemory(memory->data, memory->bytes);
    delete memory;
}

// An image surface over image memory (image_memory.h), which it gives back when destroyed;
// where that cannot be had, one of cairo's own.
cairo_surface_t* newImageSurface(cairo_format_t format, int32_t width, int32_t height) {
    const int stride = cairo_format_stride_for_width(format, width);
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // A small image costs few page faults however it is held.
    auto* memory = stride > 0 && height > 0 && bytes >= kImageMemoryFrom
                       ? new (std::nothrow) ImageMemory{nullptr, bytes}
                       : nullptr;
    if (memory != nullptr) memory->data = allocateImageMemory(bytes);
    if (memory == nullptr || memory->data == nullptr) {
        delete memory;
        return cairo_image_surface_create(format, width, height);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(memory->data, format, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kImageMemory, memory, releaseImage) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        releaseImage(memory);
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

void fillBackground(KrnDC context, const drw_render_options& options) {
    cairo_t* cairo = krnDCCairo(context);
    if (cairo == nullptr) return;
    cairo_save(cairo);
    cairo_rectangle(cairo, 0, 0, options.width, options.height);
    cairo_set_source_rgb(cairo, ((options.background >> 16) & 0xFF) / 255.0,
                         ((options.background >> 8) & 0xFF) / 255.0,
                         (options.background & 0xFF) / 255.0);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

} // namespace

int32_t processorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

drw_status paintInto(drw_document* document, KrnDC context, const drw_render_options& options,
                     cairo_surface_t* image, int32_t threads) {
    LayerSubset subset;
    VectorHandle* vector = &document->vector;
    if (options.layers != nullptr) {
        if (const drw_status status = subset.build(document, options.layers); status != DRW_OK)
            return status;
        vector = subset.get();
    }
    // As the raster output does: the view fitted to the whole image, no pan.
    int32_t status = vecResetViewC(vector, 0);
    SetRect(&vector->viewport, 0, 0, options.width, options.height);
    const VecPan pan{0, 0};
    if (status == 1) status = vecSetPan(vector, &pan);
    if (status != 1) return failKernel(document, status, document->name + ": cannot set the view");

    // White is the painter's own fill; any other background is filled here and painted over.
    const bool white = !options.transparent && (options.background & 0xFFFFFF) == kWhite;
    if (!options.transparent && !white) fillBackground(context, options);
    vector->paintOver = white ? 0 : 1;
    document->progress = options.progress;
    document->progressData = options.progress_data;
    status = paint(document, context, vector, image,
                   image != nullptr ? bandCount(document, vector, options, threads) : 1);
    document->progress = nullptr;
    document->progressData = nullptr;
    vector->paintOver = 0;
    if (status == VEC_ERR_CANCELLED)
        return fail(document, DRW_ERR_CANCELLED, document->name + ": painting stopped");
    if (status != 1)
        return fail(document, status == -1 ? DRW_ERR_MEMORY : DRW_ERR_PAINT,
                    document->name + ": cannot paint: " + kernelText(status));
    return DRW_OK;
}

drw_status renderSurface(drw_document* document, const drw_render_options& options,
                         cairo_surface_t** out) {
    *out = nullptr;
    if (const drw_status status = checkImageSize(document, options.width, options.height);
        status != DRW_OK)
        return status;
    if (options.threads < 0)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no painting on " + std::to_string(options.threads) + " threads");
    cairo_surface_t* surface =
        newImageSurface(options.transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                        options.width, options.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY,
                    document->name + ": no room for an image of " + std::to_string(options.width) +
                        " x " + std::to_string(options.height) + " pixels");
    }
    KrnDC context = krnCreateSurfaceDC(surface, options.width, options.height);
    if (context == nullptr) {
        cairo_surface_destroy(surface);
        return fail(document, DRW_ERR_MEMORY, document->name + ": no drawing context on the image");
    }
    const drw_status status = paintInto(document, context, options, surface, options.threads);
    krnDeleteBitmapDC(context);
    if (status != DRW_OK) {
        cairo_surface_destroy(surface);
        return status;
    }
    cairo_surface_flush(surface);
    *out = surface;
    return DRW_OK;
}

} // namespace drwlib

using namespace drwlib;

namespace {

// One row of a cairo image surface (native-endian 0xAARRGGBB words, premultiplied) in the
// caller's format.
void convertRow(const uint32_t* source, int32_t width, bool opaque, drw_pixel_format format,
                uint8_t* target) {
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = source[x];
        uint32_t a = opaque ? 255 : p >> 24;
        uint32_t r = (p >> 16) & 0xFF;
        uint32_t g = (p >> 8) & 0xFF;
        uint32_t b = p & 0xFF;
        if (format != DRW_PIXEL_RGBA_PREMULTIPLIED && a != 255) {
            if (a == 0) {
                r = g = b = 0;
            } else {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
        }
        if (format == DRW_PIXEL_RGB) {
            target[0] = static_cast<uint8_t>(r);
            target[1] = static_cast<uint8_t>(g);
            target[2] = static_cast<uint8_t>(b);
            target += 3;
        } else {
            target[0] = static_cast<uint8_t>(r);
            target[1] = static_cast<uint8_t>(g);
            target[2] = static_cast<uint8_t>(b);
            target[3] = static_cast<uint8_t>(a);
            target += 4;
        }
    }
}

} // namespace

extern "C" {

DRW_API drw_status drw_render(drw_document* document, const drw_render_options* given,
                              drw_pixel_format format, uint8_t* pixels, size_t stride) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (given == nullptr || pixels == nullptr)
            return fail(document, DRW_ERR_ARGUMENT, "no options or no pixel buffer");
        drw_render_options read;
        if (const drw_status status =
                readOptions(document, given, drw_render_options_init, read, "render");
            status != DRW_OK)
            return status;
        const drw_render_options* options = &read;
        // The caller's buffer has a size of the caller's: a default cannot be chosen for it.
        if (options->width <= 0 || options->height <= 0)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no image of " + std::to_string(options->width) + " x " +
                            std::to_string(options->height) +
                            " pixels: give the size of the pixel buffer (drw_image_size gives "
                            "the default size)");
        const int which = rawValue(format);
        if (which != DRW_PIXEL_RGBA_PREMULTIPLIED && which != DRW_PIXEL_RGBA &&
            which != DRW_PIXEL_RGB)
            return fail(document, DRW_ERR_ARGUMENT,
                        "no pixel format numbered " + std::to_string(which));
        const uint64_t bytesPerPixel = format == DRW_PIXEL_RGB ? 3 : 4;
        if (options->width > 0 && stride < static_cast<uint64_t>(options->width) * bytesPerPixel)
            return fail(document, DRW_ERR_ARGUMENT,
                        "a stride of " + std::to_string(stride) + " bytes is short of " +
                            std::to_string(options->width) + " pixels");
        cairo_surface_t* surface = nullptr;
        if (const drw_status status = renderSurface(document, *options, &surface); status != DRW_OK)
            return status;
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int sourceStride = cairo_image_surface_get_stride(surface);
        for (int32_t y = 0; y < options->height; ++y)
            convertRow(
                reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * sourceStride),
                options->width, !options->transparent, format,
                pixels + static_cast<size_t>(y) * stride);
        cairo_surface_destroy(surface);
        return succeed(document);
    });
}

DRW_API drw_status drw_render_cairo(drw_document* document, struct _cairo* cairo,
                                    const drw_render_options* given) {
    return guarded(document, [&] {
        if (const drw_status status = requireDrawing(document); status != DRW_OK) return status;
        if (given == nullptr || cairo == nullptr)
            return fail(document, DRW_ERR_ARGUMENT, "no options or no cairo context");
        drw_render_options read;
        if (const drw_status status =
                readOptions(document, given, drw_render_options_init, read, "render");
            status != DRW_OK)
            return status;
        if (const drw_status status = resolveSize(document, read); status != DRW_OK) return status;
        const drw_render_options* options = &read;
        if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS)
            return fail(document, DRW_ERR_ARGUMENT,
                        std::string("the cairo context is in error: ") +
                            cairo_status_to_string(cairo_status(cairo)));
        // The painter paints through a context of its own on the caller's target, given the
        // caller's transformation and clip.
        cairo_surface_t* target = cairo_get_group_target(cairo);
        KrnDC context = krnCreateSurfaceDC(target, options->width, options->height);
        if (context == nullptr)
            return fail(document, DRW_ERR_MEMORY, "no drawing context on the cairo surface");
        cairo_t* own = krnDCCairo(context);
        cairo_matrix_t matrix;
        cairo_get_matrix(cairo, &matrix);
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cairo);
        cairo_set_matrix(own, &matrix);
        if (clip->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < clip->num_rectangles; ++i) {
                const cairo_rectangle_t& r = clip->rectangles[i];
                cairo_rectangle(own, r.x, r.y, r.width, r.height);
            }
            cairo_clip(own);
        }
        cairo_rectangle_list_destroy(clip);
        const drw_status status = paintInto(document, context, *options);
        krnDeleteBitmapDC(context);
        cairo_surface_mark_dirty(target);
        return status == DRW_OK ? succeed(document) : status;
    });
}

} // extern "C"
