// SVG export of the mixed drawing: the structured writer beside the painter on cairo's SVG
// surface (the output the text-as-paths option keeps). Both write into a sink that only counts
// the bytes; the drawing is loaded once, outside the timing. Counters: bytes and seconds per
// object.
#include <benchmark/benchmark.h>
#include <cairo-svg.h>

#include <string>

#include "bench_host.h"
#include "benchmarks.h"
#include "raster_cairo.h"
#include "svg_writer.h"

namespace drwbench {

namespace {

// Part of both benchmark names registered below, under which the summary in bench_main.cpp looks
// them up.
constexpr uint32_t kSvgObjects = 100000;

// The user pointer is the uint64_t byte count of the running iteration. The data itself is
// dropped, so no disk time enters the measurement.
int countBytes(void* user, const void*, size_t size) {
    *static_cast<uint64_t*>(user) += size;
    return 0;
}

// The same count behind cairo's own callback type. Any status other than success would put the
// surface into an error state.
cairo_status_t countCairoBytes(void* user, const unsigned char*, unsigned int size) {
    *static_cast<uint64_t*>(user) += size;
    return CAIRO_STATUS_SUCCESS;
}

// The export size: the drawing's aspect within kRenderSize x kRenderSize.
void exportSize(VectorHandle* vector, int32_t& width, int32_t& height) {
    // The square goes in as the bounds, and vecAdjustSize changes both values in place.
    width = kRenderSize;
    height = kRenderSize;
    vecAdjustSize(vector, 0, &width, &height);
}

void report(benchmark::State& state, uint64_t bytes, uint32_t objects) {
    // The byte count is that of one export, not the total over all iterations.
    state.counters["bytes_per_object"] = static_cast<double>(bytes) / objects;
    // The library forms objects per second over all iterations and then inverts it. 100000 objects
    // in 0.5 s per iteration are reported as 5e-6 s.
    state.counters["s_per_object"] = benchmark::Counter(
        static_cast<double>(objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void structuredSvg(benchmark::State& state) {
    const Drawing& d = drawing(Mix::mixed, kSvgObjects);
    Vector vector;
    if (loadVector(d.path.c_str(), vector.get()) != 1) {
        state.SkipWithError("fltLoad failed");
        return;
    }
    drw::SvgOptions options;
    exportSize(vector.get(), options.width, options.height);
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Starting from zero each time leaves the size of the last export in the counter instead
        // of a running sum.
        bytes = 0;
        std::string error;
        if (drw::writeStructuredSvg(vector.get(), options, countBytes, &bytes, error) != DRW_OK) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    report(state, bytes, d.objects);
}

void cairoSvg(benchmark::State& state) {
    const Drawing& d = drawing(Mix::mixed, kSvgObjects);
    Vector vector;
    if (loadVector(d.path.c_str(), vector.get()) != 1) {
        state.SkipWithError("fltLoad failed");
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    exportSize(vector.get(), width, height);
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        cairo_surface_t* surface =
            cairo_svg_surface_create_for_stream(countCairoBytes, &bytes, width, height);
        KrnDC context = krnCreateSurfaceDC(surface, width, height);
        // View and viewport are set before each paint, so every iteration starts from the same
        // state.
        vecResetViewC(vector.get(), 0);
        vector.get()->viewport = {0, 0, width, height};
        const int32_t status = vecPaint(context, vector.get(), 1);
        krnDeleteBitmapDC(context);
        // Cairo may hold back output until the surface is finished, so the byte count is complete
        // only after this call.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        // Tested only after the context and surface are released, so a failed paint does not leak
        // them.
        if (status != 1) {
            state.SkipWithError("vecPaint failed");
            return;
        }
    }
    report(state, bytes, d.objects);
}

} // namespace

void registerSvgBenchmarks() {
    const std::string suffix = "/mixed/" + std::to_string(kSvgObjects);
    benchmark::RegisterBenchmark(("svg_structured" + suffix).c_str(), structuredSvg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("svg_cairo_surface" + suffix).c_str(), cairoSvg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace drwbench
