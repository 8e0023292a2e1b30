// Text: where it lands about its anchor, its height, rotation, weight, face and colour.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "geometry.h"
#include "geometry_fonts.h"
#include "paint_support.h"

namespace painttest {
namespace {

// Checks painted text and the text measuring behind it. The painting tests describe a text with
// TextSample, hand it to addText() and read the canvas back, as ink on either side of the anchor,
// as an ink box, or pixel by pixel against a second rendering. The tests of kerning and of
// decoration lines also ask the shared geometry for advances and line positions, and require the
// painted ink to agree with them. The last two tests paint nothing: they compare the geometry's
// measuring calls with each other and with cairo's own layout.
class PaintTextTest : public PaintTest {};

// The defaults give a plain black text, so a test sets only what it is about. The escapement is in
// tenths of a degree, counter-clockwise, and a weight of 400 is the normal one.
struct TextSample {
    std::u16string text = u"Hg";
    std::u16string face = u"Arial";
    double height = 30;
    uint32_t alignment = 0;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint32_t color = kBlack;
};

void addText(Drawing& drawing, const TextSample& sample, VecPoint anchor) {
    VecText t = describe<VecText>(VEC_TEXT);
    std::u16string text = sample.text;
    t.anchor = anchor;
    t.text = text.data();
    t.alignment = sample.alignment;
    t.height = sample.height;
    t.pen = pen(sample.color);
    t.fontSize = sizeof(LOGFONTW);
    t.font.lfEscapement = sample.escapement;
    t.font.lfWeight = sample.weight;
    t.font.lfItalic = sample.italic ? 1 : 0;
    t.font.lfUnderline = sample.underline ? 1 : 0;
    t.font.lfStrikeOut = sample.strikeOut ? 1 : 0;
    // At most 31 units are copied, which leaves the last of the 32 elements of the face name for
    // its terminating zero.
    std::copy_n(sample.face.begin(), std::min<size_t>(sample.face.size(), 31), t.font.lfFaceName);
    drawing.add(t);
}

// Ink on each side of the anchor (100, 100) of a 200 x 200 canvas, two pixels of slack.
struct Sides {
    bool left, right, above, below;
};

Sides inkSides(Canvas& canvas) {
    // Columns and rows 98 to 102 are in none of the four counts, so shading right at the anchor
    // does not count as a side.
    return {canvas.inkCount(0, 0, 98, 200) > 0, canvas.inkCount(103, 0, 200, 200) > 0,
            canvas.inkCount(0, 0, 200, 98) > 0, canvas.inkCount(0, 103, 200, 200) > 0};
}

struct InkBox {
    // The limits start inverted so that the first inked pixel sets all four. Right and bottom are
    // the last inked pixels themselves, so a height is bottom - top + 1. With a count of 0 the
    // limits mean nothing.
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int32_t count = 0;
};

InkBox inkBox(Canvas& canvas) {
    InkBox box;
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            if (!canvas.ink(x, y)) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            box.count += 1;
        }
    }
    return box;
}

TEST_F(PaintTextTest, AlignmentAndEscapementPlaceTheTextAboutItsAnchor) {
    struct Case {
        const char* name;
        uint32_t alignment;
        int32_t escapement;
        Sides expected;
    };
    // "Hg": the g reaches below the base line.
    const Case cases[] = {
        {"left, top", VEC_ALIGN_LEFT, 0, {false, true, false, true}},
        {"right, top", VEC_ALIGN_RIGHT, 0, {true, false, false, true}},
        {"centre, top", VEC_ALIGN_CENTER, 0, {true, true, false, true}},
        {"left, base line", VEC_ALIGN_BASELINE, 0, {false, true, true, true}},
        {"left, bottom", VEC_ALIGN_BOTTOM, 0, {false, true, true, false}},
        {"both vertical flags count as top",
         VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM,
         0,
         {false, true, false, true}},
        {"turned a quarter counter-clockwise runs upwards",
         VEC_ALIGN_LEFT,
         900,
         {false, true, true, false}},
        {"turned half way runs to the left, upside down",
         VEC_ALIGN_LEFT,
         1800,
         {true, false, true, false}},
        {"a full turn and a quarter is a quarter",
         VEC_ALIGN_LEFT,
         4500,
         {false, true, true, false}},
    };
    for (Target target : kTargets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on the " + targetName(target));
            Canvas canvas(200, 200);
            Drawing drawing;
            TextSample sample;
            sample.alignment = c.alignment;
            sample.escapement = c.escapement;
            addText(drawing, sample, px(100, 100));
            ASSERT_EQ(drawing.paint(canvas, target), 1);
            const Sides seen = inkSides(canvas);
            EXPECT_EQ(seen.left, c.expected.left) << "left";
            EXPECT_EQ(seen.right, c.expected.right) << "right";
            EXPECT_EQ(seen.above, c.expected.above) << "above";
            EXPECT_EQ(seen.below, c.expected.below) << "below";
            const InkBox box = inkBox(canvas);
            // The side checks alone would accept text that has drifted far away in the right
            // direction. This one limits the ink's extent in both directions.
            EXPECT_LT(std::max(box.right - box.left, box.bottom - box.top), 50)
                << "two letters of 30 pixels stay near the anchor";
        }
    }
}

TEST_F(PaintTextTest, HeightIsTheAbsoluteValueInDrawingUnits) {
    InkBox boxes[3];
    // The second height differs from the first only in sign and must give the same ink. The third
    // is twice the first and must give twice the height.
    const double heights[3] = {20, -20, 40};
    for (int i = 0; i < 3; ++i) {
        Canvas canvas(200, 200);
        Drawing drawing;
        TextSample sample;
        sample.text = u"H";
        sample.height = heights[i];
        addText(drawing, sample, px(20, 20));
        ASSERT_EQ(drawing.paint(canvas), 1);
        boxes[i] = inkBox(canvas);
        // An empty box would still hold its start values, and the height differences below would
        // be meaningless.
        ASSERT_GT(boxes[i].count, 0);
    }
    EXPECT_EQ(boxes[0].count, boxes[1].count);
    EXPECT_EQ(boxes[0].bottom - boxes[0].top, boxes[1].bottom - boxes[1].top);
    const int32_t h20 = boxes[0].bottom - boxes[0].top + 1;
    const int32_t h40 = boxes[2].bottom - boxes[2].top + 1;
    EXPECT_GE(h20, 12); // a capital is most of the em
    EXPECT_LE(h20, 20);
    // Both heights are rounded to whole pixels, hence the slack of 2.
    EXPECT_NEAR(h40, 2 * h20, 2);
}

TEST_F(PaintTextTest, WeightFaceAndColourComeFromTheFont) {
    // The assertion inside returns from this lambda only, not from the test, and it needs a
    // function that returns nothing. That is why the pixels come back through a parameter.
    auto render = [](const TextSample& sample, std::vector<Rgb>& pixels) {
        Canvas canvas(120, 40);
        Drawing drawing;
        addText(drawing, sample, px(5, 5));
        ASSERT_EQ(drawing.paint(canvas), 1);
        pixels.clear();
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 120; ++x)
                pixels.push_back(canvas.at(x, y));
        }
    };
    auto inked = [](const std::vector<Rgb>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [](Rgb c) { return !(c == kWhite); });
    };
    TextSample regular;
    regular.text = u"Hamburg";
    std::vector<Rgb> base, other;
    render(regular, base);
    ASSERT_GT(inked(base), 50);

    TextSample bold = regular;
    bold.weight = 700;
    render(bold, other);
    // At least a tenth more ink is asked for, so a slight change of shading does not pass as bold.
    EXPECT_GT(inked(other), inked(base) * 11 / 10) << "bold from weight 600 on";

    TextSample semi = regular;
    // One below the threshold: the picture must equal the regular one pixel for pixel, which rules
    // out a gradual thickening.
    semi.weight = 599;
    render(semi, other);
    EXPECT_EQ(other, base) << "599 is not bold";

    TextSample italic = regular;
    italic.italic = true;
    render(italic, other);
    EXPECT_NE(other, base);

    TextSample liberation = regular;
    liberation.face = u"Liberation Sans";
    // Equal pictures mean that both names lead to the same glyphs. This needs the same fonts to be
    // available wherever the test runs.
    render(liberation, other);
    EXPECT_EQ(other, base) << "Arial is drawn with its metric equivalent";

    TextSample serif = regular;
    serif.face = u"Liberation Serif";
    render(serif, other);
    EXPECT_NE(other, base) << "the face name is used";

    TextSample red = regular;
    red.color = kRed;
    render(red, other);
    // At least one pixel has to be covered entirely and show the pure colour.
    EXPECT_NE(std::find(other.begin(), other.end(), rgbOf(kRed)), other.end());
    // Red shaded towards white keeps its red at 255 and raises green and blue together. Shading by
    // subpixels would tint the edges and break the equality.
    for (const Rgb& c : other)
        EXPECT_TRUE(c.r == 255 && c.g == c.b) << c;
}

// Pairs of letters move by the face's kerning, as SVG clients and browsers shape them, and the
// alignment takes the kerned advance: "AV" pairs close up by about a thirteenth of the em each.
TEST_F(PaintTextTest, PairsOfLettersAreKernedAndAlignedByTheKernedAdvance) {
    TextSample sample;
    sample.text = u"AVAVAVAV";
    sample.height = 40;
    geo::TextRun run;
    VecText description = describe<VecText>(VEC_TEXT);
    std::u16string text = sample.text;
    description.text = text.data();
    description.height = sample.height;
    std::copy_n(sample.face.begin(), sample.face.size(), description.font.lfFaceName);
    // The run comes from the same kind of description as the painted text, so measuring and
    // painting start from equal input.
    ASSERT_TRUE(geo::textRun(description, run));
    geo::TextMetrics metrics;
    geo::CairoTextMeasure measure;
    ASSERT_TRUE(measure.measure(run, true, metrics));
    // The measured advance is for a text of size 1, so it is scaled by the height to get pixels.
    const double kerned = metrics.advance * sample.height;
    // The advance cairo gives without kerning.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cairo = cairo_create(surface);
    cairo_select_font_face(cairo, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    // The same font options as the geometry's, so that kerning is what remains to tell the two
    // advances apart.
    geo::setTextFontOptions(options);
    cairo_set_font_options(cairo, options);
    // cairo keeps its own copy of the options, so they can be released before the text is
    // measured.
    cairo_font_options_destroy(options);
    cairo_set_font_size(cairo, sample.height);
    cairo_text_extents_t plain;
    cairo_text_extents(cairo, "AVAVAVAV", &plain);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    // The margin is 7 × 40 / 20 = 14 pixels, a twentieth of the em for each pair. The kerning of
    // about a thirteenth gives some 21 pixels, so the check has room without passing for unkerned
    // text.
    EXPECT_LT(kerned, plain.x_advance - 7 * sample.height / 20) << "seven pairs close up";

    for (Target target : kTargets) {
        SCOPED_TRACE(targetName(target));
        for (const uint32_t alignment : {VEC_ALIGN_LEFT, VEC_ALIGN_RIGHT}) {
            Canvas canvas(400, 100);
            Drawing drawing;
            sample.alignment = alignment | VEC_ALIGN_BASELINE;
            // The anchor is 20 pixels from the edge the text starts at, so the text runs into the
            // canvas under either alignment.
            const double anchorX = alignment == VEC_ALIGN_LEFT ? 20 : 380;
            addText(drawing, sample, px(anchorX, 70));
            ASSERT_EQ(drawing.paint(canvas, target), 1);
            const InkBox box = inkBox(canvas);
            // The V's foot reaches to the end of its advance, the A's to the start of its own.
            const double left = alignment == VEC_ALIGN_LEFT ? anchorX : anchorX - kerned;
            EXPECT_NEAR(box.left, left, 2) << "alignment " << alignment;
            // The box's right is the last inked column, so the ink ends one further on.
            EXPECT_NEAR(box.right + 1, left + kerned, 2) << "alignment " << alignment;
        }
    }
}

// The underline and the strike-out: the ink the decorated text adds to the plain one lies on
// the lines the shared geometry's text run gives (the face's own), and covers them, on both
// targets, straight and turned.
TEST_F(PaintTextTest, UnderlineAndStrikeOutLieWhereTheTextRunPutsThem) {
    struct Case {
        const char* name;
        bool underline, strikeOut;
        int32_t escapement;
    };
    const Case cases[] = {
        {"underline", true, false, 0},
        {"strike-out", false, true, 0},
        {"both", true, true, 0},
        {"underline turned a quarter", true, false, 900},
        {"strike-out turned a third of a right angle", false, true, 300},
    };
    constexpr int32_t kSide = 500;
    // Near the lower left corner, which leaves room for the straight text to the right and for the
    // turned ones upwards.
    const VecPoint anchor = px(40, 450);
    for (Target target : kTargets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on the " + targetName(target));
            TextSample sample;
            sample.text = u"Hamburg quay";
            sample.height = 60;
            sample.alignment = VEC_ALIGN_BASELINE;
            sample.escapement = c.escapement;
            // Two canvases painted from samples that differ only in the two line flags, so each
            // pixel that differs was put there by a line.
            Canvas plain(kSide, kSide);
            Canvas decorated(kSide, kSide);
            {
                Drawing drawing;
                addText(drawing, sample, anchor);
                ASSERT_EQ(drawing.paint(plain, target), 1);
            }
            sample.underline = c.underline;
            sample.strikeOut = c.strikeOut;
            VecText description = describe<VecText>(VEC_TEXT);
            {
                Drawing drawing;
                addText(drawing, sample, anchor);
                ASSERT_EQ(drawing.paint(decorated, target), 1);
            }
            // Where the lines should be, in pixels (a drawing unit is a pixel, y flipped).
            description.anchor = anchor;
            description.text = sample.text.data();
            description.height = sample.height;
            description.alignment = sample.alignment;
            description.font.lfEscapement = sample.escapement;
            description.font.lfUnderline = c.underline;
            description.font.lfStrikeOut = c.strikeOut;
            std::copy_n(sample.face.begin(), sample.face.size(), description.font.lfFaceName);
            geo::TextRun run;
            ASSERT_TRUE(geo::textRun(description, run));
            geo::TextMetrics metrics;
            geo::CairoTextMeasure measure;
            ASSERT_TRUE(measure.measure(run, true, metrics));
            geo::TextLine lines[2];
            const int count = geo::textLines(run, metrics, lines);
            // One line for each flag that is set. The loops below rely on this count, as the
            // array's remaining elements are not filled.
            ASSERT_EQ(count, int{c.underline} + int{c.strikeOut});
            // Distance of pixel centre (x, y) along and across line i, in pixels.
            const auto frame = [&](int i, double x, double y, double& along, double& across) {
                const double ax = lines[i].from.x, ay = -lines[i].from.y;
                const double dx = lines[i].to.x - ax, dy = -lines[i].to.y - ay;
                const double length = std::hypot(dx, dy);
                along = ((x - ax) * dx + (y - ay) * dy) / length;
                across = (-(x - ax) * dy + (y - ay) * dx) / length;
                return length;
            };
            int32_t added = 0, outside = 0;
            for (int32_t y = 0; y < kSide; ++y) {
                for (int32_t x = 0; x < kSide; ++x) {
                    // Where a line crosses a glyph of its own colour the pixel does not change, so
                    // it is not counted as added.
                    if (decorated.at(x, y) == plain.at(x, y)) continue;
                    ++added;
                    bool near = false;
                    for (int i = 0; i < count; ++i) {
                        double along = 0, across = 0;
                        const double length = frame(i, x + 0.5, y + 0.5, along, across);
                        // Shaded edge pixels get 1.5 pixels of slack past either end and 1 pixel
                        // beyond half the thickness. With both lines asked for, being near one of
                        // them is enough.
                        near = near || (along > -1.5 && along < length + 1.5 &&
                                        std::fabs(across) < lines[i].thickness / 2 + 1);
                    }
                    if (!near) ++outside;
                }
            }
            EXPECT_EQ(outside, 0) << "of " << added << " pixels added";
            // Each line's centre is inked along its length, between the glyphs too.
            for (int i = 0; i < count; ++i) {
                // At a height of 60 the thickness has to lie between 2 and about 8.6 pixels.
                EXPECT_GT(lines[i].thickness, sample.height / 30);
                EXPECT_LT(lines[i].thickness, sample.height / 7);
                double along = 0, across = 0;
                // Only the length is wanted here. The point passed in and the two distances it
                // gives are not used.
                const double length = frame(i, 0, 0, along, across);
                EXPECT_GT(length, 5 * sample.height) << "the whole advance";
                int32_t bare = 0;
                // Walks the line's middle in steps of one pixel, leaving out the last pixel at
                // each end, which may be only partly covered.
                for (double t = 1; t < length - 1; t += 1) {
                    const double x =
                        lines[i].from.x + (lines[i].to.x - lines[i].from.x) * t / length;
                    const double y =
                        -lines[i].from.y - (lines[i].to.y - lines[i].from.y) * t / length;
                    // The cast drops the fraction and so picks the pixel that contains the point.
                    // A white one is a gap in the line.
                    if (decorated.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) == kWhite)
                        ++bare;
                }
                EXPECT_EQ(bare, 0) << "line " << i;
            }
            // The underline lies below the base line, the strike-out above it, within the em:
            // how far each line's start rises above the anchor, which is on the base line.
            const double a = c.escapement / 10.0 * (std::numbers::pi / 180.0);
            for (int i = 0; i < count; ++i) {
                // The part of the offset that points along the text's own upward direction, (-sin
                // a, cos a). For text turned a quarter this is minus the x offset, so an underline
                // to the right of the anchor has a negative rise, below its base line.
                const double rise = -(lines[i].from.x - anchor.x) * std::sin(a) +
                                    (lines[i].from.y - anchor.y) * std::cos(a);
                // With both flags set the underline is the first line. With the strike-out alone
                // index 0 is the strike-out, so the index by itself does not decide.
                if (c.underline && i == 0) {
                    EXPECT_LT(rise, -0.5) << "the underline is below the base line";
                    EXPECT_GT(rise, -0.25 * sample.height);
                } else {
                    // At a height of 60 the strike-out must start between 9 and 27 units above the
                    // base line, and the underline less than 15 below it.
                    EXPECT_GT(rise, 0.15 * sample.height) << "the strike-out is above it";
                    EXPECT_LT(rise, 0.45 * sample.height);
                }
            }
        }
    }
}

TEST_F(PaintTextTest, TextOutsideTheViewAndUnusableTextAreLeftOut) {
    struct Case {
        const char* name;
        TextSample sample;
        VecPoint anchor;
    };
    TextSample empty;
    empty.text = u"";
    TextSample tiny;
    tiny.height = 0.1;
    TextSample huge;
    huge.height = 1e9;
    TextSample loneSurrogate;
    // A high surrogate with no low one after it. The hex escape ends at the x, which is not a hex
    // digit, so the string is two units long.
    loneSurrogate.text = u"\xD800x";
    // In each of these cases painting still reports success and leaves the canvas white. The huge
    // sample is not among them, since part of it has to show.
    const Case cases[] = {
        {"empty", empty, px(10, 10)},
        {"too small to see", tiny, px(10, 10)},
        {"far outside", TextSample{}, px(1e12, -1e12)},
        {"anchor not a number", TextSample{}, {NAN, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(50, 50);
        Drawing drawing;
        addText(drawing, c.sample, c.anchor);
        ASSERT_EQ(drawing.paint(canvas), 1);
        EXPECT_EQ(canvas.inkCount(0, 0, 50, 50), 0);
    }
    // Text far larger than the view shows what of it falls into the view.
    {
        Canvas canvas(50, 50);
        Drawing drawing;
        huge.text = u"I";
        huge.alignment = VEC_ALIGN_CENTER | VEC_ALIGN_BASELINE;
        // The view is 1e8 pixels above the base line, a tenth of the em, and the centred letter
        // puts its stem over the view's middle. The stem is millions of pixels wide at this size,
        // so it covers all 50 columns.
        addText(drawing, huge, px(25, 25 + 1e8)); // the base line far below
        ASSERT_EQ(drawing.paint(canvas), 1);
        EXPECT_EQ(canvas.inkCount(0, 0, 50, 50), 50 * 50) << "inside the stem of the I";
    }
    // A broken UTF-16 sequence does not stop the painting: later objects still show.
    Canvas canvas(50, 50);
    Drawing drawing;
    addText(drawing, loneSurrogate, px(5, 5));
    auto r = rectangle(px(30, 30), px(40, 40), nullPen(), brush(kBlue));
    drawing.add(r);
    ASSERT_EQ(drawing.paint(canvas), 1);
    // This area ends where the rectangle begins, so the ink in it is from the text: what can be
    // shown of a broken sequence is shown.
    EXPECT_GT(canvas.inkCount(0, 0, 30, 30), 0);
    EXPECT_EQ(canvas.at(35, 35), rgbOf(kBlue));
}

// The ink of a text in one layout gives what the advance and the glyph box measured apart give,
// to the bit: kerned pairs (the box is of the glyphs before kerning), an italic's overhang,
// texts without ink, a zero byte, and runs that
// change face, weight and slant from one to the next, each against a measure of its own.
TEST_F(PaintTextTest, InkInOneLayoutEqualsTheAdvanceAndTheGlyphBoxApart) {
    struct Case {
        const char* family;
        bool bold, italic;
        std::string text;
    };
    // Texts with a zero byte are built with an explicit length, because a plain literal would end
    // at that byte when converted to a string.
    const Case cases[] = {
        {"Arial", false, false, "AVAVAV Tea"},
        {"Arial", true, false, "AVAVAV Tea"},
        {"Arial", true, true, "fjord f"},
        {"Arial", false, false, "fjord f"},
        {"serif", false, true, "Wavy"},
        {"No Such Face At All", false, false, "Wavy"},
        {"Arial", false, false, "   "},
        {"Arial", false, false, ""},
        {"Arial", false, false, std::string("AV\0WAW", 6)},
        {"Arial", false, false, std::string("\0AV", 3)},
    };
    // Kept for all cases and both rounds, while the one it is compared with is new for each case.
    // Anything left over from an earlier face, weight or slant, or a wrong result when a text
    // comes up a second time, shows as a difference.
    geo::CairoTextMeasure together;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") +
                         (c.italic ? " italic" : "") + " \"" + c.text + "\"");
            geo::TextRun run;
            run.face = c.family;
            run.bold = c.bold;
            run.italic = c.italic;
            run.text = c.text;
            run.size = 20;
            geo::CairoTextMeasure apart;
            geo::TextMetrics expected;
            geo::Box expectedBox;
            ASSERT_TRUE(apart.measure(run, true, expected));
            // False for a text that leaves no ink, such as spaces alone. The combined call must
            // then say so as well through the box's flag, and the limits are not compared.
            const bool boxed = apart.glyphBox(run, expectedBox);
            geo::TextMetrics metrics;
            geo::Box box;
            ASSERT_TRUE(together.measureInk(run, metrics, box));
            // Exact comparison on purpose: both ways must make the same sums in the same order,
            // and a tolerance would hide it if they did not.
            EXPECT_EQ(metrics.advance, expected.advance);
            EXPECT_EQ(metrics.ascent, expected.ascent);
            EXPECT_EQ(metrics.descent, expected.descent);
            EXPECT_EQ(metrics.capHeight, expected.capHeight);
            EXPECT_EQ(metrics.underlinePosition, expected.underlinePosition);
            EXPECT_EQ(metrics.strikeOutThickness, expected.strikeOutThickness);
            ASSERT_EQ(box.any, boxed);
            if (boxed) {
                EXPECT_EQ(box.minX, expectedBox.minX);
                EXPECT_EQ(box.minY, expectedBox.minY);
                EXPECT_EQ(box.maxX, expectedBox.maxX);
                EXPECT_EQ(box.maxY, expectedBox.maxY);
            }
        }
    }
}

} // namespace
} // namespace painttest

namespace painttest {
namespace {

// Equal to the bit, or on 32-bit x86 within a few units of the last place: Debian's cairo for
// i386 makes its sums in the x87 unit's wider registers, the project in SSE's doubles.
void expectSame(double value, double expected) {
#if defined(__i386__)
    // The tolerance is absolute up to a value of 1 and relative above it: an expected 200 allows
    // 2e-12.
    EXPECT_NEAR(value, expected, 1e-14 * std::fmax(1.0, std::fabs(expected)));
#else
    EXPECT_EQ(value, expected);
#endif
}

// What cairo itself gives for the text with the face's reference font: the kerned advance
// and the extents of the glyphs before kerning.
struct CairoRun {
    double advance = 0;
    cairo_text_extents_t extents{};
};

// The face's font must be in place before the call. The constructor fills the extents through the
// pointer it is given and leaves the kerned advance in the object, and both are in units of the
// reference size.
CairoRun cairoRun(geo::TextFace& face, const std::string& text) {
    CairoRun r;
    const geo::KernedGlyphs glyphs(face.font, text, false, &r.extents);
    r.advance = glyphs.advance;
    return r;
}

// Measures kept per glyph give cairo's own layout to the bit (see expectSame): for every kind of
// text (kerned pairs, accents, other scripts, glyphs the face lacks, four-byte characters, text cut
// by a zero byte, text that is not well-formed UTF-8, nothing but spaces) in faces with and without
// kerning, measured again once the glyphs are known, and for random runs of the same
// characters.
TEST_F(PaintTextTest, MeasuresKeptPerGlyphGiveCairosLayoutToTheBit) {
    struct Face {
        const char* family;
        bool bold, italic;
    };
    const Face faces[] = {{"Arial", false, false},
                          {"Arial", true, true},
                          {"DejaVu Serif", false, true},
                          {"DejaVu Sans Mono", false, false},
                          {"Droid Sans Fallback", false, false},
                          {"Nimbus Roman", true, false},
                          {"No Such Face At All", false, false}};
    // The last entry is a run of 302 characters, far longer than the others. The two with a zero
    // byte again carry their length.
    std::vector<std::string> texts = {
        "AVAWAY To Ta LT Yo",
        "fjord f",
        "H\xc3\xa9llo w\xc3\xb6rld \xc3\x85ngstr\xc3\xb6m",
        "\xce\x91\xce\xb2\xce\xb3 \xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c",
        "\xe6\xbc\xa2\xe5\xad\x97 \xe3\x81\x8b\xe3\x81\xaa",
        "e\xcc\x81 a\xcc\x8a",
        "\xf0\x9f\x98\x80 \xf0\x90\x8d\x88",
        "\xef\xbf\xbd",
        std::string("AV\0WAW", 6),
        std::string("\0AV", 3),
        "bad \xff byte",
        "overlong \xc0\xaf",
        "surrogate \xed\xa0\x80",
        "cut short \xe6\xbc",
        "noncharacter \xef\xbf\xbe",
        "   ",
        "",
        std::string(300, 'W') + "AV",
    };
    // Random runs over the characters above, repeatable.
    const std::vector<std::string> alphabet = {"A",
                                               "V",
                                               "W",
                                               "T",
                                               "a",
                                               "y",
                                               "o",
                                               " ",
                                               ".",
                                               "\xc3\xa9",
                                               "\xce\xb2",
                                               "\xe6\xbc\xa2",
                                               "\xf0\x9f\x98\x80",
                                               "1",
                                               "f",
                                               "i"};
    // The seed is fixed, so a failure comes back on the next run with the same text.
    uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        seed = seed * 1103515245u + 12345u;
        // Lengths run from 1 to 24. The upper bits are used because the low bits of such a
        // generator repeat after very few steps.
        const int length = 1 + static_cast<int>((seed >> 16) % 24);
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        texts.push_back(text);
    }
    geo::TextFaces own;
    for (const Face& f : faces) {
        geo::TextFace* face = own.find(f.family, f.bold, f.italic);
        ASSERT_NE(face, nullptr);
        // Makes sure that the reference font is there before cairoRun() reads it from the face.
        ASSERT_TRUE(geo::TextFaces::referenceFont(*face));
        // One measure for each face, kept over both rounds. In the second round it has met each
        // glyph before and must still give the same results. With 7 faces, 2 rounds and 418 texts
        // this makes 5852 comparisons.
        geo::CairoTextMeasure measure;
        for (int round = 0; round < 2; ++round) {
            for (const std::string& text : texts) {
                SCOPED_TRACE(std::string(f.family) + (f.bold ? " bold" : "") +
                             (f.italic ? " italic" : "") + " \"" + text + "\"");
                geo::TextRun run;
                run.face = f.family;
                run.bold = f.bold;
                run.italic = f.italic;
                run.text = text;
                run.size = 20;
                const CairoRun expected = cairoRun(*face, text);
                geo::TextMetrics metrics;
                geo::Box box;
                ASSERT_TRUE(measure.measureInk(run, metrics, box));
                // The metrics are for a text of size 1, so cairo's figures are divided by the
                // reference size. The run's own size of 20 does not enter.
                expectSame(metrics.advance, expected.advance / geo::kReferenceTextSize);
                const cairo_text_extents_t& e = expected.extents;
                // cairo gives extents without width or height for a text that leaves no ink, and
                // the box must then be empty too.
                const bool inked = e.width > 0 && e.height > 0;
                ASSERT_EQ(box.any, inked);
                if (inked) {
                    expectSame(box.minX, e.x_bearing / geo::kReferenceTextSize);
                    expectSame(box.maxX, (e.x_bearing + e.width) / geo::kReferenceTextSize);
                    // cairo's y points down and its bearing is the upper edge, while the box's y
                    // points up, so the signs turn and the edges change places. A bearing of -70
                    // and a height of 90 give a top of 70 and a bottom of -20 before the division.
                    expectSame(box.minY, -(e.y_bearing + e.height) / geo::kReferenceTextSize);
                    expectSame(box.maxY, -e.y_bearing / geo::kReferenceTextSize);
                }
                geo::TextMetrics advanced;
                ASSERT_TRUE(measure.measure(run, true, advanced));
                // Compared exactly on every platform, unlike the values from cairo, because both
                // advances come from the same measure.
                ASSERT_EQ(advanced.advance, metrics.advance);
                // Stops at the first text that fails. The other checks do not end the test
                // themselves, and one cause could otherwise be reported thousands of times.
                if (HasFailure()) return;
            }
        }
    }
}

} // namespace
} // namespace painttest
