// stroke: a raster load at 1000 x 1000 of one polyline going back and forth along the
// diagonal of the drawing (every segment overlapping thousands of others), of 10^3, 10^4 and
// 16383 points, in each pen style. Stroking is linear when the time per segment (beyond the
// render of a single segment, which is the image's own cost) stays within twice from the
// smallest polyline to the largest.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench_host.h"
#include "benchmarks.h"
#include "drawing_generator.h"
#include "hostile_files.h"

namespace drwbench {

const std::vector<int>& strokePoints() {
    // 2 points: the render of one segment, the cost of everything but the stroking.
    static const std::vector<int> points = {2, 1000, 10000, 16383};
    return points;
}

const std::vector<std::pair<uint8_t, const char*>>& strokeStyles() {
    static const std::vector<std::pair<uint8_t, const char*>> styles = {
        {0, "solid"}, {1, "dash"}, {2, "dot"}, {3, "dashdot"}, {4, "dashdotdot"}};
    return styles;
}

std::string strokeName(const char* style, int points) {
    return std::string("stroke/") + style + "/" + std::to_string(points);
}

void registerStrokeBenchmarks() {
    for (const auto& [style, styleName] : strokeStyles()) {
        for (int points : strokePoints()) {
            const std::string path = scratchPath(std::string("zigzag-") + styleName + "-" +
                                                 std::to_string(points) + ".drw");
            const drwtest::Bytes bytes = drwhostile::zigzagDrawing(points, style);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            benchmark::RegisterBenchmark(
                strokeName(styleName, points).c_str(),
                [path, points](benchmark::State& state) {
                    for (auto _ : state) {
                        uint64_t checksum = 0;
                        int32_t rows = 0;
                        const int32_t status =
                            loadRaster(path.c_str(), kRenderSize, kRenderSize, &checksum, &rows);
                        if (status != 1) {
                            state.SkipWithError(("fltLoad: " + std::to_string(status)).c_str());
                            return;
                        }
                        benchmark::DoNotOptimize(checksum);
                    }
                    state.SetItemsProcessed(state.iterations() * (points - 1));
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace drwbench
