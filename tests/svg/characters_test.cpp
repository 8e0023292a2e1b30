// What the SVG writer must never let through from a drawing's strings and point lists: a
// quote or markup in a layer name, characters XML cannot hold, and a path whose last Bezier
// group is cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "svg_support.h"
#include "vector_builder.h"

namespace {

using namespace vecdesc;

// A drawing of one layer named `name` holding `object`, exported.
template <class T> std::vector<svgtest::Element> exported(const char16_t* name, T& object) {
    VectorHandle vector;
    std::memset(&vector, 0, sizeof vector);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failure
    // here the calls below still run.
    EXPECT_EQ(vecInit(&vector), 1);
    LayerDescription description = layerDescription(name);
    LayerHandle layer{};
    EXPECT_EQ(vecAddLayer(&vector, &description, &layer, VEC_LAYER_LAST), 1);
    ObjectHandle added{};
    // The kind is read from the object's own header, so one template serves lines, texts and paths
    // alike.
    EXPECT_EQ(vecAddObject(&vector, &layer, object.header.objectKind, &object.header, &added), 1);
    drw::SvgOptions options;
    options.width = 200;
    options.height = 200;
    // The export must come before vecFree; the string owns its characters, so parsing can wait
    // until after it.
    const std::string svg = svgtest::exportSvg(&vector, options);
    vecFree(&vector);
    return svgtest::parse(svg);
}

TEST(SvgCharacters, ALayerNameIsItsLabelExactlyWhateverItHolds) {
    // The labels are compared after parsing, so they hold plain quotes and angle brackets, not
    // entities. The bytes EF BF BD are U+FFFD in UTF-8. That literal is split because the c of
    // "character" is a hex digit and would be read as part of the escape.
    const struct {
        const char16_t* name;
        const char* label;
    } cases[] = {
        {u"say \"hi\"", "say \"hi\""},
        {u"<g> & 'apostrophes'", "<g> & 'apostrophes'"},
        {u"no\uFFFEcharacter", "no\xEF\xBF\xBD"
                               "character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VecLine line = vecdesc::line(point(0, 0), point(100, 100));
        const std::vector<svgtest::Element> document = exported(c.name, line);
        const std::vector<const svgtest::Element*> layers = svgtest::layers(document);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0]->attribute("inkscape:label"), c.label);
        EXPECT_EQ(svgtest::named(document, "line").size(), 1u) << "the layer still holds its line";
    }
}

TEST(SvgCharacters, CharactersXmlCannotHoldBecomeTheReplacementCharacter) {
    const struct {
        const char* what;
        std::u16string text;
        const char* written;
    } cases[] = {
        {"U+FFFE", u"a\uFFFEb",
         "a\xEF\xBF\xBD"
         "b"},
        {"U+FFFF", u"a\uFFFFb",
         "a\xEF\xBF\xBD"
         "b"},
        {"a lone surrogate", std::u16string(u"a") + char16_t(0xDC00) + u"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a control", u"a\u0001b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The description points into c.text, which lives in the table for the whole loop.
        VecText text = vecdesc::text(c.text, point(10, 10), 20);
        const std::vector<svgtest::Element> document = exported(u"", text);
        const std::vector<const svgtest::Element*> texts = svgtest::named(document, "text");
        ASSERT_EQ(texts.size(), 1u);
        // The characters may sit in the text element itself or in its direct children, so both are
        // joined in document order. The check for a negative parent comes before the index is
        // used.
        std::string all = texts[0]->text;
        for (const svgtest::Element& e : document)
            if (e.parent >= 0 && &document[static_cast<size_t>(e.parent)] == texts[0])
                all += e.text;
        EXPECT_EQ(all, c.written);
    }
}

TEST(SvgCharacters, ATitleThatIsNotUtf8HasTheReplacementCharacterForEachBadByte) {
    VectorHandle vector;
    std::memset(&vector, 0, sizeof vector);
    ASSERT_EQ(vecInit(&vector), 1);
    drw::SvgOptions options;
    // E9 starts a three-byte sequence but no continuation byte follows, so both become one
    // replacement. C3 A9 is valid and stays. ED A0 80 would encode the surrogate D800, which UTF-8
    // forbids, so its three bytes give three replacements.
    options.title = "\xe9t\xe9 <1>.drw \xc3\xa9 \xed\xa0\x80";
    const std::vector<svgtest::Element> document =
        svgtest::parse(svgtest::exportSvg(&vector, options));
    vecFree(&vector);
    const std::vector<const svgtest::Element*> titles = svgtest::named(document, "title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->text, "\xEF\xBF\xBDt\xEF\xBF\xBD <1>.drw \xc3\xa9 "
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The points end inside a Bezier group: what is there is joined by lines, and nothing past the
// last point is read (the sanitizer build sees a read past the list).
TEST(SvgCharacters, APathWhoseLastBezierGroupIsShortEndsAtItsLastPoint) {
    // Bezier points are taken in threes. In the last case four follow the start: the first three
    // make the C segment and the fourth is left for an L. Drawing y grows upwards and SVG y
    // downwards, so 100 is written as -100.
    const struct {
        const char* what;
        std::vector<VecPoint> points;
        std::vector<uint8_t> types;
        const char* d;
    } cases[] = {
        {"two of three",
         {point(0, 0), point(100, 0), point(100, 100)},
         {VEC_PT_MOVETO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO},
         "M0 0 L100 0 L100 -100"},
        {"one of three",
         {point(0, 0), point(100, 0)},
         {VEC_PT_MOVETO, VEC_PT_BEZIERTO},
         "M0 0 L100 0"},
        {"a whole group, then one of three",
         {point(0, 0), point(10, 0), point(20, 0), point(30, 0), point(40, 0)},
         {VEC_PT_MOVETO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO, VEC_PT_BEZIERTO},
         "M0 0 C10 0 20 0 30 0 L40 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies of exactly the case's size, so that a read past them is out of bounds.
        std::vector<VecPoint> points(c.points);
        std::vector<uint8_t> types(c.types);
        // Shrinking may move the storage, so it has to happen before polyDraw takes the pointers.
        points.shrink_to_fit();
        types.shrink_to_fit();
        VecPolyDraw path = polyDraw(points, types, pen(0), nullBrush());
        const std::vector<svgtest::Element> document = exported(u"", path);
        const std::vector<const svgtest::Element*> paths = svgtest::named(document, "path");
        // Stops the test here if there is no path, since paths[0] is read next.
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0]->attribute("d"), c.d);
    }
}

} // namespace
