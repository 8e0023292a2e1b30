// Hatches on a PDF page: painted as a tiling pattern of lines, not as a picture, so that a
// viewer draws lines in the brush colour at any resolution.
#include <gtest/gtest.h>
#include <cairo-pdf.h>

#include "filter_host.h"
#include "paint_support.h"
#include "raster_cairo.h"
#include "svg_support.h"

namespace {

using namespace painttest;

// Cairo hands over the document in chunks, possibly many, so each is appended. The explicit size
// matters because PDF data is binary and may contain zero bytes.
cairo_status_t appendPdf(void* user, const unsigned char* data, unsigned int size) {
    static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), size);
    return CAIRO_STATUS_SUCCESS;
}

TEST(PdfHatch, IsATilingPatternOfLinesThatViewersDrawInTheBrushColour) {
    for (const uint32_t hatch : {VEC_HATCH_HORIZONTAL, VEC_HATCH_DIAGCROSS}) {
        // Names the hatch in any failure message, since both loop passes run the same checks.
        SCOPED_TRACE("hatch " + std::to_string(hatch));
        Drawing drawing;
        VecRectangle r =
            rectangle(px(10, 10), px(190, 190), nullPen(), brush(kGreen, VEC_BRUSH_HATCHED, hatch));
        drawing.add(r);
        drawing.setViewport(0, 0, 200, 200);
        std::string pdf;
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendPdf, &pdf, 200, 200);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "hatch");
        KrnDC context = krnCreateSurfaceDC(surface, 200, 200);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(vecPaint(context, drawing.get(), 1), 1);
        krnDeleteBitmapDC(context);
        // Finishing makes cairo write the last page and the trailer through appendPdf, so pdf is
        // complete only after this and must still be alive here.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);

        // Searching the raw bytes works because images and tiling patterns are stream objects,
        // whose dictionaries stay readable even when their contents are compressed.
        EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos) << "no picture in the page";
        EXPECT_NE(pdf.find("/PatternType 1"), std::string::npos) << "a tiling pattern";

        const std::string file = drwtest::tempPath("hatch" + std::to_string(hatch) + ".pdf");
        svgtest::writeFile(file, pdf);
        const std::string stem = drwtest::tempPath("hatch" + std::to_string(hatch));
        std::string log;
        // At 72 dpi one point becomes one pixel, so the 200 by 200 page gives a 200 by 200 image.
        // With -singlefile the output is stem plus ".png", without a page number.
        ASSERT_EQ(svgtest::run("pdftoppm -r 72 -png -singlefile " + svgtest::quoted(file) + " " +
                                   svgtest::quoted(stem),
                               &log),
                  0)
            << log;
        drwtest::RgbImage page;
        std::string error;
        ASSERT_TRUE(drwtest::readPng(stem + ".png", page, error)) << error;
        int64_t green = 0, white = 0, other = 0;
        // Samples 140 by 140 pixels, 20 in from the rectangle's edges at 10 and 190, so its border
        // cannot affect the counts.
        for (int32_t y = 30; y < 170; ++y) {
            for (int32_t x = 30; x < 170; ++x) {
                const uint8_t* p = page.at(x, y);
                // Antialiased line edges such as (128, 255, 128) fall in none of the three counts:
                // red equals blue and green is no lower.
                if (p[0] < 96 && p[1] > 200 && p[2] < 96)
                    ++green;
                else if (p[0] > 240 && p[1] > 240 && p[2] > 240)
                    ++white;
                else if (!(p[1] >= p[0] && p[0] == p[2]))
                    ++other; // not a shade of the green
            }
        }
        // Of 19600 pixels, more than 1633 must be green and more than 4900 white, so neither a
        // solid fill nor an empty one passes.
        EXPECT_GT(green, 140 * 140 / 12) << "lines in the brush colour";
        EXPECT_GT(white, 140 * 140 / 4) << "gaps between them";
        EXPECT_EQ(other, 0) << "no colour but the brush's";
    }
}

} // namespace
