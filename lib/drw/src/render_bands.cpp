// Painting a large image in bands, one thread each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "geometry.h"
#include "image_memory.h"
#include "raster_cairo.h"
#include "raster_limits.h"
#include "render.h"
#include "render_parts.h"
#include "vector_progress.h"

namespace drwlib {

namespace {

// ---- Painting in bands ----
//
// A large image is painted in horizontal bands, one thread each. Every band paints the whole
// view into a copy of its rows and of kBandMargin rows each side of them, then copies its own
// rows back into the image. The copy is addressed as the image's own rows (a surface that
// begins where the image's first row would be, clipped to the rows the copy holds), so that
// the painter and cairo see the coordinates of one painting of the whole image. Cairo still
// rounds a turned mask's matrix to fixed point at the centre of the pixels it paints, which the
// band's clip moves, so the painter turns a text mask into a device-aligned copy under the
// whole view's clip first (paint_text.cpp) and lays that on at whole pixels. What cairo does
// differently next to where a surface or a clip ends (the coverage of the row an edge is cut at)
// stays in the margins.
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
               const VecFit& view, uint64_t pictureLimit) {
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
        vecSetPaintFit(&view); // found once for all bands
        band.status = vecPaint(context, vector, 1);
        vecSetPaintFit(nullptr);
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
    if (const VecPen* pen = geo::objectPen(object->kind, d);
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

} // namespace

int32_t paintBands(drw_document* document, cairo_surface_t* image, VectorHandle* vector,
                   const VecFit& view, int32_t count) {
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
                                 std::cref(view), pictureLimit);
        } catch (...) {
            unthreaded.push_back(&band); // no thread for it: the calling thread paints it
        }
    }
    paintBand(all, all.bands[0], true, image, vector, view, pictureLimit);
    for (Band* band : unthreaded)
        paintBand(all, *band, true, image, vector, view, pictureLimit);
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

} // namespace drwlib
