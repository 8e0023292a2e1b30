// libdrw when cairo fails: the image or page surface it asks for comes back in error, or the
// output refuses the bytes cairo writes. Each call ends in its status with words naming what
// failed, and a freed document leaves no block behind (the sanitizer's leak check covers the
// surfaces).
//
// The failures are injected by defining cairo's surface constructors in this executable: the
// library's calls bind to them first, and they pass on to cairo's own through RTLD_NEXT.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drw/drw.h"
#include "drw_builder.h"
#include "object_builder.h"
#include "raster_test_control.h"

namespace {

// The n-th surface made from now on comes back in error (1: the next one); 0: none.
thread_local int64_t failSurfaceAt = 0;
thread_local bool surfaceFailureHit = false;

bool failThisSurface() {
    if (failSurfaceAt <= 0) return false;
    if (--failSurfaceAt != 0) return false;
    surfaceFailureHit = true;
    return true;
}

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using ImageCreate = cairo_surface_t* (*)(cairo_format_t, int, int);
using StreamCreate = cairo_surface_t* (*)(cairo_write_func_t, void*, double, double);

// A surface in error, as cairo gives one it cannot make.
cairo_surface_t* surfaceInError() {
    static const ImageCreate create = real<ImageCreate>("cairo_image_surface_create");
    return create(CAIRO_FORMAT_INVALID, 1, 1);
}

} // namespace

extern "C" {

cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    static const ImageCreate create = real<ImageCreate>("cairo_image_surface_create");
    return failThisSurface() ? surfaceInError() : create(format, width, height);
}

cairo_surface_t* cairo_pdf_surface_create_for_stream(cairo_write_func_t write, void* closure,
                                                     double width, double height) {
    static const StreamCreate create = real<StreamCreate>("cairo_pdf_surface_create_for_stream");
    return failThisSurface() ? surfaceInError() : create(write, closure, width, height);
}

cairo_surface_t* cairo_svg_surface_create_for_stream(cairo_write_func_t write, void* closure,
                                                     double width, double height) {
    static const StreamCreate create = real<StreamCreate>("cairo_svg_surface_create_for_stream");
    return failThisSurface() ? surfaceInError() : create(write, closure, width, height);
}

} // extern "C"

namespace drwtest {
namespace {

// Shapes, a text and a picture: the picture's copy is a surface of its own.
Bytes fixture() {
    return drawingOfVersion(4)
        .object(frameRecord(drw::kFileRectangle, 0, 0, 300, 200, 0x40, 0x00336699))
        .object(lineRecord(0, 0, 300, 200))
        .object(textRecord(40, 10, 10))
        .record(drw::kRecordString, stringData("label"))
        .object(bitmapRecord(0, 0, 100, 100, 2, 2))
        .record(6, bitmapRowData(2, 2, Bytes(12, 0x80)))
        .end()
        .bytes();
}

// Takes `room` bytes, then refuses.
struct Output {
    size_t room = 0;
    size_t taken = 0;
};

int limited(void* user, const void*, size_t size) {
    auto* output = static_cast<Output*>(user);
    if (size > output->room - output->taken) return 1;
    output->taken += size;
    return 0;
}

drw_status exportTo(drw_document* document, drw_format format, Output* output,
                    bool textAsPaths = false) {
    drw_export_options options;
    drw_export_options_init(&options);
    options.text_as_paths = textAsPaths ? 1 : 0;
    options.width = 60;
    options.height = 40;
    options.threads = 1; // one thread: the n-th surface is this thread's
    return drw_export(document, format, &options, limited, output);
}

struct Operation {
    const char* name;
    drw_format format; // DRW_FORMAT_DRW: a render into memory
    bool textAsPaths;  // SVG: painted by cairo rather than written as elements
    // The words when the first surface cannot be made; null for the PDF, which is written
    // without a surface of cairo's (a text's glyphs may still ask for one).
    const char* firstSurfaceError;
};

const Operation kOperations[] = {
    {"render", DRW_FORMAT_DRW, false, "no room for an image of 60 x 40 pixels"},
    {"PNG", DRW_FORMAT_PNG, false, "no room for an image of 60 x 40 pixels"},
    {"SVG", DRW_FORMAT_SVG, true, "cannot make the SVG page"},
    {"PDF", DRW_FORMAT_PDF, false, nullptr},
};

drw_status run(drw_document* document, const Operation& operation) {
    if (operation.format != DRW_FORMAT_DRW) {
        Output output{SIZE_MAX, 0};
        return exportTo(document, operation.format, &output, operation.textAsPaths);
    }
    drw_render_options options;
    drw_render_options_init(&options);
    options.width = 60;
    options.height = 40;
    options.threads = 1;
    uint8_t pixels[60 * 40 * 4];
    return drw_render(document, &options, DRW_PIXEL_RGBA, pixels, 60 * 4);
}

std::string contains(const char* message, const char* words) {
    return std::string(message).find(words) != std::string::npos ? "" : message;
}

TEST(CairoFaults, EachSurfaceInErrorEndsInAStatusWithWordsAndLeavesNoBlock) {
    const Bytes bytes = fixture();
    const int64_t before = krnTestLiveBlocks("");
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        bool finished = false;
        int64_t failures = 0;
        for (int64_t n = 1; n <= 50 && !finished; ++n) {
            drw_document* document = drw_new();
            ASSERT_EQ(drw_load_memory(document, bytes.data(), bytes.size(), "fixture"), DRW_OK);
            failSurfaceAt = n;
            surfaceFailureHit = false;
            const drw_status status = run(document, operation);
            const bool hit = surfaceFailureHit;
            failSurfaceAt = 0;
            failures += hit ? 1 : 0;
            if (!hit) {
                EXPECT_EQ(status, DRW_OK) << drw_error_message(document);
                finished = true;
            } else if (n == 1 && operation.firstSurfaceError != nullptr) {
                // The image or page itself: nothing can be drawn.
                EXPECT_EQ(status, DRW_ERR_MEMORY);
                EXPECT_EQ(contains(drw_error_message(document), operation.firstSurfaceError), "");
                EXPECT_EQ(contains(drw_error_message(document), "fixture"), "");
            } else if (status != DRW_OK) {
                EXPECT_STRNE(drw_error_message(document), "") << "surface " << n;
            }
            drw_free(document);
            ASSERT_EQ(krnTestLiveBlocks(""), before) << "surface " << n << " leaked";
        }
        EXPECT_TRUE(finished) << "still failing after 50 surfaces";
        if (operation.firstSurfaceError != nullptr) {
            EXPECT_GT(failures, 0) << "no surface was failed";
        }
        EXPECT_GT(failures, 0) << "no surface was failed";
    }
}

TEST(CairoFaults, AnOutputThatRefusesIsAnOutputFailureForEachFormat) {
    const Bytes bytes = fixture();
    const int64_t before = krnTestLiveBlocks("");
    // The SVG both written as elements and painted by cairo.
    for (const Operation& operation : kOperations) {
        if (operation.format == DRW_FORMAT_DRW) continue;
        for (const bool textAsPaths : {false, true}) {
            if (textAsPaths && operation.format != DRW_FORMAT_SVG) continue;
            const drw_format format = operation.format;
            drw_document* document = drw_new();
            ASSERT_EQ(drw_load_memory(document, bytes.data(), bytes.size(), "fixture"), DRW_OK);
            Output whole{SIZE_MAX, 0};
            ASSERT_EQ(exportTo(document, format, &whole, textAsPaths), DRW_OK)
                << drw_error_message(document);
            // Refused at once, part way and at the last byte.
            for (const size_t room : {size_t{0}, whole.taken / 2, whole.taken - 1}) {
                SCOPED_TRACE(std::string(operation.name) + (textAsPaths ? " painted" : "") +
                             " after " + std::to_string(room));
                Output output{room, 0};
                EXPECT_EQ(exportTo(document, format, &output, textAsPaths), DRW_ERR_IO);
                EXPECT_EQ(contains(drw_error_message(document), "the output refused it"), "");
                EXPECT_LE(output.taken, room);
            }
            drw_free(document);
            EXPECT_EQ(krnTestLiveBlocks(""), before);
        }
    }
}

} // namespace
} // namespace drwtest
