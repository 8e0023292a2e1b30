// libdrw under the raster kernel's fault injection: every allocation of a load, a render, each
// export, the description and the walk failed in turn, and the DRW export's writes cut short.
// Each call ends in its status with words, or succeeds where the failure was one it can do
// without, and a freed document leaves no block behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drw/drw.h"
#include "drw_builder.h"
#include "object_builder.h"
#include "raster_test_control.h"

namespace drwtest {
namespace {

// A drawing of each part the operations touch: shapes, a text and a picture.
Bytes fixture() {
    drw::ObjectRecord text = textRecord(40, 10, 10);
    return drawingOfVersion(4)
        .object(frameRecord(drw::kFileRectangle, 0, 0, 300, 200, 0x40, 0x00336699))
        .object(lineRecord(0, 0, 300, 200))
        .object(text)
        .record(drw::kRecordString, stringData("label"))
        .object(bitmapRecord(0, 0, 100, 100, 2, 2))
        .record(6, bitmapRowData(2, 2, Bytes(12, 0x80)))
        .end()
        .bytes();
}

int discard(void*, const void*, size_t) {
    return 0;
}

int none(void*, const drw_object*) {
    return 0;
}

struct Operation {
    const char* name;
    std::function<drw_status(drw_document*)> run; // on a loaded document
    // The SVG writer reads the objects where the kernel stores them: it may take no block.
    bool mayTakeNone = false;
};

const Operation kOperations[] = {
    {"render",
     [](drw_document* d) {
         drw_render_options options;
         drw_render_options_init(&options);
         options.width = 40;
         options.height = 30;
         uint8_t pixels[40 * 30 * 4];
         return drw_render(d, &options, DRW_PIXEL_RGBA, pixels, 160);
     }},
    {"PNG",
     [](drw_document* d) { return drw_export(d, DRW_FORMAT_PNG, nullptr, discard, nullptr); }},
    {"SVG",
     [](drw_document* d) { return drw_export(d, DRW_FORMAT_SVG, nullptr, discard, nullptr); },
     true},
    {"PDF",
     [](drw_document* d) { return drw_export(d, DRW_FORMAT_PDF, nullptr, discard, nullptr); }},
    {"DRW",
     [](drw_document* d) { return drw_export(d, DRW_FORMAT_DRW, nullptr, discard, nullptr); }},
    {"description", [](drw_document* d) { return drw_dump(d, DRW_DUMP_JSON, discard, nullptr); }},
    {"walk", [](drw_document* d) { return drw_walk_objects(d, DRW_ALL_LAYERS, none, nullptr); }},
};

TEST(Faults, EachFailedAllocationEndsInAStatusAndLeavesNoBlock) {
    const Bytes bytes = fixture();
    const int64_t before = krnTestLiveBlocks("");
    // The load itself, then each operation on a drawing loaded without faults.
    for (int which = -1; which < static_cast<int>(std::size(kOperations)); ++which) {
        const char* name = which < 0 ? "load" : kOperations[which].name;
        SCOPED_TRACE(name);
        bool finished = false;
        int64_t failures = 0;
        for (int64_t n = 1; n <= 20000 && !finished; ++n) {
            drw_document* document = drw_new();
            ASSERT_NE(document, nullptr);
            if (which >= 0) {
                ASSERT_EQ(drw_load_memory(document, bytes.data(), bytes.size(), "fixture"), DRW_OK);
            }
            krnTestFailAllocation(n);
            const drw_status status =
                which < 0 ? drw_load_memory(document, bytes.data(), bytes.size(), "fixture")
                          : kOperations[which].run(document);
            const bool hit = krnTestAllocationFailureHit() != 0;
            krnTestResetFaults();
            if (!hit) {
                EXPECT_EQ(status, DRW_OK) << drw_error_message(document);
                finished = true;
            } else if (++failures, status != DRW_OK) {
                EXPECT_STRNE(drw_error_message(document), "") << "allocation " << n;
            }
            drw_free(document);
            ASSERT_EQ(krnTestLiveBlocks(""), before) << "allocation " << n << " leaked";
        }
        EXPECT_TRUE(finished) << "still failing after 20000 allocations";
        if (which < 0 || !kOperations[which].mayTakeNone) {
            EXPECT_GT(failures, 0) << "no allocation was failed";
        }
    }
}

TEST(Faults, AFailingWriteOfTheDrwExportIsAnOutputFailure) {
    const Bytes bytes = fixture();
    for (const int64_t after : {int64_t{0}, int64_t{3}, int64_t{40}}) {
        SCOPED_TRACE(after);
        drw_document* document = drw_new();
        ASSERT_EQ(drw_load_memory(document, bytes.data(), bytes.size(), "fixture"), DRW_OK);
        krnTestFailWritesAfter(after);
        const drw_status status = drw_export(document, DRW_FORMAT_DRW, nullptr, discard, nullptr);
        krnTestResetFaults();
        EXPECT_NE(status, DRW_OK);
        EXPECT_NE(std::string(drw_error_message(document)).find("cannot save"), std::string::npos)
            << drw_error_message(document);
        drw_free(document);
    }
}

} // namespace
} // namespace drwtest
