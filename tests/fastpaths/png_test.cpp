// PNG export: the fast default (on one thread and on several) and the smallest setting decode
// to the pixels a render gives, opaque and transparent; the smallest is no larger than the
// fast one; the fast file does not depend on the number of threads.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "examples.h"

namespace drwtest {
namespace {

struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

int append(void* userData, const void* data, size_t size) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(userData);
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
    return 0;
}

// The PNG's pixels as 8-bit RGBA, or an empty vector with the reason in `error`.
std::vector<uint8_t> decode(const std::vector<uint8_t>& file, int32_t& width, int32_t& height,
                            std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
        error = png.message;
        return {};
    }
    png.format = PNG_FORMAT_RGBA;
    width = static_cast<int32_t>(png.width);
    height = static_cast<int32_t>(png.height);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return {};
    }
    return pixels;
}

TEST(Png, EverySettingDecodesToTheRenderedPixels) {
    for (const Example& example : exampleDrawings()) {
        Document document(drw_new());
        ASSERT_EQ(drw_load_file(document.get(), example.path.c_str()), DRW_OK);
        for (const bool transparent : {false, true}) {
            drw_export_options options;
            drw_export_options_init(&options);
            options.width = 613;
            options.height = 409;
            options.transparent = transparent ? 1 : 0;
            drw_render_options render;
            drw_render_options_init(&render);
            render.width = options.width;
            render.height = options.height;
            render.transparent = options.transparent;
            std::vector<uint8_t> expected(613u * 409u * 4u);
            ASSERT_EQ(drw_render(document.get(), &render, DRW_PIXEL_RGBA, expected.data(), 613 * 4),
                      DRW_OK);
            size_t sizes[2] = {0, 0};
            // The fast encoding deflates bands of rows on several threads: one, and several.
            for (const auto& [compression, threads] :
                 {std::pair{DRW_PNG_FAST, 1}, std::pair{DRW_PNG_FAST, 4},
                  std::pair{DRW_PNG_SMALLEST, 0}}) {
                SCOPED_TRACE(example.name + (transparent ? " transparent" : " opaque") +
                             (compression == DRW_PNG_FAST ? " fast" : " smallest") + " on " +
                             std::to_string(threads) + " threads");
                options.png_compression = compression;
                options.threads = threads;
                std::vector<uint8_t> file;
                ASSERT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &options, append, &file),
                          DRW_OK)
                    << drw_error_message(document.get());
                int32_t width = 0;
                int32_t height = 0;
                std::string error;
                const std::vector<uint8_t> pixels = decode(file, width, height, error);
                ASSERT_FALSE(pixels.empty()) << error;
                EXPECT_EQ(width, 613);
                EXPECT_EQ(height, 409);
                EXPECT_TRUE(pixels == expected);
                sizes[compression] = file.size();
            }
            EXPECT_LE(sizes[DRW_PNG_SMALLEST], sizes[DRW_PNG_FAST]);
        }
    }
}

// The fast encoding deflates the image in runs of rows that depend on its size alone, taken by
// whichever thread is free: the file is the same bytes on any number of threads. A tall image
// has many more runs than threads; a short one has a single run.
TEST(Png, TheFastFileIsTheSameBytesOnAnyNumberOfThreads) {
    Document document(drw_new());
    ASSERT_EQ(drw_load_file(document.get(), examplePath("chart").c_str()), DRW_OK);
    for (const auto& [width, height] : {std::pair{257, 3001}, std::pair{1200, 7}}) {
        for (const bool transparent : {false, true}) {
            drw_export_options options;
            drw_export_options_init(&options);
            options.width = width;
            options.height = height;
            options.transparent = transparent ? 1 : 0;
            std::vector<uint8_t> first;
            for (const int threads : {1, 3, 16}) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                             (transparent ? " transparent" : " opaque") + " on " +
                             std::to_string(threads) + " threads");
                options.threads = threads;
                std::vector<uint8_t> file;
                ASSERT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &options, append, &file),
                          DRW_OK)
                    << drw_error_message(document.get());
                if (first.empty()) {
                    first = file;
                    int32_t w = 0;
                    int32_t h = 0;
                    std::string error;
                    EXPECT_FALSE(decode(file, w, h, error).empty()) << error;
                    EXPECT_EQ(w, width);
                    EXPECT_EQ(h, height);
                }
                EXPECT_TRUE(file == first);
            }
        }
    }
}

// The encoder's threads start before the image is painted; an image refused over a limit
// stops them and writes nothing.
TEST(Png, AnImageOverTheLimitStopsTheEncoder) {
    Document document(drw_new());
    ASSERT_EQ(drw_load_file(document.get(), examplePath("chart").c_str()), DRW_OK);
    ASSERT_EQ(drw_set_limit(document.get(), DRW_LIMIT_IMAGE_BYTES, 1000u * 1000u * 4u), DRW_OK);
    drw_export_options options;
    drw_export_options_init(&options);
    options.width = 2000;
    options.height = 2000;
    options.threads = 8;
    std::vector<uint8_t> file;
    EXPECT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &options, append, &file),
              DRW_ERR_TOO_LARGE);
    EXPECT_TRUE(file.empty());
}

TEST(Png, AnUnknownCompressionIsRefused) {
    Document document(drw_new());
    ASSERT_EQ(drw_load_file(document.get(), examplePath(exampleStems().front()).c_str()), DRW_OK);
    drw_export_options options;
    drw_export_options_init(&options);
    options.png_compression = static_cast<drw_png_compression>(7);
    std::vector<uint8_t> file;
    EXPECT_EQ(drw_export(document.get(), DRW_FORMAT_PNG, &options, append, &file),
              DRW_ERR_ARGUMENT);
    EXPECT_NE(std::string(drw_error_message(document.get())).find("compression"),
              std::string::npos);
    EXPECT_TRUE(file.empty());
}

} // namespace
} // namespace drwtest
