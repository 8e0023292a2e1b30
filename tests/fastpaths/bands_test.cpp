// Large images are painted in horizontal bands on several threads: the pixels must be the ones
// one thread paints, at every band seam, for every example and every kind of pen, brush, text
// and picture that crosses a seam, and progress and stopping must behave as on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "drw_format.h"
#include "examples.h"
#include "object_builder.h"

namespace drwtest {
namespace {

struct DocumentDeleter {
    void operator()(drw_document* document) const { drw_free(document); }
};
using Document = std::unique_ptr<drw_document, DocumentDeleter>;

Document fromFile(const std::string& path) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_file(document.get(), path.c_str()), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

Document fromBytes(const Bytes& bytes) {
    Document document(drw_new());
    EXPECT_EQ(drw_load_memory(document.get(), bytes.data(), bytes.size(), "seams"), DRW_OK)
        << drw_error_message(document.get());
    return document;
}

std::vector<uint8_t> render(drw_document* document, drw_render_options options, int32_t threads) {
    options.threads = threads;
    const size_t stride = static_cast<size_t>(options.width) * 4;
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(options.height), 0xAB);
    EXPECT_EQ(drw_render(document, &options, DRW_PIXEL_RGBA_PREMULTIPLIED, pixels.data(), stride),
              DRW_OK)
        << drw_error_message(document);
    return pixels;
}

// Rows that differ between two renders, as "row r (n pixels)", at most a few of them.
std::string differingRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                          int32_t width) {
    std::string rows;
    int listed = 0;
    const size_t stride = static_cast<size_t>(width) * 4;
    for (size_t row = 0; row * stride < a.size() && listed < 5; ++row) {
        int pixels = 0;
        for (size_t x = 0; x < stride; x += 4)
            pixels += std::memcmp(&a[row * stride + x], &b[row * stride + x], 4) != 0 ? 1 : 0;
        if (pixels == 0) continue;
        rows += " row " + std::to_string(row) + " (" + std::to_string(pixels) + " pixels)";
        ++listed;
    }
    return rows;
}

drw_render_options sized(int32_t width, int32_t height) {
    drw_render_options options;
    drw_render_options_init(&options);
    options.width = width;
    options.height = height;
    return options;
}

// Renders on one thread and then on each of `threadCounts`, and expects every banded image to
// be the one-thread image; `what` names the case.
void expectAsOnOneThread(drw_document* document, const drw_render_options& options,
                         std::span<const int32_t> threadCounts, const std::string& what) {
    const std::vector<uint8_t> one = render(document, options, 1);
    for (int32_t threads : threadCounts) {
        SCOPED_TRACE(what + " on " + std::to_string(threads) + " threads" +
                     (options.transparent ? ", transparent" : ""));
        const std::vector<uint8_t> banded = render(document, options, threads);
        EXPECT_TRUE(banded == one) << differingRows(banded, one, options.width);
    }
}

std::string sizeName(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Thread counts whose seams fall on even and odd rows, more bands than processors, and more
// threads than the image has room for bands.
constexpr int32_t kThreadCounts[] = {2, 3, 7, 16, 1000};

TEST(Bands, EveryExampleIsPaintedAsOneThreadPaintsIt) {
    for (const Example& example : exampleDrawings()) {
        Document document = fromFile(example.path);
        for (const auto& [width, height, transparent] :
             {std::tuple{1024, 1024, false}, std::tuple{777, 1201, true}}) {
            drw_render_options options = sized(width, height);
            options.transparent = transparent ? 1 : 0;
            expectAsOnOneThread(document.get(), options, kThreadCounts,
                                example.name + " " + sizeName(width, height));
        }
    }
}

// A drawing of 1000 x 1000 file units whose objects cross every row of a 1024-pixel image
// somewhere: lines of every pen style and several widths, horizontal ones at steps that are
// not whole pixels, diagonals, polylines zigzagging across, curves, ellipses and arcs,
// rectangles with each hatch and solid brushes, texts, and a picture.
drw::ObjectRecord penned(drw::ObjectRecord record, uint8_t style, int16_t width, uint32_t colour) {
    return withPen(record, style, width, colour);
}

Bytes seamDrawing() {
    DrwBuilder builder = drawingOfVersion(4);
    // The corners, so that the view is the same whatever the objects cover.
    builder.object(penned(lineRecord(0, 0, 1, 0), 0, 0, 0x000000));
    builder.object(penned(lineRecord(999, 1000, 1000, 1000), 0, 0, 0x000000));
    const uint8_t styles[] = {0, 1, 2, 3, 4, 5};
    const int16_t widths[] = {0, 4, 10, 35, 120}; // five times the drawing units
    int16_t y = 3;
    uint32_t colour = 0x102030;
    for (uint8_t style : styles) {
        for (int16_t width : widths) {
            colour = colour * 2654435761u + 0x9E3779B9u;
            const uint32_t rgb = colour & 0xFFFFFF;
            // Horizontal, at 1000 / 1024 pixels a unit plus a fraction of a step.
            builder.object(penned(lineRecord(20, y, 980, y), style, width, rgb));
            builder.object(penned(lineRecord(20, y + 7, 980, static_cast<int16_t>(y + 8)), style,
                                  width, rgb ^ 0x00FF00));
            // Steep and shallow diagonals through the whole height.
            builder.object(
                penned(lineRecord(static_cast<int16_t>(y), 0, static_cast<int16_t>(1000 - y), 1000),
                       style, width, rgb ^ 0xFF0000));
            builder.object(penned(lineRecord(0, static_cast<int16_t>(1000 - y), 1000, y), style,
                                  width, rgb ^ 0x0000FF));
            // A zigzag polyline down the image and a closed curve across a seam.
            drw::ObjectRecord zigzag = pointListRecord(drw::kFilePolyline, 12, 0x00);
            withPen(zigzag, style, width, rgb);
            std::vector<drw::FilePoint> points;
            for (int16_t i = 0; i < 12; ++i)
                points.push_back({static_cast<int16_t>(y * 3 % 900 + (i % 2) * 80),
                                  static_cast<int16_t>(i * 90 + y % 11)});
            builder.object(zigzag).points(points);
            drw::ObjectRecord curve = pointListRecord(drw::kFileFilledCurve, 4, 0x40, rgb);
            withPen(curve, style, width, rgb ^ 0x808080);
            builder.object(curve).points({{static_cast<int16_t>(y), 240},
                                          {static_cast<int16_t>(y + 150), 270},
                                          {static_cast<int16_t>(y + 60), 520},
                                          {static_cast<int16_t>(y - 20), 760}});
            // An ellipse and an arc whose edges pass the seams.
            builder.object(penned(frameRecord(drw::kFileEllipse, static_cast<int16_t>(y), 230,
                                              static_cast<int16_t>(y + 90), 281, 0x00),
                                  style, width, rgb));
            builder.object(
                penned(arcRecord(drw::kFileArc, static_cast<int16_t>(y + 10), 480,
                                 static_cast<int16_t>(y + 200), 770, 0, 0, 1000, 1000, 0x00),
                       style, width, rgb));
            y = static_cast<int16_t>(y + 31);
        }
    }
    // Brushes: solid and every hatch, on rectangles that straddle the seams of 2, 3 and 4 bands.
    const uint8_t brushes[] = {0x40, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    int16_t x = 10;
    for (uint8_t brush : brushes) {
        for (int16_t top : {int16_t{240}, int16_t{320}, int16_t{490}, int16_t{660}}) {
            builder.object(penned(frameRecord(drw::kFileRectangle, x, top, x + 60,
                                              static_cast<int16_t>(top + 33), brush, 0x2050A0),
                                  1, 5, 0x000000));
        }
        x = static_cast<int16_t>(x + 70);
    }
    // Texts whose letters are cut by seams.
    for (int16_t top : {int16_t{236}, int16_t{322}, int16_t{495}, int16_t{744}}) {
        drw::ObjectRecord text = textRecord(60, 0, 0);
        withOrigin(text, 520, top);
        withPen(text, 0, 0, 0x202020);
        builder.object(text).record(drw::kRecordString, stringData("Seams gVjq 0123"));
    }
    // A picture of 3 x 5 pixels stretched over a seam, and one of 40 x 40 shrunk over it.
    const auto picture = [&](int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t w,
                             int16_t h) {
        Bytes pixels;
        for (int i = 0; i < w * h; ++i)
            for (int channel = 0; channel < 3; ++channel)
                pixels.push_back(static_cast<uint8_t>(i * 53 + channel * 91));
        builder.object(bitmapRecord(left, top, right, bottom, w, h))
            .record(drw::kRecordPoints,
                    bitmapRowData(static_cast<uint16_t>(w), static_cast<uint16_t>(h), pixels));
    };
    picture(700, 200, 760, 300, 3, 5);
    picture(780, 470, 800, 560, 40, 40);
    return builder.end().bytes();
}

TEST(Bands, EveryPenBrushTextAndPictureIsTheSameAtTheSeams) {
    Document document = fromBytes(seamDrawing());
    for (const auto& [width, height] : {std::pair{1024, 1024}, std::pair{1000, 999}}) {
        expectAsOnOneThread(document.get(), sized(width, height), kThreadCounts,
                            sizeName(width, height));
    }
}

// Turned text is drawn upright into a mask and turned into place, where cairo samples the mask
// between pixels through a matrix rounded to fixed point at the centre of the pixels painted:
// a band that holds only part of the text must sample it as the whole image does. Texts of
// several sizes at angles that are not quarter turns, long enough to reach across seams, and
// a few turned past the view's edges.
Bytes turnedTextDrawing() {
    DrwBuilder builder = drawingOfVersion(4);
    builder.object(penned(lineRecord(0, 0, 1, 0), 0, 0, 0x000000));
    builder.object(penned(lineRecord(999, 1000, 1000, 1000), 0, 0, 0x000000));
    const int16_t turns[] = {150, 300, 450, 600, 1234, 1999, 2250, 3300, -450};
    const uint16_t heights[] = {14, 40, 90};
    int16_t y = 40;
    uint32_t colour = 0x204060;
    for (uint16_t height : heights) {
        for (int16_t turn : turns) {
            colour = colour * 2654435761u + 0x9E3779B9u;
            drw::ObjectRecord text = textRecord(height, 0, 0);
            withOrigin(text, static_cast<int16_t>(120 + (turn & 0xFF)), y);
            text.rotation = turn;
            withPen(text, 0, 0, colour & 0xFFFFFF);
            builder.object(text).record(drw::kRecordString, stringData("Turned gVjq 0123 HAND"));
            y = static_cast<int16_t>(y + 37);
        }
    }
    for (int16_t x : {int16_t{-40}, int16_t{960}}) {
        drw::ObjectRecord text = textRecord(60, 0, 0);
        withOrigin(text, x, 500);
        text.rotation = 700;
        withPen(text, 0, 0, 0x3060C0);
        builder.object(text).record(drw::kRecordString, stringData("Past the edge"));
    }
    return builder.end().bytes();
}

TEST(Bands, TurnedTextIsSampledAsOnOneThread) {
    Document document = fromBytes(turnedTextDrawing());
    for (const auto& [width, height] :
         {std::pair{1024, 1024}, std::pair{1333, 1777}, std::pair{2900, 2900}}) {
        for (bool transparent : {false, true}) {
            drw_render_options options = sized(width, height);
            options.transparent = transparent ? 1 : 0;
            constexpr int32_t kTurnedThreads[] = {2, 3, 7, 15, 64};
            expectAsOnOneThread(document.get(), options, kTurnedThreads, sizeName(width, height));
        }
    }
}

// Many texts of a few sizes, the sizes taking turns, so that every band's drawing context
// changes its font at nearly every text while the other bands draw the same fonts: cairo 1.16
// aborted now and then when one thread let go of a font as another took it up again.
Bytes manyTextsDrawing() {
    DrwBuilder builder = drawingOfVersion(4);
    builder.object(penned(lineRecord(0, 0, 1, 0), 0, 0, 0x000000));
    builder.object(penned(lineRecord(1999, 2000, 2000, 2000), 0, 0, 0x000000));
    const uint16_t heights[] = {9, 12, 17, 23, 31};
    int n = 0;
    for (int16_t y = 20; y < 1990; y += 13) {
        for (int16_t x = 0; x < 1950; x += 61, ++n) {
            drw::ObjectRecord text = textRecord(heights[n % 5], 0, 0);
            withOrigin(text, x, y);
            withPen(text, 0, 0, 0x102030u * static_cast<uint32_t>(n % 7));
            builder.object(text).record(drw::kRecordString, stringData("Wq 4"));
        }
    }
    return builder.end().bytes();
}

TEST(Bands, ManyTextsOfTakingTurnsSizesOnManyThreads) {
    Document document = fromBytes(manyTextsDrawing());
    // Six runs on 48 threads: the abort came now and then, not every time.
    constexpr int32_t kRuns[] = {48, 48, 48, 48, 48, 48};
    expectAsOnOneThread(document.get(), sized(1600, 1600), kRuns, "1600 x 1600");
}

// The logo's turned stamp at a size where the bands, their margins and the stamp's rows fall
// so that a band holds part of it far from its own edges.
TEST(Bands, TheLogoAtALargeSizeIsPaintedAsOneThreadPaintsIt) {
    const std::vector<Example> examples = exampleDrawings();
    const auto logo = std::find_if(examples.begin(), examples.end(), [](const Example& example) {
        return example.name == "logo.drw";
    });
    ASSERT_NE(logo, examples.end());
    Document document = fromFile(logo->path);
    for (bool transparent : {false, true}) {
        drw_render_options options = sized(4000, 3000);
        options.transparent = transparent ? 1 : 0;
        constexpr int32_t kLogoThreads[] = {3, 15, 64};
        expectAsOnOneThread(document.get(), options, kLogoThreads, "logo 4000 x 3000");
    }
}

struct Progress {
    std::vector<size_t> done;
    size_t total = 0;
    size_t stopAt = 0; // nonzero: stop once this many are done
};

int onProgress(void* userData, size_t done, size_t total) {
    auto& progress = *static_cast<Progress*>(userData);
    progress.done.push_back(done);
    progress.total = total;
    return progress.stopAt != 0 && done >= progress.stopAt ? 1 : 0;
}

TEST(Bands, ProgressRisesToTheTotalAndStoppingStopsEveryBand) {
    Document document = fromBytes(seamDrawing());
    drw_render_options options = sized(1024, 1024);
    options.threads = 4;
    Progress progress;
    options.progress = onProgress;
    options.progress_data = &progress;
    std::vector<uint8_t> pixels(1024u * 1024u * 4u);
    ASSERT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 1024 * 4),
              DRW_OK);
    ASSERT_FALSE(progress.done.empty());
    EXPECT_GT(progress.total, 0u);
    EXPECT_EQ(progress.done.front(), 0u);
    EXPECT_EQ(progress.done.back(), progress.total);
    for (size_t i = 1; i < progress.done.size(); ++i)
        EXPECT_LE(progress.done[i - 1], progress.done[i]);

    Progress stopping;
    stopping.stopAt = 1;
    options.progress_data = &stopping;
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 1024 * 4),
              DRW_ERR_CANCELLED);
    EXPECT_LT(stopping.done.back(), stopping.total);
}

TEST(Bands, ANegativeThreadCountIsRefused) {
    Document document = fromBytes(seamDrawing());
    drw_render_options options = sized(64, 64);
    options.threads = -1;
    std::vector<uint8_t> pixels(64u * 64u * 4u);
    EXPECT_EQ(drw_render(document.get(), &options, DRW_PIXEL_RGBA, pixels.data(), 64 * 4),
              DRW_ERR_ARGUMENT);
    EXPECT_NE(std::string(drw_error_message(document.get())).find("threads"), std::string::npos);
}

} // namespace
} // namespace drwtest
