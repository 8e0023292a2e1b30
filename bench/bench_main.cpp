// Runs the benchmarks, then sets the figures against the targets:
//   - the record decoder reaches at least half the throughput of the byte-read baseline;
//   - a vector-mode load takes at least 2 million simple objects (lines, rectangles) a second;
//   - ten times the objects take at most eleven times the time, for load, save and render;
//   - a load's peak heap is at most twice the drawing's size in the vector kernel plus 1 MiB;
//   - the structured SVG writer is faster than painting on cairo's SVG surface, and its output
//     smaller;
// and gives the vector kernel's share of each load.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_host.h"
#include "benchmarks.h"

namespace drwbench {

namespace {

// One run reduced to seconds per iteration and its counters by name, so that benchmarks reported
// in different time units can be compared directly.
struct Figure {
    double seconds = 0; // real (or manual) time per iteration
    std::map<std::string, double> counters;
};

// The console report, keeping every iteration run's figures for the summary. With
// repetitions the fastest run counts.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Called by the library as results come in. It prints them through the base class first, then
    // keeps the ones the summary needs.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skipped or failed runs, and the mean, median and deviation rows that repetitions
            // add, are not measurements. A benchmark that only failed therefore has no entry, and
            // find() returns null for it.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            Figure figure;
            // The adjusted time is per iteration but in the run's own unit. A run of 250 in
            // milliseconds is divided by 1000 and kept as 0.25 s.
            figure.seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters)
                figure.counters[name] = counter.value;
            // The function name alone is the name given at registration. The full run name would
            // carry suffixes such as "/real_time", and the lookups in the summary would miss.
            const std::string& name = run.run_name.function_name;
            auto found = figures_.find(name);
            // The whole figure is replaced, not just the time, so the counters kept come from the
            // same run as the seconds.
            if (found == figures_.end() || figure.seconds < found->second.seconds)
                figures_[name] = figure;
        }
    }

    // Null means that the benchmark was filtered out or failed, so callers have to test the result
    // before using it.
    const Figure* find(const std::string& name) const {
        auto found = figures_.find(name);
        return found == figures_.end() ? nullptr : &found->second;
    }

  private:
    std::map<std::string, Figure> figures_;
};

// Gives for example "mixed/100000", the tail shared by the benchmark names and the row titles.
std::string label(Mix mix, uint32_t objects) {
    return std::string(mixName(mix)) + "/" + std::to_string(objects);
}

// Gives for example "load/mixed/100000". It has to match the registered name exactly, because a
// mismatch raises no error and simply drops the row.
std::string key(const char* family, Mix mix, uint32_t objects) {
    return std::string(family) + "/" + label(mix, objects);
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Compares figures already collected and runs nothing itself. A row is left out when a figure it
// needs is absent, so a filtered run prints headings with few or no rows. The verdicts are text
// only and do not reach the exit status.
void printSummary(const SummaryReporter& report) {
    constexpr double kMB = 1e6;
    std::printf("\nDrawings\n");
    for (const Sizes& sizes : filterSizes()) {
        for (uint32_t n : sizes.objects) {
            // Asks only for drawings that some benchmark has already built, so a filtered run does
            // not generate the rest just to list them.
            const Drawing* d = generatedDrawing(sizes.mix, n);
            if (d == nullptr) continue;
            std::printf("    %-16s %8u objects  %4u layers  %11llu bytes  %6.1f bytes/object\n",
                        label(sizes.mix, n).c_str(), d->objects, d->layers,
                        static_cast<unsigned long long>(d->fileBytes),
                        static_cast<double>(d->fileBytes) / d->objects);
        }
    }

    std::printf("\nTargets\n");

    std::printf("\n  record decoder >= 0.5 x the byte-read baseline (MB/s of file bytes)\n");
    for (const Sizes& sizes : recordSizes()) {
        for (uint32_t n : sizes.objects) {
            // Record benchmarks register under an extra "records/" prefix, which key() does not
            // add.
            const Figure* decode = report.find("records/" + key("decode", sizes.mix, n));
            const Figure* base = report.find("records/" + key("byte_read_baseline", sizes.mix, n));
            const Figure* encode = report.find("records/" + key("encode", sizes.mix, n));
            const Figure* wbase =
                report.find("records/" + key("byte_write_baseline", sizes.mix, n));
            // Only decode and its baseline are required for the row. The two write figures are
            // appended below when both exist.
            if (decode == nullptr || base == nullptr) continue;
            // The library derives bytes_per_second from SetBytesProcessed. at() throws when a
            // counter is missing, so a benchmark read here must keep setting it.
            const double d = decode->counters.at("bytes_per_second") / kMB;
            const double b = base->counters.at("bytes_per_second") / kMB;
            std::printf("    %-16s decode %8.1f  baseline %8.1f  ratio %5.2f  %s",
                        label(sizes.mix, n).c_str(), d, b, d / b, verdict(d >= 0.5 * b));
            if (encode != nullptr && wbase != nullptr)
                std::printf("   (encode %8.1f, write baseline %8.1f)",
                            encode->counters.at("bytes_per_second") / kMB,
                            wbase->counters.at("bytes_per_second") / kMB);
            std::printf("\n");
        }
    }

    std::printf("\n  vector load >= 2,000,000 simple objects/s\n");
    for (const Sizes& sizes : filterSizes()) {
        // The target is stated for lines and rectangles, so the other mixes get no row here.
        if (sizes.mix != Mix::simple) continue;
        for (uint32_t n : sizes.objects) {
            const Figure* load = report.find(key("load", sizes.mix, n));
            if (load == nullptr) continue;
            // Both items_per_second and page_faults are read with at(), so the load benchmark has
            // to supply the two of them.
            const double rate = load->counters.at("items_per_second");
            std::printf("    %-16s %12.0f objects/s  %8.0f page faults  %s\n",
                        label(sizes.mix, n).c_str(), rate, load->counters.at("page_faults"),
                        verdict(rate >= 2e6));
        }
    }

    std::printf("\n  bare vector load <= 3 x a getc loop over the same file (mixed)\n");
    for (const Sizes& sizes : filterSizes()) {
        for (uint32_t n : sizes.objects) {
            const Figure* load = report.find(key("load", sizes.mix, n));
            const Figure* getc = report.find(key("getc_baseline", sizes.mix, n));
            if (load == nullptr || getc == nullptr) continue;
            // Both times are per iteration over the same file, so the ratio needs no correction
            // for size. Every mix is listed, but only the mixed drawing gets a verdict.
            const double ratio = load->seconds / getc->seconds;
            std::printf("    %-16s load %10.3f ms  getc %10.3f ms  x%5.2f  %s\n",
                        label(sizes.mix, n).c_str(), load->seconds * 1e3, getc->seconds * 1e3,
                        ratio, sizes.mix == Mix::mixed ? verdict(ratio <= 3.0) : "");
        }
    }

    std::printf("\n  10 x the objects in <= 11 x the time\n");
    for (const char* family : {"load", "save", "render"}) {
        for (const Sizes& sizes : filterSizes()) {
            // Pairs each size with the next one in the list, which therefore has to be in
            // ascending order. A list with a single size yields no pair.
            for (size_t i = 0; i + 1 < sizes.objects.size(); ++i) {
                const uint32_t small = sizes.objects[i];
                const uint32_t large = sizes.objects[i + 1];
                const Figure* a = report.find(key(family, sizes.mix, small));
                const Figure* b = report.find(key(family, sizes.mix, large));
                if (a == nullptr || b == nullptr) continue;
                // Scales the measured growth to a tenfold step whatever the two sizes are. From
                // 1000 objects in 2 ms to 10000 in 21 ms it is 10.5 * 1000 / 10000 * 10 = 10.5,
                // which is met. The leading double keeps the division of the two integers from
                // truncating.
                const double growth = (b->seconds / a->seconds) * small / large * 10.0;
                std::printf("    %-7s %-8s %8u -> %8u  %9.3f ms -> %10.3f ms  x%5.2f  %s\n", family,
                            mixName(sizes.mix), small, large, a->seconds * 1e3, b->seconds * 1e3,
                            growth, verdict(growth <= 11.0));
            }
        }
    }

    std::printf(
        "\n  loaded drawing <= 120 bytes per object (mixed); load peak heap <= 1.5 x drawing\n");
    for (const Sizes& sizes : filterSizes()) {
        for (uint32_t n : sizes.objects) {
            const Figure* m = report.find(key("memory", sizes.mix, n));
            if (m == nullptr) continue;
            const double peak = m->counters.at("peak_MiB");
            const double drawing = m->counters.at("drawing_MiB");
            const double perObject = m->counters.at("bytes_per_object");
            // The limit per object binds the mixed drawing only. For the other mixes this is true
            // from the start and the verdict rests on the peak alone.
            const bool compact = sizes.mix != Mix::mixed || perObject <= 120.0;
            std::printf("    %-16s drawing %9.2f MiB  %7.1f B/object  peak %9.2f MiB  x%4.2f  %s\n",
                        label(sizes.mix, n).c_str(), drawing, perObject, peak, peak / drawing,
                        verdict(compact && peak <= 1.5 * drawing));
        }
    }

    std::printf("\n  vector kernel's share of a load (its calls replayed alone / the load)\n");
    for (const Sizes& sizes : filterSizes()) {
        for (uint32_t n : sizes.objects) {
            const Figure* load = report.find(key("load", sizes.mix, n));
            const Figure* kernel = report.find(key("kernel_replay", sizes.mix, n));
            if (load == nullptr || kernel == nullptr) continue;
            std::printf("    %-16s load %10.3f ms  kernel %10.3f ms  share %5.1f %%\n",
                        label(sizes.mix, n).c_str(), load->seconds * 1e3, kernel->seconds * 1e3,
                        100.0 * kernel->seconds / load->seconds);
        }
    }

    std::printf(
        "\n  SVG export: the structured writer faster and smaller than cairo's SVG surface\n");
    // These names spell out the object count that bench_svg.cpp builds from kSvgObjects. If that
    // constant changes, both strings must change with it, or the comparison vanishes from the
    // report.
    const Figure* structured = report.find("svg_structured/mixed/100000");
    const Figure* surface = report.find("svg_cairo_surface/mixed/100000");
    // Both comparisons in the verdict are strict, so a tie in time or in size counts as missed.
    if (structured != nullptr && surface != nullptr) {
        const double sb = structured->counters.at("bytes_per_object");
        const double cb = surface->counters.at("bytes_per_object");
        std::printf("    mixed/100000     structured %8.1f ms %7.1f bytes/object   cairo surface "
                    "%8.1f ms %7.1f bytes/object  %s\n",
                    structured->seconds * 1e3, sb, surface->seconds * 1e3, cb,
                    verdict(structured->seconds < surface->seconds && sb < cb));
    }
    std::printf("\n");
}

// Stroking is linear: per pen style, the time per segment beyond the render of one segment
// stays within twice from the smallest zigzag to the largest.
void printStrokeSummary(const SummaryReporter& report) {
    std::printf("\nStroking (zigzag at %d x %d, microseconds per segment)\n", kRenderSize,
                kRenderSize);
    for (const auto& [style, name] : strokeStyles()) {
        // The two-point zigzag is a single segment. Its time stands for the fixed cost of a render
        // and is subtracted from the longer ones below.
        const Figure* single = report.find(strokeName(name, 2));
        double smallest = 0;
        double largest = 0;
        bool complete = single != nullptr;
        std::printf("    %-11s", name);
        for (int points : strokePoints()) {
            if (points == 2) continue;
            const Figure* f = report.find(strokeName(name, points));
            // A missing figure drops this column and the verdict of the style, while the remaining
            // columns are still printed.
            if (f == nullptr || single == nullptr) {
                complete = false;
                continue;
            }
            // A zigzag of n points has n - 1 segments, and one of them is already in the
            // subtracted render, which leaves n - 2. With 1000 points in 59.9 ms and a single
            // segment in 10 ms, 49.9 ms / 998 gives 50 microseconds.
            const double perSegment = (f->seconds - single->seconds) / (points - 2) * 1e6;
            std::printf("  %6d: %7.2f us (%6.3f s)", points, perSegment, f->seconds);
            // Zero marks that no value has been taken yet, so the first one is always accepted.
            if (smallest == 0 || perSegment < smallest) smallest = perSegment;
            if (perSegment > largest) largest = perSegment;
        }
        // Timing noise can make a zigzag come out faster than the single segment. The smallest
        // value is then negative, a ratio would mean nothing, and the verdict is withheld.
        if (complete && smallest > 0) {
            std::printf("  spread %.2fx  %s", largest / smallest, verdict(largest <= 2 * smallest));
        }
        std::printf("\n");
    }
}

} // namespace

} // namespace drwbench

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever remains afterwards is unknown and
    // ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Loading on first use would otherwise add the cost of opening the library to whichever
    // benchmark happened to run first.
    drwbench::filter(); // loaded before any measurement
    // Registration has to be finished before the run starts. The record benchmarks only put names
    // down here and build their drawings when run, whereas the stroke benchmarks write their files
    // at once, even if a filter excludes them.
    drwbench::registerRecordBenchmarks();
    drwbench::registerFilterBenchmarks();
    drwbench::registerStrokeBenchmarks();
    drwbench::registerSvgBenchmarks();
    drwbench::SummaryReporter reporter;
    // The same reporter object prints the console table and collects the figures, so the two
    // summaries can only follow this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    drwbench::printSummary(reporter);
    drwbench::printStrokeSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
