// Text runs, their placement, and the one conversion to UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry.h"
#include "vector_builder.h"

namespace {

TEST(GeometryStrings, Utf16ToUtf8) {
    struct Case {
        std::u16string in;
        size_t limit;
        std::string out;
    };
    const Case cases[] = {
        {u"abc", 10, "abc"},
        {u"\u00e9t\u00e9", 10, "\xc3\xa9t\xc3\xa9"},
        {u"\U0001F600", 10, "\xf0\x9f\x98\x80"}, // a surrogate pair
        {std::u16string{u'a', char16_t(0xD800), u'b'}, 10,
         "a\xef\xbf\xbd"
         "b"},                                                  // lone high
        {std::u16string{char16_t(0xDC00)}, 10, "\xef\xbf\xbd"}, // lone low
        {std::u16string{char16_t(0xFFFF)}, 10, "\xef\xbf\xbd"}, // not a character
        {u"\U0001F600", 1, "\xef\xbf\xbd"},                     // a pair cut by the limit
        {u"abcdef", 3, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geo::utf8FromUtf16(c.in.c_str(), c.limit), c.out) << c.out;
    EXPECT_EQ(geo::utf8FromUtf16(nullptr, 5), "");
}

TEST(GeometryStrings, BadBytesBecomeReplacementCharacters) {
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xe9t\xe9.drw", r + "t" + r + ".drw"}, // Latin-1 bytes
        {"\xc0\xaf", r + r},                     // an overlong slash
        {"\xed\xa0\x80", r + r + r},             // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},     // beyond U+10FFFF
        {"\xe2\x82", r + r},                     // cut short
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geo::validUtf8(c.in), c.out);
}

TEST(GeometryText, RunResolvesFaceStyleAndAngle) {
    const std::u16string hi = u"Hi", none, x = u"x"; // the descriptions point into them
    VecText t = vecdesc::text(hi, vecdesc::point(1, 2), -3);
    t.font.lfEscapement = 4500; // 450 degrees: a quarter turn
    t.font.lfWeight = 700;
    t.font.lfUnderline = 1;
    t.font.lfStrikeOut = 1;
    geo::TextRun run;
    ASSERT_TRUE(geo::textRun(t, run));
    EXPECT_EQ(run.text, "Hi");
    EXPECT_EQ(run.size, 3);
    EXPECT_EQ(run.angle, 90);
    EXPECT_TRUE(run.bold);
    EXPECT_TRUE(run.underline);
    EXPECT_TRUE(run.strikeOut);
    EXPECT_FALSE(run.face.empty());
    VecText empty = vecdesc::text(none, vecdesc::point(0, 0), 1);
    EXPECT_FALSE(geo::textRun(empty, run));
    VecText far = vecdesc::text(x, vecdesc::point(NAN, 0), 1);
    EXPECT_FALSE(geo::textRun(far, run));
}

TEST(GeometryText, PlacementByAlignment) {
    const geo::TextMetrics m{0.8, 0.2, 5}; // 5 ems wide
    struct Case {
        uint32_t align;
        double originX;
        double originY;
    };
    const Case cases[] = {
        {VEC_ALIGN_LEFT, 0, -8}, // top: the baseline an ascent below
        {VEC_ALIGN_RIGHT | VEC_ALIGN_BASELINE, -50, 0},
        {VEC_ALIGN_CENTER | VEC_ALIGN_BOTTOM, -25, 2}, // bottom: a descent above
    };
    for (const Case& c : cases) {
        geo::TextRun run;
        run.size = 10;
        run.align = c.align;
        const geo::TextPlacement p = geo::placeText(run, m);
        EXPECT_NEAR(p.origin.x, c.originX, 1e-9);
        EXPECT_NEAR(p.origin.y, c.originY, 1e-9);
        EXPECT_NEAR(p.box.maxX - p.box.minX, 50, 1e-9);
        EXPECT_NEAR(p.box.maxY - p.box.minY, 10, 1e-9);
    }
    geo::TextRun turned;
    turned.size = 10;
    turned.angle = 90;
    turned.align = VEC_ALIGN_BASELINE;
    const geo::TextPlacement p = geo::placeText(turned, m);
    EXPECT_NEAR(p.box.maxY - p.box.minY, 50, 1e-9); // along the text, now upwards
    EXPECT_NEAR(p.box.minX, -8, 1e-9);
}

// The underline below the baseline and the strike-out above it, along the whole advance, turned
// with the text.
TEST(GeometryText, UnderlineAndStrikeOutRunAlongTheText) {
    geo::TextMetrics m{0.8, 0.2, 5};
    m.underlinePosition = 0.1;
    m.underlineThickness = 0.05;
    m.strikeOutPosition = 0.3;
    m.strikeOutThickness = 0.04;
    geo::TextRun run;
    run.size = 10;
    run.align = VEC_ALIGN_RIGHT | VEC_ALIGN_BASELINE;
    run.anchor = {100, 0};
    geo::TextLine lines[2];
    EXPECT_EQ(geo::textLines(run, m, lines), 0);
    run.underline = true;
    run.strikeOut = true;
    ASSERT_EQ(geo::textLines(run, m, lines), 2);
    EXPECT_NEAR(lines[0].from.x, 50, 1e-9);
    EXPECT_NEAR(lines[0].to.x, 100, 1e-9);
    EXPECT_NEAR(lines[0].from.y, -1, 1e-9); // y grows upwards
    EXPECT_NEAR(lines[0].to.y, -1, 1e-9);
    EXPECT_NEAR(lines[0].thickness, 0.5, 1e-9);
    EXPECT_NEAR(lines[1].from.y, 3, 1e-9);
    EXPECT_NEAR(lines[1].thickness, 0.4, 1e-9);
    // Turned a quarter counter-clockwise the text runs upwards, and below it is to the right.
    run.angle = 90;
    run.align = VEC_ALIGN_BASELINE;
    run.strikeOut = false;
    ASSERT_EQ(geo::textLines(run, m, lines), 1);
    EXPECT_NEAR(lines[0].from.x, 101, 1e-9);
    EXPECT_NEAR(lines[0].to.x, 101, 1e-9);
    EXPECT_NEAR(lines[0].from.y, 0, 1e-9);
    EXPECT_NEAR(lines[0].to.y, 50, 1e-9);
}

} // namespace
