// The DXF writer on small drawings, read back group by group: each object becomes its entities
// with the painter's geometry in millimetres, pens and fills; layers keep their names and order;
// handles are unique and below the header's seed; what DXF cannot carry is a warning; a refused
// write, a cancel and a failed export to a file end as they must.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "drw/drw.h"
#include "dxf_out.h"
#include "dxf_writer.h"
#include "filter_host.h"
#include "vector_builder.h"

namespace {

using namespace vecdesc;

// One entity or table record: its type and its groups in order.
struct Record {
    std::string type;
    // A list and not a map, because codes repeat within a record (one 10 and one 20 for each
    // vertex) and their order matters.
    std::vector<std::pair<int, std::string>> groups;

    // `nth` counts the groups with this code from 0, so text(10, 1) is the second 10. A missing
    // group gives "", just as an empty value does; has() tells the two apart.
    std::string text(int code, int nth = 0) const {
        for (const auto& [c, v] : groups)
            if (c == code && nth-- == 0) return v;
        return "";
    }
    // A missing group reads as 0, since strtod() finds no number in "".
    double number(int code, int nth = 0) const {
        return std::strtod(text(code, nth).c_str(), nullptr);
    }
    bool has(int code) const {
        for (const auto& g : groups)
            if (g.first == code) return true;
        return false;
    }
    // Gathers a repeated code in file order, such as the x of all vertices of a polyline.
    std::vector<double> all(int code) const {
        std::vector<double> out;
        for (const auto& [c, v] : groups)
            if (c == code) out.push_back(std::strtod(v.c_str(), nullptr));
        return out;
    }
};

struct Dxf {
    std::vector<std::pair<int, std::string>> groups; // the whole file
    std::vector<Record> entities;
    std::vector<Record> layers; // LAYER records, "0" first
    std::vector<Record> styles;
    // Filled by Model::write(), not by parse(), as warnings are no part of the file.
    std::vector<std::string> warnings;

    // A header variable is a group 9 with its name, followed by its values up to the next group 9.
    // For $EXTMIN, code 10 gives x and code 20 gives y. An unknown variable gives "".
    std::string header(const std::string& variable, int code) const {
        for (size_t i = 0; i + 1 < groups.size(); ++i)
            if (groups[i].first == 9 && groups[i].second == variable)
                for (size_t j = i + 1; j < groups.size() && groups[j].first != 9; ++j)
                    if (groups[j].first == code) return groups[j].second;
        return "";
    }
};

// Works in two passes: the first cuts the text into pairs of a code line and a value line, the
// second sorts the pairs into records by the section they are in. A code line that is not a number
// makes std::stoi() throw, which fails the test.
Dxf parse(const std::string& bytes) {
    Dxf dxf;
    size_t at = 0;
    auto line = [&] {
        const size_t end = bytes.find('\n', at);
        std::string out = bytes.substr(at, end - at);
        // A last line without a line break ends at the end of the text, which also ends the loop
        // below.
        at = end == std::string::npos ? bytes.size() : end + 1;
        return out;
    };
    while (at < bytes.size()) {
        // The code is read in a statement of its own because the order in which function arguments
        // are evaluated is not fixed, and both calls move `at`.
        const std::string code = line();
        dxf.groups.emplace_back(std::stoi(code), line());
    }
    std::string section;
    // Points into one of the vectors of `dxf`, where it holds only until that vector grows. They
    // grow only at a group 0, and there it is reset first.
    Record* current = nullptr;
    for (size_t i = 0; i < dxf.groups.size(); ++i) {
        const auto& [code, value] = dxf.groups[i];
        // Only a group 2 directly after "0 SECTION" names a section; other groups 2 hold names of
        // layers, styles or patterns.
        if (code == 2 && i > 0 && dxf.groups[i - 1] == std::pair<int, std::string>{0, "SECTION"})
            section = value;
        if (code == 0) {
            current = nullptr;
            if (value == "ENDSEC") section.clear();
            // Each record of ENTITIES is kept, but of TABLES only layers and styles. For other
            // records `current` stays null and their groups are found in dxf.groups alone.
            if (section == "ENTITIES" && value != "ENDSEC") current = &dxf.entities.emplace_back();
            if (section == "TABLES" && value == "LAYER") current = &dxf.layers.emplace_back();
            if (section == "TABLES" && value == "STYLE") current = &dxf.styles.emplace_back();
            if (current != nullptr) current->type = value;
            continue;
        }
        if (current != nullptr) current->groups.emplace_back(code, value);
    }
    return dxf;
}

// The sink for the writer's output: `user` is the string to append to, and 0 tells the writer to
// go on, where refuseAfter() below returns 1 to stop it.
int appendBytes(void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

void collectWarning(void* user, const char* message) {
    static_cast<std::vector<std::string>*>(user)->push_back(message);
}

// A drawing of layers, each with its objects.
class Model {
  public:
    // The handle belongs to this object and is freed once, by the destructor, which is why copying
    // is ruled out.
    Model() { EXPECT_EQ(vecInit(&vector_), 1); }
    ~Model() { vecFree(&vector_); }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The new layer becomes the current one, so add() puts the objects that follow on it.
    void layer(const char16_t* name) {
        LayerDescription d = layerDescription(name);
        ASSERT_EQ(vecAddLayer(&vector_, &d, &layer_, VEC_LAYER_LAST), 1);
    }
    // Takes any description with a `header`, whose objectKind tells the library what the rest is.
    // The first object of a drawing without layers creates "Plan", the name that ObjectTest
    // expects on its entities.
    template <class T> void add(T& d) {
        if (vecGetLayerCount(&vector_) == 0) layer(u"Plan");
        ObjectHandle object{};
        ASSERT_EQ(vecAddObject(&vector_, &layer_, d.header.objectKind, &d.header, &object), 1);
    }
    // Takes the options by value, as it sets its own warning callback in them; the other fields
    // stay as the caller chose.
    Dxf write(drw::DxfOptions options = {}) {
        Dxf dxf;
        options.warning = collectWarning;
        options.warningData = &dxf.warnings;
        std::string bytes;
        std::string error;
        EXPECT_EQ(drw::writeDxf(&vector_, options, appendBytes, &bytes, error), DRW_OK) << error;
        // The warnings were collected inside `dxf`, which the assignment from parse() replaces as
        // a whole, so they are moved out first and put back after.
        std::vector<std::string> warnings = std::move(dxf.warnings);
        dxf = parse(bytes);
        dxf.warnings = std::move(warnings);
        return dxf;
    }
    VectorHandle* get() { return &vector_; }

  private:
    VectorHandle vector_{};
    LayerHandle layer_{};
};

std::vector<std::string> types(const Dxf& dxf) {
    std::vector<std::string> out;
    for (const Record& e : dxf.entities)
        out.push_back(e.type);
    return out;
}

// ---- objects ----

struct ObjectCase {
    // Also becomes the name of the test, with other characters than letters and digits replaced.
    const char* name;
    std::function<void(Model&)> build;
    // The expected entity types in file order, which is also drawing order: a fill comes before
    // its outline.
    std::vector<std::string> entities;
    // Looks at the groups of the entities; null where the types alone say enough.
    std::function<void(const Dxf&)> check;
};

// The arrays for the rows with curves and paths. As globals they outlive the build function that
// fills them, and each such row assigns them anew.
std::vector<VecPoint> gPoints;
std::vector<uint8_t> gTypes;
std::u16string gText; // texts point into it

// A bulge is the tangent of a quarter of the arc's sweep: 90 degrees give tan(22.5), about 0.414,
// and 180 degrees give 1.
const double kBulgeQuarter = std::tan(std::numbers::pi / 8); // a quarter turn

// With the default options a drawing unit is a tenth of a millimetre, so a coordinate of 110 is
// expected as 11 and one of -30 as -3, with y keeping its direction.
const ObjectCase kObjects[] = {
    {"a line is a LINE in millimetres",
     [](Model& m) {
         auto d = line(point(10, 20), point(110, -30));
         m.add(d);
     },
     {"LINE"},
     [](const Dxf& dxf) {
         const Record& e = dxf.entities[0];
         EXPECT_DOUBLE_EQ(e.number(10), 1);
         EXPECT_DOUBLE_EQ(e.number(20), 2);
         EXPECT_DOUBLE_EQ(e.number(11), 11);
         EXPECT_DOUBLE_EQ(e.number(21), -3);
     }},
    {"a filled rectangle is a solid HATCH, then its closed outline",
     [](Model& m) {
         auto d = rectangle(point(0, 0), point(100, -50), pen(0, 10), brush(0x336699));
         m.add(d);
     },
     {"HATCH", "LWPOLYLINE"},
     [](const Dxf& dxf) {
         // For a HATCH, group 2 is the pattern name and group 70 is 1 for a solid fill.
         EXPECT_EQ(dxf.entities[0].text(2), "SOLID");
         EXPECT_EQ(dxf.entities[0].text(70), "1");
         EXPECT_EQ(dxf.entities[0].text(420), std::to_string(0x996633)); // BGR to RGB
         const Record& outline = dxf.entities[1];
         // Group 90 is the number of vertices. The lowest bit of group 70 closes the outline, so
         // the first corner is not repeated as a fifth.
         EXPECT_EQ(outline.text(90), "4");
         EXPECT_EQ(std::stoi(outline.text(70)) & 1, 1);
         EXPECT_EQ(outline.all(10), (std::vector<double>{0, 10, 10, 0}));
         EXPECT_EQ(outline.all(20), (std::vector<double>{0, 0, -5, -5}));
         EXPECT_EQ(outline.text(370), "100"); // 10 units: 1 mm
     }},
    {"a rectangle of unsorted corners starts at its top-left corner, as its dashes do",
     [](Model& m) {
         // The same rectangle as in the row above with its corners swapped, and the same vertices
         // are expected. The first vertex matters because a dash pattern starts there.
         auto d = rectangle(point(100, -50), point(0, 0), pen(0, 1, VEC_PEN_DASH), nullBrush());
         m.add(d);
     },
     {"LWPOLYLINE"},
     [](const Dxf& dxf) {
         EXPECT_EQ(dxf.entities[0].all(10), (std::vector<double>{0, 10, 10, 0}));
         EXPECT_EQ(dxf.entities[0].all(20), (std::vector<double>{0, 0, -5, -5}));
     }},
    {"an empty text is still a TEXT",
     [](Model& m) {
         gText = u"";
         auto d = text(gText, point(0, 0), 100, VEC_ALIGN_LEFT | VEC_ALIGN_BASELINE);
         m.add(d);
     },
     {"TEXT"},
     [](const Dxf& dxf) { EXPECT_EQ(dxf.entities[0].text(1), ""); }},
    {"a rectangle without a pen is its fill alone",
     [](Model& m) {
         auto d = rectangle(point(0, 0), point(10, 10), nullPen(), brush(0));
         m.add(d);
     },
     {"HATCH"},
     nullptr},
    {"a round ellipse is a CIRCLE, another an ELLIPSE along its longer axis",
     [](Model& m) {
         auto a = ellipse(point(0, 0), 20, -20, pen(), nullBrush());
         auto b = ellipse(point(50, 0), 10, 30, pen(), nullBrush());
         m.add(a);
         m.add(b);
     },
     {"CIRCLE", "ELLIPSE"},
     [](const Dxf& dxf) {
         // The radii of 20 and -20 units differ only in sign, so this is a circle of 2 mm.
         EXPECT_DOUBLE_EQ(dxf.entities[0].number(40), 2);
         // Groups 11 and 21 are the end of the longer axis relative to the centre: 30 units
         // upwards are (0, 3). Group 40 is the shorter axis over the longer, 10 / 30, and group 42
         // the end parameter, a full turn in radians.
         EXPECT_DOUBLE_EQ(dxf.entities[1].number(11), 0);
         EXPECT_DOUBLE_EQ(dxf.entities[1].number(21), 3);
         EXPECT_NEAR(dxf.entities[1].number(40), 1.0 / 3, 1e-9);
         EXPECT_NEAR(dxf.entities[1].number(42), 2 * std::numbers::pi, 1e-9);
     }},
    {"an arc of negative sweep is an ARC from its end, counter-clockwise",
     [](Model& m) {
         auto d = arc(point(0, 0), 100, 90, -90);
         m.add(d);
     },
     {"ARC"},
     [](const Dxf& dxf) {
         // The sweep runs from 90 down to 0 degrees. An ARC is always drawn counter-clockwise from
         // group 50 to group 51, so the ends change places.
         EXPECT_DOUBLE_EQ(dxf.entities[0].number(40), 10);
         EXPECT_DOUBLE_EQ(dxf.entities[0].number(50), 0);
         EXPECT_DOUBLE_EQ(dxf.entities[0].number(51), 90);
     }},
    {"an arc of a whole turn is a CIRCLE",
     [](Model& m) {
         // From 30 to 390 degrees both ends fall on the same point, which a CIRCLE states without
         // any angles.
         auto d = arc(point(0, 0), 10, 30, 360);
         m.add(d);
     },
     {"CIRCLE"},
     nullptr},
    {"a pie is its outline: centre, then the arc as a bulge, then back",
     [](Model& m) {
         auto d = filledArc(VEC_PIE, point(0, 0), 100, 0, 90, pen(), nullBrush());
         m.add(d);
     },
     {"LWPOLYLINE"},
     [](const Dxf& dxf) {
         const Record& e = dxf.entities[0];
         // The vertices are the centre, the arc's start at (10, 0) and its end at (0, 10); closing
         // the outline draws the way back.
         EXPECT_EQ(e.text(90), "3");
         const std::vector<double> x = e.all(10), y = e.all(20);
         ASSERT_EQ(x.size(), 3u);
         EXPECT_NEAR(x[1], 10, 1e-9);
         EXPECT_NEAR(y[2], 10, 1e-9);
         ASSERT_EQ(e.all(42).size(), 1u); // on the arc's first vertex only
         EXPECT_NEAR(e.number(42), kBulgeQuarter, 1e-9);
     }},
    {"a chord of a clockwise half turn bulges clockwise",
     [](Model& m) {
         auto d = filledArc(VEC_CHORD, point(0, 0), 100, 180, -180, pen(), brush(0));
         m.add(d);
     },
     {"HATCH", "LWPOLYLINE"},
     [](const Dxf& dxf) {
         // A quarter of -180 degrees is -45, whose tangent is -1: the size gives a half circle,
         // the sign its clockwise direction.
         EXPECT_NEAR(dxf.entities[1].number(42), -1, 1e-9);
         EXPECT_EQ(dxf.entities[0].text(72), "1"); // the hatch boundary has the bulge too
     }},
    {"a Bezier curve is a cubic SPLINE with its own control points",
     [](Model& m) {
         gPoints = {point(0, 0), point(10, 20), point(30, 20), point(40, 0)};
         auto d = curve(gPoints);
         m.add(d);
     },
     {"SPLINE"},
     [](const Dxf& dxf) {
         const Record& e = dxf.entities[0];
         EXPECT_EQ(e.text(71), "3");
         // A cubic curve with four control points needs 4 + 3 + 1 = 8 knots. Four equal ones at
         // each end make the spline a single Bezier curve that starts and ends on its outer
         // control points.
         EXPECT_EQ(e.all(40), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
         EXPECT_EQ(e.all(10), (std::vector<double>{0, 1, 3, 4}));
         EXPECT_EQ(e.all(20), (std::vector<double>{0, 2, 2, 0}));
     }},
    {"a polydraw path fills its closed figures in one HATCH and strokes each figure",
     [](Model& m) {
         // The path has three figures, and gTypes holds one entry for each of these nine points,
         // so the two lists must change together.
         gPoints = {point(0, 0),   point(10, 0),  point(10, 10), point(20, 0), point(30, 0),
                    point(30, 10), point(40, 10), point(40, 0),  point(50, 0)};
         gTypes = {6, 2, 3, 6, 4, 4, 5, 6, 2};
         auto d = polyDraw(gPoints, gTypes, pen(), brush(0));
         m.add(d);
     },
     {"HATCH", "LWPOLYLINE", "SPLINE", "LWPOLYLINE"},
     [](const Dxf& dxf) {
         // Group 91 counts the boundary paths of the hatch. The last figure is open, so it is
         // stroked but adds no path.
         EXPECT_EQ(dxf.entities[0].text(91), "2"); // the two closed figures
     }},
    {"a dashed pen has the DASH line type, a wide one DXF's widest weight",
     [](Model& m) {
         auto a = line(point(0, 0), point(100, 0), pen(0, 1, VEC_PEN_DASH));
         auto b = line(point(0, 10), point(100, 10), pen(0, 40));
         m.add(a);
         m.add(b);
     },
     {"LINE", "LINE"},
     [](const Dxf& dxf) {
         // Group 6 names the line type. The solid line leaves it out, which in DXF means the type
         // of its layer.
         EXPECT_EQ(dxf.entities[0].text(6), "DASH");
         EXPECT_FALSE(dxf.entities[1].has(6));
         // Group 370 is in hundredths of a millimetre: 40 units are 4 mm or 400, above the largest
         // weight DXF knows, 211. The width is cut to that, and the one warning names the limit.
         EXPECT_EQ(dxf.entities[1].text(370), "211");
         ASSERT_EQ(dxf.warnings.size(), 1u);
         EXPECT_NE(dxf.warnings[0].find("2.11 mm"), std::string::npos);
     }},
    {"a hatch of forward diagonals is ANSI31 of lines at 45 degrees",
     [](Model& m) {
         auto d = rectangle(point(0, 0), point(100, -100), nullPen(),
                            brush(0, VEC_BRUSH_HATCHED, VEC_HATCH_FDIAGONAL));
         m.add(d);
     },
     {"HATCH"},
     [](const Dxf& dxf) {
         const Record& e = dxf.entities[0];
         // A pattern fill has 0 in group 70, where a solid one has 1; group 78 counts the line
         // families of the pattern and group 53 is their angle.
         EXPECT_EQ(e.text(2), "ANSI31");
         EXPECT_EQ(e.text(70), "0");
         EXPECT_EQ(e.text(78), "1");
         EXPECT_DOUBLE_EQ(e.number(53), 45);
         // 8 pixels between the lines at 400 pixels for 100 units and the painter's margin.
         const double pixel = 100.0 / (400 * 0.96) * 0.1;
         // Groups 45 and 46 are the step from one line to the next. The 8 pixels are measured
         // along an axis, so the distance square to the lines is 8 / sqrt(2), about 5.66 pixels. A
         // pixel is 100 / 384 units or 0.026 mm here, which makes about 0.147 mm.
         EXPECT_NEAR(std::hypot(e.number(45), e.number(46)), 8 / std::numbers::sqrt2 * pixel, 1e-9);
     }},
    {"a pen has its true colour and the nearest colour index, black 7",
     [](Model& m) {
         // 0x00BBGGRR: black, red, yellow, blue, grey 128, white, and a dark orange.
         for (const uint32_t bgr :
              {0x000000u, 0x0000FFu, 0x00FFFFu, 0xFF0000u, 0x808080u, 0xFFFFFFu, 0x0040A0u}) {
             auto d = line(point(0, 0), point(10, 0), pen(bgr));
             m.add(d);
         }
     },
     {"LINE", "LINE", "LINE", "LINE", "LINE", "LINE", "LINE"},
     [](const Dxf& dxf) {
         std::vector<std::string> indexes;
         for (const Record& e : dxf.entities)
             indexes.push_back(e.text(62));
         // In the order of the colours above. White gets 255 because 7 is kept for black, and the
         // dark orange has no exact entry, so it gets the nearest.
         EXPECT_EQ(indexes, (std::vector<std::string>{"7", "1", "2", "5", "8", "255", "32"}));
         // Group 420 holds the exact colour as a decimal number with red in the high byte, so
         // 0x0000FF of the pen comes out as 0xFF0000.
         EXPECT_EQ(dxf.entities[1].text(420), std::to_string(0xFF0000));
         EXPECT_EQ(dxf.entities[6].text(420), std::to_string(0xA04000));
     }},
    {"a right-aligned text turned a quarter is TEXT on its base line with a style",
     [](Model& m) {
         gText = u"50%% done";
         auto d = text(gText, point(100, 200), 50, VEC_ALIGN_RIGHT | VEC_ALIGN_BASELINE);
         // The escapement is in tenths of a degree, so 900 is the quarter turn expected in group
         // 50.
         d.font.lfEscapement = 900;
         m.add(d);
     },
     {"TEXT"},
     [](const Dxf& dxf) {
         const Record& e = dxf.entities[0];
         EXPECT_EQ(e.text(1), "50%%%% done"); // each percent sign of "%%" as "%%%"
         // 2 in group 72 means right-aligned. The text is then placed by its second point, groups
         // 11 and 21, which must be the anchor (100, 200) in millimetres.
         EXPECT_EQ(e.text(72), "2");
         EXPECT_DOUBLE_EQ(e.number(11), 10);
         EXPECT_DOUBLE_EQ(e.number(21), 20);
         EXPECT_DOUBLE_EQ(e.number(50), 90);
         // Group 40 is the height of the capitals, not of the em, and their ratio differs from
         // font to font; the bounds accept 2.5 to 4.5 mm.
         EXPECT_GT(e.number(40), 5 * 0.5); // capitals of an em of 5 mm
         EXPECT_LT(e.number(40), 5 * 0.9);
         ASSERT_EQ(dxf.styles.size(), 2u); // Standard and the text's face
         // A TEXT refers to its style by name, so the two must agree for the face to be found.
         EXPECT_EQ(e.text(7), dxf.styles[1].text(2));
     }},
    {"a text anchored at its top has its base line an ascent below",
     [](Model& m) {
         gText = u"Top";
         auto d = text(gText, point(0, 0), 100, VEC_ALIGN_LEFT);
         m.add(d);
     },
     {"TEXT"},
     [](const Dxf& dxf) {
         EXPECT_DOUBLE_EQ(dxf.entities[0].number(10), 0);
         // The em is 10 mm and the anchor lies at y = 0, so an ascent of more than half and less
         // than the whole em puts the base line between -5 and -10.
         EXPECT_LT(dxf.entities[0].number(20), -5);
         EXPECT_GT(dxf.entities[0].number(20), -10);
     }},
};

// GoogleTest finds this function by the type of its argument and prints the row's name on a
// failure, instead of the bytes of the struct.
void PrintTo(const ObjectCase& row, std::ostream* out) {
    *out << row.name;
}

class ObjectTest : public testing::TestWithParam<ObjectCase> {};

// Builds the row's drawing, writes it and compares the types. That comparison must be fatal, as
// the checks index dxf.entities without looking at its size.
TEST_P(ObjectTest, BecomesItsEntities) {
    const ObjectCase& row = GetParam();
    Model model;
    row.build(model);
    const Dxf dxf = model.write();
    ASSERT_EQ(types(dxf), row.entities);
    for (const Record& e : dxf.entities)
        EXPECT_EQ(e.text(8), "Plan");
    if (row.check) row.check(dxf);
}

INSTANTIATE_TEST_SUITE_P(Objects, ObjectTest, testing::ValuesIn(kObjects),
                         [](const testing::TestParamInfo<ObjectCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique. Two rows whose names differ only in punctuation would
                             // therefore clash.
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// ---- numbers ----

// Lengths and coordinates: nine decimals at most, no trailing zeros, rounded half away from
// zero, no sign on a zero; a billion and more in 12 significant digits.
TEST(DxfNumbers, RealsAreNineDecimalsAtMostWithoutTrailingZeros) {
    // Among the edges: 6e-10 is more than half of the ninth decimal and rounds up to 0.000000001,
    // while -4e-10 rounds to zero and must lose its sign.
    const struct {
        double value;
        const char* text;
    } kCases[] = {
        {0, "0"},
        {-0.0, "0"},
        {-3, "-3"},
        {12.3, "12.3"},
        {0.1 + 0.2, "0.3"},
        {-0.25, "-0.25"},
        {2.0 / 3, "0.666666667"},
        {1e-9, "0.000000001"},
        {6e-10, "0.000000001"},
        {-4e-10, "0"},
        {10000.00005, "10000.00005"},
        {123.000000004, "123.000000004"},
        {999999999.5, "999999999.5"},
        {1e9, "1000000000"},
        {-1.5e12, "-1.5e+12"},
    };
    for (const auto& c : kCases) {
        std::string bytes;
        drw::dxf::DxfOut out(appendBytes, &bytes);
        out.real(10, c.value);
        // The flush hands whatever is still buffered to appendBytes(), so `bytes` is complete only
        // after it.
        ASSERT_TRUE(out.flush());
        EXPECT_EQ(bytes, std::string("10\n") + c.text + "\n") << c.value;
    }
}

// ---- colours ----

// The nearest colour index is the one a search of the whole table finds, the lowest of those
// tied, for colours on the edges of the search's cells of the colour cube and between them.
TEST(DxfColours, TheNearestIndexIsTheNearestOfTheWholeTable) {
    // The plain search that the faster lookup must agree with; black is answered before it, as
    // index 7 takes no part in the loop.
    auto scan = [](uint32_t rgb) {
        if (rgb == 0) return 7;
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (int i = 1; i < 256; ++i) {
            if (i == 7) continue; // black or white by the background: only black is given it
            const uint32_t c = drw::dxf::indexColor(i);
            // The differences are signed and 64 bits wide, as unsigned ones would wrap below zero.
            const int64_t dr = int64_t(c >> 16) - (rgb >> 16);
            const int64_t dg = int64_t((c >> 8) & 0xFF) - ((rgb >> 8) & 0xFF);
            const int64_t db = int64_t(c & 0xFF) - (rgb & 0xFF);
            const int64_t distance = dr * dr + dg * dg + db * db;
            // Strictly less, so that the lowest index wins among equally near ones.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    };
    // Eight cells of 32 levels with six offsets each make 48 levels per channel, and 48 * 48 * 48
    // = 110592 colours: both edges of each cell, their neighbours and the middle.
    std::vector<uint32_t> levels;
    for (uint32_t cell = 0; cell < 256; cell += 32)
        for (const uint32_t offset : {0u, 1u, 15u, 16u, 30u, 31u})
            levels.push_back(cell + offset);
    size_t wrong = 0;
    for (const uint32_t r : levels)
        for (const uint32_t g : levels)
            for (const uint32_t b : levels) {
                const uint32_t rgb = r << 16 | g << 8 | b;
                // `wrong` grows at each mismatch, but only the first five are printed; the check
                // after the loops reports the total.
                if (drw::dxf::nearestColorIndex(rgb) != scan(rgb) && ++wrong <= 5)
                    ADD_FAILURE() << std::hex << rgb << ": " << std::dec
                                  << drw::dxf::nearestColorIndex(rgb) << ", not " << scan(rgb);
            }
    EXPECT_EQ(wrong, 0u);
}

// ---- the document ----

TEST(DxfDocumentTest, LayersKeepTheirOrderAndNamesAsDxfCanHoldThem) {
    Model model;
    for (const char16_t* name : {u"Walls", u"", u"walls", u"a/b", u"0", u"Plan \u00e9"})
        model.layer(name);
    // The layers to show, by their names in the drawing as UTF-8; a null ends the list.
    const char* const chosen[] = {"Walls", "Plan \xc3\xa9", nullptr};
    drw::DxfOptions options;
    options.layers = chosen;
    const Dxf dxf = model.write(options);
    std::vector<std::string> names;
    std::vector<bool> on;
    for (const Record& layer : dxf.layers) {
        names.push_back(layer.text(2));
        // A layer that is switched off has a negative colour number. The layers not chosen are
        // thus still written, but hidden.
        on.push_back(layer.number(62) > 0);
    }
    // "0" is the layer each DXF file has, so the drawing's own "0" must give way. Names are
    // compared without case, which turns "walls" into "walls (2)"; a slash is not allowed and
    // becomes "_"; the empty name is replaced by the layer's position. This last one is not among
    // the three warnings.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "Walls", "Layer 2", "walls (2)", "a_b", "0 (2)",
                                               "Plan \xc3\xa9"}));
    EXPECT_EQ(on, (std::vector<bool>{true, true, false, false, false, false, true}));
    EXPECT_EQ(dxf.warnings.size(), 3u); // the renamed ones
}

TEST(DxfDocumentTest, HandlesAreUniqueAndBelowTheSeed) {
    Model model;
    model.layer(u"A");
    const std::u16string x = u"x";
    // Gives many hatches, outlines and texts that all need handles. The weights alternate between
    // 700 and 400, so 40 texts should share two styles.
    for (int i = 0; i < 40; ++i) {
        auto r = rectangle(point(i, 0), point(i + 5, 5), pen(), brush(i));
        auto t = text(x, point(i, 0), 10);
        t.font.lfWeight = i % 2 == 0 ? 700 : 400;
        model.add(r);
        model.add(t);
    }
    const Dxf dxf = model.write();
    std::set<uint64_t> seen;
    for (size_t i = 0; i < dxf.groups.size(); ++i) {
        const auto& [code, value] = dxf.groups[i];
        // Handles are in group 5, except in DIMSTYLE records, which use 105.
        if (code != 5 && code != 105) continue;
        // The seed in the header is a group 5 as well, but it is the next free handle and not one
        // in use.
        if (i > 0 && dxf.groups[i - 1].second == "$HANDSEED") continue;
        EXPECT_TRUE(seen.insert(std::stoull(value, nullptr, 16)).second) << value;
    }
    // Handles are hexadecimal. They are compared as numbers, since as text "9" would come after
    // "10".
    const uint64_t seed = std::stoull(dxf.header("$HANDSEED", 5), nullptr, 16);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seed, *seen.rbegin());
    EXPECT_EQ(dxf.styles.size(), 3u); // Standard, regular and bold
}

TEST(DxfDocumentTest, TheHeaderGivesMillimetresAndTheExtents) {
    Model model;
    auto d = line(point(-100, 50), point(300, 250));
    model.add(d);
    const Dxf dxf = model.write();
    // AC1021 is the DXF version that stores text as UTF-8, as the layer names above are expected;
    // 4 in $INSUNITS stands for millimetres.
    EXPECT_EQ(dxf.header("$ACADVER", 1), "AC1021");
    EXPECT_EQ(dxf.header("$INSUNITS", 70), "4");
    // The extents are the line's ends in millimetres: x from -100 to 300 units is -10 to 30, and y
    // from 50 to 250 is 5 to 25.
    EXPECT_DOUBLE_EQ(std::stod(dxf.header("$EXTMIN", 10)), -10);
    EXPECT_DOUBLE_EQ(std::stod(dxf.header("$EXTMIN", 20)), 5);
    EXPECT_DOUBLE_EQ(std::stod(dxf.header("$EXTMAX", 10)), 30);
    EXPECT_DOUBLE_EQ(std::stod(dxf.header("$EXTMAX", 20)), 25);
    EXPECT_EQ(dxf.groups.back(), (std::pair<int, std::string>{0, "EOF"}));
}

TEST(DxfDocumentTest, WhatDxfCannotCarryIsAWarningOnce) {
    Model model;
    // Neither NaN nor infinity can be written as a coordinate, so both lines are left out, for two
    // different reasons but under one count.
    auto a = line(point(0, 0), point(NAN, 0));
    auto b = line(point(0, 0), point(INFINITY, 0));
    const std::u16string struck = u"struck";
    auto t = text(struck, point(0, 0), 10);
    t.font.lfStrikeOut = 1;
    model.add(a);
    model.add(b);
    model.add(t);
    const Dxf dxf = model.write();
    // The struck-out text is still written, only without its stroke; the warning tells of the
    // difference.
    EXPECT_EQ(types(dxf), (std::vector<std::string>{"TEXT"}));
    ASSERT_EQ(dxf.warnings.size(), 2u);
    EXPECT_NE(dxf.warnings[0].find("1 struck-out"), std::string::npos) << dxf.warnings[0];
    EXPECT_NE(dxf.warnings[1].find("2 object(s) left out"), std::string::npos) << dxf.warnings[1];
}

// ---- failures ----

int refuseAfter(void* user, const void*, size_t) {
    // `user` is the number of writes still to accept. Starting at 1, the first call returns 0 and
    // the second 1, which the writer must report as DRW_ERR_IO.
    int& calls = *static_cast<int*>(user);
    return calls-- > 0 ? 0 : 1;
}

int cancelHalfway(void*, size_t done, size_t total) {
    // Without the test of `total`, a report of 0 out of 0 would already count as halfway and
    // cancel.
    return done * 2 >= total && total > 0 ? 1 : 0;
}

TEST(DxfFailureTest, ARefusedWriteAndACancelEndTheExport) {
    Model model;
    std::vector<VecPoint> points;
    // So many vertices make the output too long for one write, so the refusal comes in the middle
    // of the export.
    for (int i = 0; i < 20000; ++i)
        points.push_back(point(i % 97, i));
    auto d = polyline(points);
    model.add(d);
    auto e = line(point(0, 0), point(1, 1));
    model.add(e);
    std::string error;
    int calls = 1;
    EXPECT_EQ(drw::writeDxf(model.get(), {}, refuseAfter, &calls, error), DRW_ERR_IO);
    drw::DxfOptions options;
    options.progress = cancelHalfway;
    std::string bytes;
    EXPECT_EQ(drw::writeDxf(model.get(), options, appendBytes, &bytes, error), DRW_ERR_CANCELLED);
    // The cancelling callback is still set, so DRW_ERR_ARGUMENT also shows that the options are
    // checked before the work gets halfway.
    options.width = 0;
    EXPECT_EQ(drw::writeDxf(model.get(), options, appendBytes, &bytes, error), DRW_ERR_ARGUMENT);
}

struct Document {
    // Freed by the destructor, so a fatal assertion that leaves the test early does not leak it.
    drw_document* document = drw_new();
    ~Document() { drw_free(document); }
};

int cancelAtOnce(void*, size_t, size_t) {
    return 1;
}

TEST(DxfFailureTest, AFailedExportToAFileLeavesNothing) {
    Document d;
    ASSERT_EQ(drw_set_filter_path(d.document, DRW_FILTER_PATH), DRW_OK);
    ASSERT_EQ(drw_load_file(d.document,
                            (std::string(DRW_SOURCE_DIR) + "/examples/floorplan.drw").c_str()),
              DRW_OK);
    // A format is found from its bare name or from the ending of a path, in either case of
    // letters.
    EXPECT_EQ(drw_format_from_name("dxf"), DRW_FORMAT_DXF);
    EXPECT_EQ(drw_format_from_name("plans/Plan.DXF"), DRW_FORMAT_DXF);
    const std::string path = drwtest::tempPath("cancelled.dxf");
    drw_export_options options;
    drw_export_options_init(&options);
    options.progress = cancelAtOnce;
    // DRW_FORMAT_AUTO leaves the choice to the path's ending, here ".dxf".
    EXPECT_EQ(drw_export_file(d.document, path.c_str(), DRW_FORMAT_AUTO, &options),
              DRW_ERR_CANCELLED);
    // The path must not exist after the cancel, not even as an empty or half-written file.
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string written = drwtest::tempPath("written.dxf");
    // The same document without the callback exports well, which shows that the failure above came
    // from the cancel alone. The size is only a lower bound, so changes to the writer do not break
    // the test.
    EXPECT_EQ(drw_export_file(d.document, written.c_str(), DRW_FORMAT_AUTO, nullptr), DRW_OK)
        << drw_error_message(d.document);
    EXPECT_GT(std::filesystem::file_size(written), 1000u);
}

} // namespace
