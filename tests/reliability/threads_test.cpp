// Many threads loading, rendering and saving different drawings at once through the filter,
// and through libdrw's documents, must give exactly what a serial run gives: the filter keeps
// no state between calls, and documents share nothing.
#include <gtest/gtest.h>

#include <thread>

#include "drw/drw.h"
#include "examples.h"
#include "filter_host.h"

namespace drwtest {
namespace {

// Does the same work first one drawing at a time and then from sixteen threads, and compares the
// results field by field. One test goes through the filter with runOnce, the other through libdrw
// with runLibraryOnce. The serial results are complete before a thread starts and are just read
// afterwards. The block check after each call is switched off while threads run; once they have
// joined it is switched on again and a single check covers all their calls.
struct Outcome {
    int32_t loadStatus = 0;
    int32_t saveStatus = 0;
    Bytes saved;
    int32_t renderStatus = 0;
    std::vector<std::vector<uint8_t>> rows;

    bool operator==(const Outcome&) const = default;
};

// The tag names the output file, so runs going on at once need different tags or they would
// overwrite each other's save.
Outcome runOnce(const Example& example, const std::string& tag) {
    Outcome outcome;
    {
        TestVector vector;
        outcome.loadStatus = callLoadVector(example.path, vector.get());
        const std::string out = tempPath(tag + ".drw");
        // The save runs whatever the load returned: a drawing that fails must fail in the same way
        // on a thread.
        outcome.saveStatus = callSave(vector.get(), out);
        outcome.saved = readFile(out);
    }
    RasterResult raster = callLoadRaster(example.path, 64, 48);
    outcome.renderStatus = raster.status;
    for (auto& row : raster.rows)
        outcome.rows.push_back(std::move(row.bytes));
    return outcome;
}

class Concurrency : public FilterTest {};

TEST_F(Concurrency, SixteenThreadsMatchASerialRun) {
    const std::vector<Example> examples = exampleDrawings();
    ASSERT_FALSE(examples.empty());
    std::vector<Outcome> serial;
    for (size_t i = 0; i < examples.size(); ++i)
        serial.push_back(runOnce(examples[i], "serial-" + std::to_string(i)));

    // With other threads in the middle of their calls, live blocks after one call say nothing
    // about a leak in it.
    setCheckBlocksAfterEachCall(false);
    constexpr int kThreads = 16;
    constexpr int kRounds = 6;
    // Each thread writes just its own element and the vector never grows, so no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Thread t starts at example t and moves on by one each round. With 5 examples,
                // thread 7 in round 4 takes (7 + 4) % 5 = 1.
                const size_t i = static_cast<size_t>(t + round) % examples.size();
                const Outcome outcome = runOnce(examples[i], "thread-" + std::to_string(t) + "-" +
                                                                 std::to_string(round));
                if (!(outcome == serial[i])) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    setCheckBlocksAfterEachCall(true);
    expectNoFilterBlocks("the threads' calls");
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// One libdrw document per thread: load, render, describe and export, as a serial run does.
struct LibraryOutcome {
    drw_status status = DRW_OK;
    std::vector<uint8_t> pixels;
    std::string description;
    std::string png;

    bool operator==(const LibraryOutcome&) const = default;
};

// Appending lets the output arrive in any number of pieces, and returning 0 reports success. The
// userData pointer must be a std::string, which can also hold the zero bytes of a PNG.
int appendTo(void* userData, const void* data, size_t size) {
    static_cast<std::string*>(userData)->append(static_cast<const char*>(data), size);
    return 0;
}

LibraryOutcome runLibraryOnce(const Example& example) {
    LibraryOutcome outcome;
    drw_document* document = drw_new();
    outcome.status = drw_load_file(document, example.path.c_str());
    drw_render_options options;
    // The defaults go in first, since they could otherwise overwrite the width and height set
    // below.
    drw_render_options_init(&options);
    options.width = 96;
    options.height = 64;
    // Four bytes a pixel make 96 * 64 * 4 = 24576, with rows 384 bytes apart. The resize zeroes
    // them, so the comparison is well defined even when rendering is skipped.
    outcome.pixels.resize(96 * 64 * 4);
    // The first status other than DRW_OK skips the later steps and is the one returned, while
    // drw_free is reached either way.
    if (outcome.status == DRW_OK)
        outcome.status =
            drw_render(document, &options, DRW_PIXEL_RGBA, outcome.pixels.data(), 96 * 4);
    if (outcome.status == DRW_OK)
        outcome.status = drw_dump(document, DRW_DUMP_JSON, appendTo, &outcome.description);
    drw_export_options exportOptions;
    drw_export_options_init(&exportOptions);
    exportOptions.width = options.width;
    exportOptions.height = options.height;
    if (outcome.status == DRW_OK)
        outcome.status =
            drw_export(document, DRW_FORMAT_PNG, &exportOptions, appendTo, &outcome.png);
    drw_free(document);
    return outcome;
}

TEST_F(Concurrency, LibraryDocumentsInSixteenThreadsMatchASerialRun) {
    const std::vector<Example> examples = exampleDrawings();
    ASSERT_FALSE(examples.empty());
    std::vector<LibraryOutcome> serial;
    for (const Example& example : examples) {
        serial.push_back(runLibraryOnce(example));
        // Without this check, drawings that fail alike in both runs would compare equal and the
        // test would pass without rendering anything.
        ASSERT_EQ(serial.back().status, DRW_OK) << example.name;
    }

    setCheckBlocksAfterEachCall(false);
    constexpr int kThreads = 16;
    constexpr int kRounds = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const size_t i = static_cast<size_t>(t + round) % examples.size();
                if (!(runLibraryOnce(examples[i]) == serial[i])) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // This comes after the joins, so no thread is still inside a call when checking resumes.
    setCheckBlocksAfterEachCall(true);
    expectNoFilterBlocks("the threads' documents");
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
} // namespace drwtest
