// libdrw's renders: pixel for pixel what the filter's raster load delivers, in each pixel
// format and stride, with other backgrounds, a choice of layers, onto a caller's cairo
// context, and within the image limit.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "examples.h"
#include "filter_host.h"
#include "png_image.h"

namespace drwtest {
namespace {

// Renders the example drawings through drw_render, drw_render_cairo and drw_export, and checks
// either the bytes that come out or the status and message of a refusal. A test loads its document
// with loaded(), fills its options with sized(), and passes both to rendered(), which expects
// success; where a refusal or the progress is the subject it calls the library directly. The
// options hold plain pointers to the layer list and the progress data, so whatever they point at
// must live until the render returns. Each document is owned by a unique_ptr and freed when its
// scope ends.
struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

// A failed load is recorded but the document is still returned: gtest's ASSERT macros return void
// and so cannot be used in a function with a result.
Document loaded(const std::string& path) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_file(document.get(), path.c_str()), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

// The defaults go in first and the size after them; the other way round the init could overwrite
// the size. Tests then change single fields of the result.
drw_render_options sized(int32_t width, int32_t height) {
    drw_render_options options;
    drw_render_options_init(&options);
    options.width = width;
    options.height = height;
    return options;
}

// A render into a buffer of `stride` bytes a row (0: as tight as the format allows).
std::vector<uint8_t> rendered(drw_document* document, const drw_render_options& options,
                              drw_pixel_format format, size_t stride = 0) {
    const size_t bytes = format == DRW_PIXEL_RGB ? 3 : 4;
    // The tight stride has no padding to a multiple of four: 161 pixels of RGB give rows of 483
    // bytes.
    if (stride == 0) stride = static_cast<size_t>(options.width) * bytes;
    // The fill of 0xAB marks bytes the render did not write, which is how the padding check in the
    // first test works.
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(options.height), 0xAB);
    EXPECT_EQ(drw_render(document, &options, format, pixels.data(), stride), DRW_OK)
        << drw_error_message(document);
    return pixels;
}

// Adds nothing to FilterTest; it gives these tests a suite name of their own.
class Render : public FilterTest {};

TEST_F(Render, PixelsAreTheFiltersRasterRowsInEveryFormatAndStride) {
    // 161 pixels make RGB rows of 483 bytes, so a row rounded up to four bytes would shift all the
    // rows after it. 1 x 1 is the smallest image, and 37 x 300 is much taller than wide. One
    // document serves all four sizes, so a render that changed it would spoil the next.
    const std::pair<int32_t, int32_t> sizes[] = {{160, 120}, {161, 97}, {1, 1}, {37, 300}};
    for (const Example& example : exampleDrawings()) {
        Document document = loaded(example.path);
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(example.name + " " + std::to_string(width) + " x " +
                         std::to_string(height));
            const RasterResult rows = callLoadRaster(example.path, width, height);
            ASSERT_EQ(rows.status, 1);
            const RgbImage expected = imageFromRows(width, rows.rows);
            const drw_render_options options = sized(width, height);
            // Vector equality covers the length as well as the bytes. EXPECT_TRUE keeps the pixel
            // buffers out of the failure message.
            EXPECT_TRUE(rendered(document.get(), options, DRW_PIXEL_RGB) == expected.pixels);

            // Wider rows keep their padding; RGBA of an opaque image is the same colour.
            const size_t stride = static_cast<size_t>(width) * 4 + 12;
            // Both formats share one check because an alpha of 255 leaves premultiplied colour
            // unchanged. At a width of 160 the stride is 652: 640 bytes of pixels and 12 of
            // padding.
            for (const drw_pixel_format format : {DRW_PIXEL_RGBA, DRW_PIXEL_RGBA_PREMULTIPLIED}) {
                const std::vector<uint8_t> rgba = rendered(document.get(), options, format, stride);
                // The flag ends both loops at the first difference, so a wrong image gives one
                // failure and not one for each pixel.
                bool same = true;
                for (int32_t y = 0; y < height && same; ++y) {
                    const uint8_t* row = rgba.data() + static_cast<size_t>(y) * stride;
                    for (int32_t x = 0; x < width && same; ++x)
                        same = std::memcmp(row + 4 * x, expected.at(x, y), 3) == 0 &&
                               row[4 * x + 3] == 255;
                    // The first and the last byte of the padding are looked at, offsets 640 and
                    // 651 of a row 160 pixels wide.
                    same = same && row[4 * width] == 0xAB && row[stride - 1] == 0xAB;
                }
                EXPECT_TRUE(same) << "format " << format;
            }
        }
    }
}

TEST_F(Render, BackgroundsAndTransparency) {
    const Example example = exampleDrawings().front();
    Document document = loaded(example.path);
    drw_render_options options = sized(120, 90);
    // The fitted view leaves a margin: the top-left pixel is background.
    options.background = 0x336699;
    // The three channels of 0x336699 differ, so a render that swapped red and blue would fail on
    // the first pixel.
    const std::vector<uint8_t> coloured = rendered(document.get(), options, DRW_PIXEL_RGB);
    EXPECT_EQ(coloured[0], 0x33);
    EXPECT_EQ(coloured[1], 0x66);
    EXPECT_EQ(coloured[2], 0x99);

    // The background colour stays set: transparency has to win over it, leaving alpha 0 in the
    // corner pixel that was coloured before.
    options.transparent = 1;
    const std::vector<uint8_t> clear = rendered(document.get(), options, DRW_PIXEL_RGBA);
    EXPECT_EQ(clear[3], 0);
    size_t opaque = 0;
    // Starting at 3 and stepping by 4 visits the alpha bytes alone. Of the 120 x 90 = 10800 pixels
    // more than 108 must be fully opaque, so an empty image cannot pass.
    for (size_t i = 3; i < clear.size(); i += 4)
        opaque += clear[i] == 255;
    EXPECT_GT(opaque, clear.size() / 4 / 100) << "the drawing is missing";
    // Premultiplied colour never exceeds its alpha.
    const std::vector<uint8_t> premultiplied =
        rendered(document.get(), options, DRW_PIXEL_RGBA_PREMULTIPLIED);
    // Straight colour would fail here: a half covered red pixel is about 128, 0, 0, 128 when
    // premultiplied but 255, 0, 0, 128 when not.
    for (size_t i = 0; i < premultiplied.size(); i += 4)
        ASSERT_LE(std::max({premultiplied[i], premultiplied[i + 1], premultiplied[i + 2]}),
                  premultiplied[i + 3]);
}

// The view must stay fitted to the whole drawing when few layers are chosen. Fitted to the chosen
// layers instead, their objects would move or grow and paint pixels that are clear in the full
// render.
TEST_F(Render, ALayerChoicePaintsThoseLayersInTheWholeDrawingsView) {
    for (const Example& example : exampleDrawings()) {
        SCOPED_TRACE(example.name);
        Document document = loaded(example.path);
        drw_render_options options = sized(200, 150);
        options.transparent = 1;
        const std::vector<uint8_t> whole = rendered(document.get(), options, DRW_PIXEL_RGBA);

        // The names are copied into strings because info is a local of the loop, and the list is
        // needed long after it.
        std::vector<std::string> names;
        for (size_t i = 0; i < drw_layer_count(document.get()); ++i) {
            drw_layer_info info;
            ASSERT_EQ(drw_get_layer(document.get(), i, &info), DRW_OK);
            names.push_back(info.name);
        }
        // The pointers are taken only once names is complete: growing that vector can move its
        // strings, and the characters of short strings move with them.
        std::vector<const char*> all;
        for (const std::string& name : names)
            all.push_back(name.c_str());
        // The list carries no count; the null pointer ends it.
        all.push_back(nullptr);
        options.layers = all.data();
        // Naming every layer must give the same bytes as leaving the list at its default.
        EXPECT_TRUE(rendered(document.get(), options, DRW_PIXEL_RGBA) == whole);

        // Each layer alone paints only where the whole drawing has paint.
        for (const std::string& name : names) {
            // This array lives for one turn of the loop, so options.layers must be set again
            // before any later render, as it is for the missing name below.
            const char* one[] = {name.c_str(), nullptr};
            options.layers = one;
            const std::vector<uint8_t> alone = rendered(document.get(), options, DRW_PIXEL_RGBA);
            size_t painted = 0;
            size_t outside = 0;
            for (size_t i = 3; i < alone.size(); i += 4) {
                painted += alone[i] != 0;
                // Counts pixels that have paint in this layer's render but none in the whole
                // drawing's.
                outside += alone[i] != 0 && whole[i] == 0;
            }
            EXPECT_EQ(outside, 0u) << name;
            // At least one of the 30000 pixels must stay clear, so a layer that filled the whole
            // image would fail.
            EXPECT_LT(painted, whole.size() / 4) << name;
        }
        const char* missing[] = {"no such layer", nullptr};
        options.layers = missing;
        std::vector<uint8_t> pixels(200 * 150 * 4);
        // Called directly because rendered() expects DRW_OK. The stride of 800 is 200 pixels of 4
        // bytes, and the message has to name the layer that was not found.
        EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 800),
                  DRW_ERR_ARGUMENT);
        EXPECT_NE(std::string(drw_error_message(document.get())).find("no such layer"),
                  std::string::npos);
    }
}

TEST_F(Render, OntoACallersCairoContextInItsUserSpace) {
    const Example example = exampleDrawings().front();
    Document document = loaded(example.path);
    drw_render_options options = sized(120, 90);
    options.transparent = 1;
    const std::vector<uint8_t> expected =
        rendered(document.get(), options, DRW_PIXEL_RGBA_PREMULTIPLIED);

    // The surface is 20 wider and 10 higher than the render, so with the translation of 10, 5 a
    // border is left on all four sides. A new image surface starts out transparent, and the border
    // must still be so afterwards.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 140, 100);
    cairo_t* cairo = cairo_create(surface);
    cairo_translate(cairo, 10, 5);
    cairo_matrix_t before;
    // Taken after the translation, so the comparison shows that the render puts back the caller's
    // own matrix and not the identity. The struct is six doubles, which lets memcmp compare it
    // exactly.
    cairo_get_matrix(cairo, &before);
    ASSERT_EQ(drw_render_cairo(document.get(), cairo, &options), DRW_OK)
        << drw_error_message(document.get());
    cairo_matrix_t after;
    cairo_get_matrix(cairo, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Cairo requires the flush before the surface's memory is read directly.
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    size_t differing = 0;
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 140; ++x) {
            uint32_t word;
            // ARGB32 is a 32-bit word in the machine's byte order with alpha in the top byte.
            // Copying the word and shifting it gives the same channels on any machine; its colours
            // are premultiplied, hence the format of the expected image.
            std::memcpy(&word, data + y * stride + 4 * x, 4);
            const bool inside = x >= 10 && x < 130 && y >= 5 && y < 95;
            uint8_t want[4] = {0, 0, 0, 0};
            // Surface pixel 10, 5 is the first of the expected image; pixel 11, 6 is at (1 * 120 +
            // 1) * 4 = byte 484.
            if (inside) std::memcpy(want, &expected[((y - 5) * 120 + (x - 10)) * 4], 4);
            const uint8_t got[4] = {static_cast<uint8_t>(word >> 16),
                                    static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
                                    static_cast<uint8_t>(word >> 24)};
            differing += std::memcmp(got, want, 4) != 0;
        }
    }
    EXPECT_EQ(differing, 0u);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}

TEST_F(Render, AnImageOverTheByteLimitIsRefusedBeforeItIsMade) {
    const Example example = exampleDrawings().front();
    Document document = loaded(example.path);
    // The limit is 40000 bytes: 100 x 100 pixels of 4 bytes meet it exactly and pass, while 101 x
    // 100 need 40400 and are refused.
    ASSERT_EQ(drw_set_limit(document.get(), DRW_LIMIT_IMAGE_BYTES, 100 * 100 * 4), DRW_OK);
    std::vector<uint8_t> pixels(101 * 100 * 4);
    drw_render_options options = sized(100, 100);
    // The stride of 404 fits both widths. The buffer spans 40400 bytes here and the render still
    // passes, so the caller's padding does not count towards the limit.
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 404), DRW_OK);
    options.width = 101;
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 404),
              DRW_ERR_TOO_LARGE);
    EXPECT_NE(std::string(drw_error_message(document.get())).find("limit"), std::string::npos);
    drw_export_options exportOptions;
    drw_export_options_init(&exportOptions);
    exportOptions.width = options.width;
    exportOptions.height = options.height;
    std::string out;
    // An export to PNG is held to the same limit. The sink drops its bytes, since only the status
    // matters.
    EXPECT_EQ(drw_export(
                  document.get(), DRW_FORMAT_PNG, &exportOptions,
                  [](void*, const void*, size_t) { return 0; }, &out),
              DRW_ERR_TOO_LARGE);
    // A stride short of a row and sizes of nothing are refused as arguments.
    options.width = 100;
    // 399 is one byte short of the 100 * 4 that a row needs.
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 399),
              DRW_ERR_ARGUMENT);
    options.height = 0;
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 400),
              DRW_ERR_ARGUMENT);
}

// The progress callback sees the objects painted of the total, and a nonzero answer stops the
// render (or export) with DRW_ERR_CANCELLED.
TEST_F(Render, TheProgressCallbackCountsObjectsAndCanCancel) {
    const Example example = exampleDrawings().front();
    Document document = loaded(example.path);
    struct Progress {
        size_t calls = 0;
        size_t lastDone = 0;
        size_t total = 0;
        // With the default no count reaches the stop, so the render runs to its end.
        size_t stopAt = SIZE_MAX;
    };
    auto onProgress = [](void* data, size_t done, size_t total) {
        Progress& p = *static_cast<Progress*>(data);
        // The counts must come as 0, 1, 2 and so on, without gaps or repeats; a full render of n
        // objects therefore makes n + 1 calls.
        EXPECT_EQ(done, p.calls);
        p.calls += 1;
        p.lastDone = done;
        p.total = total;
        return done >= p.stopAt ? 1 : 0;
    };
    std::vector<uint8_t> pixels(64 * 64 * 4);
    drw_render_options options = sized(64, 64);
    Progress whole;
    options.progress = onProgress;
    options.progress_data = &whole;
    ASSERT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 256), DRW_OK);
    // The cancelled render below stops at a count of 2, which is short of the end only when there
    // are more than two objects.
    EXPECT_GT(whole.total, 2u);
    EXPECT_EQ(whole.lastDone, whole.total);

    Progress stopped;
    stopped.stopAt = 2;
    options.progress_data = &stopped;
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 256),
              DRW_ERR_CANCELLED);
    // Calls with 0, 1 and 2 were made; the third answered nonzero and no other followed.
    EXPECT_EQ(stopped.calls, 3u);
    drw_export_options exportOptions;
    drw_export_options_init(&exportOptions);
    exportOptions.width = options.width;
    exportOptions.height = options.height;
    exportOptions.progress = options.progress;
    exportOptions.progress_data = options.progress_data;
    // The counter must start again at 0, because the callback compares it with done. Assigning in
    // place keeps the pointer in exportOptions good.
    stopped = Progress{};
    // The very first call, with nothing painted yet, already cancels.
    stopped.stopAt = 0;
    EXPECT_EQ(drw_export(
                  document.get(), DRW_FORMAT_SVG, &exportOptions,
                  [](void*, const void*, size_t) { return 0; }, nullptr),
              DRW_ERR_CANCELLED);
}

// A picture over the document's picture limit fails the load as too large, with the limit in
// the message; the limit belongs to the document, not to the thread.
TEST_F(Render, APictureOverTheDocumentsLimitFailsTheLoad) {
    std::string withPicture; // the logo holds a picture of 48 x 28 pixels
    for (const Example& e : exampleDrawings())
        if (e.name == "logo.drw") withPicture = e.path;
    ASSERT_FALSE(withPicture.empty());
    Document document(drw_new());
    // Set before the load, since the load is what applies it: 48 x 28 is 1344 pixels against 3.
    ASSERT_EQ(drw_set_limit(document.get(), DRW_LIMIT_PICTURE_PIXELS, 3), DRW_OK);
    EXPECT_EQ(drw_load_file(document.get(), withPicture.c_str()), DRW_ERR_TOO_LARGE);
    EXPECT_NE(std::string(drw_error_message(document.get())).find("limit of 3 pixels"),
              std::string::npos)
        << drw_error_message(document.get());
    EXPECT_EQ(drw_exceeded_limit(document.get()), DRW_LIMIT_PICTURE_PIXELS);
    // Loaded in the same thread while the first document still exists, so a limit kept outside the
    // document would make this load fail.
    Document other = loaded(withPicture);
}

} // namespace
} // namespace drwtest
