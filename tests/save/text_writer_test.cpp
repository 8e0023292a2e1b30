// The text writer: the text object record's fields and the string record that follows it,
// in the system ANSI code page.
#include <cstdlib>
#include <limits>
#include <string>

#include "save_support.h"

namespace savetest {
namespace {

using drw::ObjectRecord;

// Sets the system ANSI code page for one scope.
class CodePage {
  public:
    explicit CodePage(const char* codePage) {
        const char* old = std::getenv("DRW_ANSI_CODEPAGE");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("DRW_ANSI_CODEPAGE", codePage, 1);
    }
    ~CodePage() {
        if (hadOld_)
            setenv("DRW_ANSI_CODEPAGE", old_.c_str(), 1);
        else
            unsetenv("DRW_ANSI_CODEPAGE");
    }

  private:
    bool hadOld_ = false;
    std::string old_;
};

class TextTest : public SaveTest {
  protected:
    // Saves one text; returns the status, the text's object record and the file's records
    // from the object record on.
    int32_t saveText(VecText description, ObjectRecord& record) {
        vecEmpty(vector.get());
        hasLayer = false;
        add(description);
        int32_t status = 0;
        file = save(status);
        records = objectRecords(file);
        record = drwtest::objectRecord(0);
        if (!records.empty()) record = asObject(records[0]);
        return status;
    }

    // The bytes of the string record as stored, taken from the end of the file.
    Bytes storedStringRecord(size_t length) const {
        EXPECT_GE(file.size(), length + 2);
        return Bytes(file.end() - static_cast<ptrdiff_t>(length) - 2, file.end() - 2);
    }

    Bytes file;
    std::vector<SavedRecord> records;
};

TEST_F(TextTest, ObjectRecordCarriesAnchorHeightExtraAndPen) {
    const std::u16string text = u"Hello";
    auto description =
        vecdesc::text(text, point(100.9, 50.2), -12.7, 0, pen(0x00102030, 2, VEC_PEN_DOT));
    description.textExtra = -7.9;
    ObjectRecord r;
    ASSERT_EQ(saveText(description, r), 1);

    ObjectRecord expected = drwtest::objectRecord(drw::kFileText);
    expected.penStyle = 2;
    expected.penWidth = 10;
    expected.penColor = 0x00102030;
    expected.payload.text.flag = 1;
    expected.payload.text.charCount = 5;
    expected.payload.text.height = 12;
    expected.payload.text.extra = -7;
    expected.payload.text.anchorX = 100;
    expected.payload.text.anchorY = -50;
    const Bytes expectedFile = savedFile()
                                   .layer(1, 1)
                                   .primaryAttribute(0)
                                   .secondaryAttribute(0)
                                   .object(expected)
                                   .record(drw::kRecordString, {'H', 'e', 'l', 'l', 'o'})
                                   .end()
                                   .bytes();
    EXPECT_EQ(file, expectedFile);
}

TEST_F(TextTest, HeightIsTheTruncatedAbsoluteValue) {
    struct Case {
        double height;
        uint16_t fileHeight;
    };
    const Case cases[] = {{-12.7, 12}, {12.9, 12},       {0.5, 0},
                          {-0.5, 0},   {32767.9, 32767}, {-32767.9, 32767}};
    const std::u16string text = u"x";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        ObjectRecord r;
        ASSERT_EQ(saveText(vecdesc::text(text, point(0, 0), c.height), r), 1);
        EXPECT_EQ(val(r.payload.text.height), c.fileHeight);
    }
}

TEST_F(TextTest, AlignmentCodes) {
    struct Case {
        uint32_t alignment;
        uint8_t code;
    };
    const Case cases[] = {{0, 0},  {1, 2},  {2, 1}, {3, 0}, {4, 8},    {8, 4},
                          {12, 0}, {5, 10}, {6, 9}, {9, 6}, {0x11, 2}, {0xF4, 8}};
    const std::u16string text = u"x";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment);
        ObjectRecord r;
        ASSERT_EQ(saveText(vecdesc::text(text, point(0, 0), 10, c.alignment), r), 1);
        EXPECT_EQ(val(r.payload.text.alignment), c.code);
    }
}

TEST_F(TextTest, StringRecordIsRunLengthCoded) {
    struct Case {
        const char* name;
        std::u16string text;
        Bytes stored; // the string record as it is on disk
    };
    const std::vector<Case> cases = {
        {"empty text", u"", {0x00, 0x08}},
        {"a run of two and a literal", u"AAB", {0x03, 0x08, 0xFF, 0x02, 0x41, 0x42}},
        // U+00FF is the byte 0xFF in Windows-1252, which travels as a run item.
        {"a byte 0xFF", u"a\u00FFb", {0x03, 0x08, 0x61, 0xFF, 0x01, 0xFF, 0x62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord r;
        ASSERT_EQ(saveText(vecdesc::text(c.text, point(0, 0), 10), r), 1);
        EXPECT_EQ(val(r.payload.text.charCount), c.text.size());
        EXPECT_EQ(storedStringRecord(c.stored.size()), c.stored);
    }
}

TEST_F(TextTest, MultiByteCodePageIsSizedByItsBytes) {
    CodePage japanese("932");
    const std::u16string text = u"\u65E5\u672C\u8A9E"; // three characters, six bytes
    ObjectRecord r;
    ASSERT_EQ(saveText(vecdesc::text(text, point(0, 0), 10), r), 1);
    EXPECT_EQ(val(r.payload.text.charCount), 6);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].type, drw::kRecordString);
    EXPECT_EQ(records[1].data, (Bytes{0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA}));
}

// A string record holds 65535 bytes: a longer text is cut after the last whole character
// that fits, never inside one (a character of two bytes, a surrogate pair in UTF-8).
TEST_F(TextTest, TextsLongerThanAStringRecordAreCutAtACharacterBoundary) {
    struct Case {
        const char* name;
        const char* codePage;
        std::u16string text;
        Bytes stored; // the string record's data
    };
    std::u16string pairs;
    for (int i = 0; i < 16384; ++i)
        pairs += u"\U0001F600"; // four bytes each in UTF-8: 65536 bytes
    // "A" and 16383 whole characters: 65533 bytes; the next character would not fit.
    Bytes pairBytes{'A'};
    for (int i = 0; i < 16383; ++i)
        pairBytes.insert(pairBytes.end(), {0xF0, 0x9F, 0x98, 0x80});
    Bytes japaneseBytes;
    for (int i = 0; i < 32767; ++i)
        japaneseBytes.insert(japaneseBytes.end(), {0x93, 0xFA});
    const std::vector<Case> cases = {
        {"65535 bytes", "1252", std::u16string(65535, u'A'), Bytes(65535, 'A')},
        {"65536 bytes", "1252", std::u16string(65536, u'A'), Bytes(65535, 'A')},
        {"70000 units", "1252", std::u16string(70000, u'B'), Bytes(65535, 'B')},
        {"32768 characters of two bytes each", "932", std::u16string(32768, u'\u65E5'),
         japaneseBytes},
        {"a surrogate pair across the cut", "65001", u"A" + pairs, pairBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePage codePage(c.codePage);
        records.clear();
        ObjectRecord r;
        ASSERT_EQ(saveText(vecdesc::text(c.text, point(0, 0), 10), r), 1);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].data, c.stored);
        EXPECT_EQ(val(r.payload.text.charCount), records[1].data.size());
    }
}

// U+FFFD is what the loader makes of bytes the code page does not define; it goes out as '?'
// like any character a code page lacks, in UTF-8 too, where it would take three bytes.
TEST_F(TextTest, ReplacementCharactersGoOutAsQuestionMarks) {
    for (const char* codePage : {"1252", "65001", "932"}) {
        SCOPED_TRACE(codePage);
        CodePage page(codePage);
        records.clear();
        ObjectRecord r;
        ASSERT_EQ(saveText(vecdesc::text(u"a\uFFFD\uFFFDb", point(0, 0), 10), r), 1);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].data, (Bytes{'a', '?', '?', 'b'}));
    }
    SCOPED_TRACE("30000 of them in UTF-8: 30000 bytes, not 90000");
    CodePage page("65001");
    records.clear();
    ObjectRecord r;
    ASSERT_EQ(saveText(vecdesc::text(std::u16string(30000, u'\uFFFD'), point(0, 0), 10), r), 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].data, Bytes(30000, '?'));
}

TEST_F(TextTest, ValuesA16BitFieldCannotHoldAreRefused) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        VecPoint anchor;
        double height;
        double extra;
    };
    const Case cases[] = {
        // The height field is unsigned: up to 65535 fits.
        {"height", point(0, 0), 65536, 0},          {"negative height", point(0, 0), -70000, 0},
        {"height NaN", point(0, 0), kNaN, 0},       {"extra", point(0, 0), 10, 1e9},
        {"extra infinite", point(0, 0), 10, -kInf}, {"anchor x", point(98302, 0), 10, 0},
        {"anchor y", point(0, -98302), 10, 0},      {"anchor NaN", point(kNaN, 0), 10, 0},
    };
    const std::u16string text = u"x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto description = vecdesc::text(text, c.anchor, c.height);
        description.textExtra = c.extra;
        ObjectRecord r;
        EXPECT_EQ(saveText(description, r), -9);
        EXPECT_TRUE(records.empty());
    }
}

} // namespace
} // namespace savetest
