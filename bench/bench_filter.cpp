// The filter as the host uses it, loaded with dlopen:
//
// load:          fltLoad in vector mode into a fresh handle; objects/s and file MB/s
// kernel_replay: the vector kernel alone doing what that load asks of it: the same objects
//                (copied out of a loaded drawing) added to a fresh handle, each followed by the
//                placement calls the import makes for it (bounds, scale per frame, bounds,
//                move, rotation); its time over the load's is the kernel's share of the load
// save:          fltSave of a loaded drawing; objects/s and MB/s of the file written
// render:        fltLoad in raster mode at 1000 x 1000, rows taken by a host callback
// memory:        one vector load with the heap meter on: the peak heap above the start, and
//                the heap the loaded drawing keeps (the drawing's size in the vector kernel)
//
// Timed sections are measured by hand (manual time) so that freeing the previous drawing is
// not part of them.

#include <benchmark/benchmark.h>

#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_host.h"
#include "benchmarks.h"
#include "drawing_generator.h"
#include "heap_meter.h"
#include "vector_kernel.h"

namespace drwbench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Frees the handle's drawing and gives the free heap back to the system, so that every
// measured load starts as the first load of a fresh process does: whether the allocator would
// otherwise keep the previous drawing's pages for reuse depends on what happens to lie at the
// top of the heap, and first touches of new pages are a large part of a load.
void resetCold(Vector& vector) {
    vector.reset();
    malloc_trim(0);
}

// Minor page faults of the process so far: first touches of memory the process got from the
// system, which a load pays for when the memory a previous drawing used has been given back.
int64_t minorFaults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Loads the drawing into `vector` and checks that it holds every object of the file.
bool loadChecked(benchmark::State& state, const Drawing& d, Vector& vector) {
    const int32_t status = loadVector(d.path.c_str(), vector.get());
    if (status != 1) {
        state.SkipWithError(("fltLoad: " + std::to_string(status)).c_str());
        return false;
    }
    const uint64_t held = countObjects(vector.get());
    if (held != d.objects) {
        state.SkipWithError(("the loaded drawing holds " + std::to_string(held) + " of " +
                             std::to_string(d.objects) + " objects")
                                .c_str());
        return false;
    }
    return true;
}

void setRates(benchmark::State& state, const Drawing& d, uint64_t bytes) {
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.objects));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void setFaults(benchmark::State& state, int64_t faults) {
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void loadBench(benchmark::State& state, const Drawing& d) {
    Vector vector;
    if (!loadChecked(state, d, vector)) return;
    int64_t faults = 0;
    for (auto _ : state) {
        resetCold(vector);
        const int64_t faultsBefore = minorFaults();
        const Clock::time_point start = Clock::now();
        const int32_t status = loadVector(d.path.c_str(), vector.get());
        state.SetIterationTime(seconds(start, Clock::now()));
        faults += minorFaults() - faultsBefore;
        if (status != 1) {
            state.SkipWithError(("fltLoad: " + std::to_string(status)).c_str());
            return;
        }
    }
    setRates(state, d, d.fileBytes);
    setFaults(state, faults);
}

// The floor for any reader of the file: a C loop that takes it with getc, byte by byte,
// through the C library's buffered stream.
void getcBench(benchmark::State& state, const Drawing& d) {
    uint64_t sum = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::FILE* file = std::fopen(d.path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("fopen failed");
            return;
        }
        int c;
        while ((c = std::getc(file)) != EOF) {
            sum += static_cast<unsigned>(c);
            ++bytes;
        }
        std::fclose(file);
        state.SetIterationTime(seconds(start, Clock::now()));
    }
    benchmark::DoNotOptimize(sum);
    if (bytes != d.fileBytes * static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("getc delivered a different number of bytes");
    setRates(state, d, d.fileBytes);
}

// Every object of a loaded drawing, copied out with vecGetObject, in enumeration order.
struct Snapshot {
    struct Object {
        uint32_t kind;
        uint32_t layer;
        size_t offset; // in `arena`, in 8-byte words
    };
    std::vector<LayerDescription> layers;
    std::vector<Object> objects;
    std::vector<uint64_t> arena;
    std::vector<ObjectHandle> handles;

    VecObjectHeader* description(const Object& o) {
        return reinterpret_cast<VecObjectHeader*>(arena.data() + o.offset);
    }
};

int32_t snapshotObject(VectorHandle*, ObjectHandle* object, void* userData) {
    static_cast<Snapshot*>(userData)->handles.push_back(*object);
    return 1;
}

int32_t snapshotLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    auto* snapshot = static_cast<Snapshot*>(userData);
    LayerDescription description;
    std::memset(&description, 0, sizeof description);
    description.size = sizeof description;
    const int32_t status = vecGetLayer(vector, layer, &description);
    if (status != 1) return status;
    snapshot->layers.push_back(description);
    const size_t first = snapshot->handles.size();
    const int32_t enumerated = vecEnumObjects(vector, layer, snapshotObject, snapshot, 0);
    if (enumerated != 1) return enumerated;
    for (size_t i = first; i < snapshot->handles.size(); ++i)
        snapshot->objects.push_back(
            {snapshot->handles[i].kind, static_cast<uint32_t>(snapshot->layers.size() - 1), 0});
    return 1;
}

bool takeSnapshot(VectorHandle* vector, Snapshot& snapshot) {
    if (vecEnumLayers(vector, snapshotLayer, &snapshot) != 1) return false;
    size_t words = 0;
    for (Snapshot::Object& o : snapshot.objects) {
        const size_t size = vecDescriptionSize(o.kind);
        if (size == 0) return false;
        o.offset = words;
        words += (size + 7) / 8;
    }
    snapshot.arena.assign(words, 0);
    for (size_t i = 0; i < snapshot.objects.size(); ++i) {
        const Snapshot::Object& o = snapshot.objects[i];
        VecObjectHeader* d = snapshot.description(o);
        d->size = static_cast<uint32_t>(vecDescriptionSize(o.kind));
        d->objectKind = o.kind;
        if (vecGetObject(vector, &snapshot.handles[i], o.kind, d) != 1) return false;
    }
    return true;
}

void releaseSnapshot(Snapshot& snapshot) {
    for (const Snapshot::Object& o : snapshot.objects)
        vecFreeObject(o.kind, snapshot.description(o));
    for (LayerDescription& layer : snapshot.layers)
        vecFreeLayer(&layer);
    snapshot = Snapshot{};
}

// The kernel calls of one load, without the filter: layers, then per object the add and the
// placement calls the import makes for it.
int32_t replay(VectorHandle* vector, Snapshot& snapshot, const std::vector<PlacementCalls>& calls) {
    std::vector<LayerHandle> layers(snapshot.layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const int32_t status = vecAddLayer(vector, &snapshot.layers[i], &layers[i], VEC_LAYER_LAST);
        if (status != 1) return status;
    }
    const VecTriple unit{1.0, 1.0, 0.0};
    for (size_t i = 0; i < snapshot.objects.size(); ++i) {
        const Snapshot::Object& o = snapshot.objects[i];
        VecObjectHeader* d = snapshot.description(o);
        const PlacementCalls c = i < calls.size() ? calls[i] : PlacementCalls{1, false, 0, 0, 0};
        ObjectHandle object;
        int32_t status = vecAddObject(vector, &layers[o.layer], o.kind, d, &object);
        if (status != 1) return status;
        if (c.scaleCalls > 0) {
            VecPoint corner, before, after;
            status = vecGetObjectBounds(vector, &object, &corner, &before, 1);
            for (int k = 0; k < c.scaleCalls && status == 1; ++k)
                status = vecScaleObject(vector, &unit, &object, nullptr, 1);
            if (status == 1) status = vecGetObjectBounds(vector, &object, &corner, &after, 1);
            if (status != 1) return status;
            const VecTriple delta{after.x - before.x, before.y - after.y, 0.0};
            status = vecMoveObject(vector, &delta, &object, 1);
            if (status != 1) return status;
        }
        if (c.rotate) {
            const VecTriple angles{0.0, 0.0, static_cast<double>(c.degrees)};
            const VecPoint centre{static_cast<double>(c.pivotX), -static_cast<double>(c.pivotY),
                                  0.0, 0};
            vecRotateObject(vector, &angles, &object, &centre, 1);
        }
    }
    return 1;
}

void kernelReplayBench(benchmark::State& state, const Drawing& d) {
    Snapshot snapshot;
    {
        Vector source;
        if (!loadChecked(state, d, source)) return;
        if (!takeSnapshot(source.get(), snapshot)) {
            state.SkipWithError("cannot copy the objects out of the loaded drawing");
            releaseSnapshot(snapshot);
            return;
        }
    }
    if (snapshot.objects.size() != d.calls.size())
        state.SetLabel("object count differs from the file's; placement calls approximated");
    Vector vector;
    int64_t faults = 0;
    for (auto _ : state) {
        resetCold(vector);
        const int64_t faultsBefore = minorFaults();
        const Clock::time_point start = Clock::now();
        const int32_t status = replay(vector.get(), snapshot, d.calls);
        state.SetIterationTime(seconds(start, Clock::now()));
        faults += minorFaults() - faultsBefore;
        if (status != 1) {
            state.SkipWithError(("vector kernel: " + std::to_string(status)).c_str());
            break;
        }
    }
    releaseSnapshot(snapshot);
    setRates(state, d, d.fileBytes);
    setFaults(state, faults);
}

void saveBench(benchmark::State& state, const Drawing& d) {
    Vector vector;
    if (!loadChecked(state, d, vector)) return;
    const std::string out = scratchPath("saved.drw");
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int32_t status = save(vector.get(), out.c_str());
        state.SetIterationTime(seconds(start, Clock::now()));
        if (status != 1) {
            state.SkipWithError(("fltSave: " + std::to_string(status)).c_str());
            return;
        }
    }
    std::error_code error;
    const uintmax_t written = std::filesystem::file_size(out, error);
    setRates(state, d, error ? 0 : written);
}

void renderBench(benchmark::State& state, const Drawing& d) {
    int64_t faults = 0;
    for (auto _ : state) {
        uint64_t checksum = 0;
        int32_t rows = 0;
        malloc_trim(0); // the previous render's drawing and image go back to the system
        const int64_t faultsBefore = minorFaults();
        const Clock::time_point start = Clock::now();
        const int32_t status =
            loadRaster(d.path.c_str(), kRenderSize, kRenderSize, &checksum, &rows);
        state.SetIterationTime(seconds(start, Clock::now()));
        faults += minorFaults() - faultsBefore;
        benchmark::DoNotOptimize(checksum);
        if (status != 1 || rows != kRenderSize) {
            state.SkipWithError(("raster fltLoad: " + std::to_string(status) + ", " +
                                 std::to_string(rows) + " rows")
                                    .c_str());
            return;
        }
    }
    setRates(state, d, d.fileBytes);
    setFaults(state, faults);
}

void memoryBench(benchmark::State& state, const Drawing& d) {
    {
        // A first load outside the meter, so that one-time set-up of the libraries and the
        // file's pages in the cache are not counted.
        Vector warm;
        if (!loadChecked(state, d, warm)) return;
    }
    HeapFigures figures{0, 0};
    for (auto _ : state) {
        Vector vector;
        const Clock::time_point start = Clock::now();
        heapMeterStart();
        const int32_t status = loadVector(d.path.c_str(), vector.get());
        figures = heapMeterStop();
        state.SetIterationTime(seconds(start, Clock::now()));
        if (status != 1) {
            state.SkipWithError(("fltLoad: " + std::to_string(status)).c_str());
            return;
        }
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    const double drawing = static_cast<double>(figures.final);
    const double peak = static_cast<double>(figures.peak);
    const double limit = 1.5 * drawing;
    state.counters["drawing_MiB"] = drawing / kMiB;
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["limit_MiB"] = limit / kMiB;
    state.counters["peak_per_limit"] = peak / limit;
    state.counters["bytes_per_object"] = drawing / d.objects;
}

} // namespace

const std::vector<Sizes>& filterSizes() {
    static const std::vector<Sizes> sizes = {
        {Mix::simple, {1000, 10000, 100000, 1000000}},
        {Mix::mixed, {1000, 10000, 100000, 1000000}},
        {Mix::bitmaps, {1000, 10000}},
    };
    return sizes;
}

const std::vector<Sizes>& recordSizes() {
    static const std::vector<Sizes> sizes = {
        {Mix::simple, {100000}},
        {Mix::mixed, {100000}},
        {Mix::bitmaps, {10000}},
    };
    return sizes;
}

void registerFilterBenchmarks() {
    using Fn = void (*)(benchmark::State&, const Drawing&);
    struct Family {
        const char* name;
        Fn fn;
        benchmark::TimeUnit unit;
    };
    static constexpr Family kFamilies[] = {
        {"load", loadBench, benchmark::kMillisecond},
        {"getc_baseline", getcBench, benchmark::kMillisecond},
        {"kernel_replay", kernelReplayBench, benchmark::kMillisecond},
        {"save", saveBench, benchmark::kMillisecond},
        {"render", renderBench, benchmark::kMillisecond},
        {"memory", memoryBench, benchmark::kMillisecond},
    };
    for (const Family& family : kFamilies) {
        for (const Sizes& sizes : filterSizes()) {
            for (uint32_t objects : sizes.objects) {
                const Mix mix = sizes.mix;
                const Fn fn = family.fn;
                const std::string name =
                    std::string(family.name) + "/" + mixName(mix) + "/" + std::to_string(objects);
                benchmark::internal::Benchmark* b =
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                        fn(state, drawing(mix, objects));
                    });
                b->Unit(family.unit)->UseManualTime();
                if (fn == memoryBench) b->Iterations(1);
            }
        }
    }
}

} // namespace drwbench
