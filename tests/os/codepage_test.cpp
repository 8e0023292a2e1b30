// MultiByteToWideChar and WideCharToMultiByte: Windows code pages to UTF-16 and back, the
// system ANSI code page, characters that do not convert, size queries and -1 lengths.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "os_layer.h"

namespace {

// Converts in two steps: a call with no buffer and size 0 asks for the length, then a second call
// fills a string of exactly that length and must report the same count. An empty string comes back
// both for empty input and for a refused conversion, since the second call is skipped at 0.
std::u16string toWide(uint32_t codePage, const std::string& bytes) {
    // The length is passed explicitly, so a zero byte inside the text is converted like any other
    // instead of ending it.
    int32_t length = static_cast<int32_t>(bytes.size());
    int32_t needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), needed),
                  needed);
    }
    return wide;
}

// The way back, in the same two steps. Both calls get the same default character and flag pointer,
// so when there is anything to convert the caller reads what the second call left in usedDefault.
std::string toBytes(uint32_t codePage, const std::u16string& wide, int32_t* usedDefault = nullptr,
                    const char* defaultChar = nullptr) {
    int32_t length = static_cast<int32_t>(wide.size());
    int32_t needed =
        WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, defaultChar, usedDefault);
    std::string bytes(static_cast<size_t>(needed), '\0');
    if (needed > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), length, bytes.data(), needed,
                                      defaultChar, usedDefault),
                  needed);
    }
    return bytes;
}

// Sets DRW_ANSI_CODEPAGE for the scope of a test.
class AnsiCodePage {
  public:
    // Null removes the variable, while "" sets it to an empty value; the system code page test
    // treats these as two different cases.
    explicit AnsiCodePage(const char* value) {
        if (value != nullptr)
            setenv("DRW_ANSI_CODEPAGE", value, 1);
        else
            unsetenv("DRW_ANSI_CODEPAGE");
    }
    // Removes the variable and does not put back an earlier value, so objects of this class must
    // not be nested.
    ~AnsiCodePage() { unsetenv("DRW_ANSI_CODEPAGE"); }
};

TEST(CodePageTest, TextsRoundTrip) {
    struct Case {
        uint32_t codePage;
        std::string bytes;
        std::u16string wide;
        const char* what;
    };
    // The last case gives both strings an explicit length of 3, because building them from the
    // literal alone would stop at the zero.
    const Case cases[] = {
        {1252, "caf\xE9", u"café", "Western é"},
        {1252, "\x80 \x9F \xFF", u"€ Ÿ ÿ", "Western 0x80..0xFF"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет", "Cyrillic"},
        {1250, "\x8A\xE8\xF8", u"Ščř", "Central European"},
        {932, "\x93\xFA\x96\x7B\x8C\xEA abc", u"日本語 abc", "Japanese, two bytes a character"},
        {932, "\xB1\xB2", u"ｱｲ", "Japanese half-width katakana, one byte"},
        {1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3), "a zero inside"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWide(c.codePage, c.bytes), c.wide) << c.what;
        // -1 is neither of the flag's two results, so a conversion that never writes the flag
        // fails the check for 0.
        int32_t usedDefault = -1;
        EXPECT_EQ(toBytes(c.codePage, c.wide, &usedDefault), c.bytes) << c.what;
        EXPECT_EQ(usedDefault, 0) << c.what;
    }
}

TEST(CodePageTest, SystemCodePageIsWestern1252UnlessTheEnvironmentNamesAnother) {
    // These three bytes are valid in both pages but read as Ïðè in 1252 and При in 1251, so the
    // result tells which page was used.
    const std::string cyrillic = "\xCF\xF0\xE8";
    struct Case {
        const char* setting;
        std::u16string wide;
    };
    // Only a setting that is wholly the number of a known page counts: "1251x" falls back to 1252
    // although it starts with a valid number, and so do the unknown 99999 and 12345.
    const Case cases[] = {
        {nullptr, u"Ïðè"}, {"1252", u"Ïðè"},  {"1251", u"При"},  {"", u"Ïðè"},
        {"abc", u"Ïðè"},   {"99999", u"Ïðè"}, {"12345", u"Ïðè"}, {"1251x", u"Ïðè"},
    };
    for (const Case& c : cases) {
        // The variable changes on each pass within one process, so a conversion that remembered
        // the first setting would fail at "1251".
        AnsiCodePage setting(c.setting);
        const char* name = c.setting != nullptr ? c.setting : "(unset)";
        EXPECT_EQ(toWide(CP_ACP, cyrillic), c.wide) << name;
        EXPECT_EQ(toBytes(CP_ACP, c.wide), cyrillic) << name;
    }
}

TEST(CodePageTest, UnmappableCharactersBecomeTheDefaultCharacter) {
    struct Case {
        uint32_t codePage;
        std::u16string wide;
        std::string bytes;
        const char* what;
    };
    const Case cases[] = {
        {1252, u"aЖb", "a?b", "Cyrillic in Western"},
        {1251, u"é", "?", "Western in Cyrillic"},
        {1252, u"x\U0001F600y", "x?y", "a surrogate pair is one character"},
        {1252, std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b", "a lone high surrogate"},
        {1252, std::u16string(u"a") + char16_t(0xDC00), "a?", "a lone low surrogate at the end"},
        {932, u"日Ж本", "\x93\xFA\x84\x47\x96\x7B", "Cyrillic exists in Japanese"},
        {932, u"日é", "\x93\xFA?", "é does not exist in Japanese"},
    };
    for (const Case& c : cases) {
        int32_t usedDefault = -1;
        std::string bytes = toBytes(c.codePage, c.wide, &usedDefault);
        EXPECT_EQ(bytes, c.bytes) << c.what;
        // No input holds a question mark, so one in the output can only be a replacement, and the
        // expected flag follows from that.
        EXPECT_EQ(usedDefault, bytes.find('?') != std::string::npos ? 1 : 0) << c.what;
    }
    int32_t usedDefault = 0;
    // The caller's default character takes the place of '?', once for each character lost.
    EXPECT_EQ(toBytes(1252, u"ЖЖ", &usedDefault, "*"), "**");
    EXPECT_EQ(usedDefault, 1);
}

TEST(CodePageTest, UndefinedBytesAreReplacedNotDropped) {
    struct Case {
        uint32_t codePage;
        std::string bytes;
        std::u16string wide;
        // What the wide text converts back to. It differs from the input where U+FFFD stood in for
        // a byte, as that character has no byte in the page and becomes '?'.
        std::string back;
        const char* what;
    };
    // In 932 the byte 0x93 starts a two-byte character, as in 93 FA for 日, so alone at the end it
    // becomes one U+FFFD. 0xA0 is replaced by itself and must not swallow the x after it.
    const Case cases[] = {
        {1252, "a\x81z", u"a\u0081z", "a\x81z", "an undefined Western byte round-trips"},
        {1251, "\x98", u"\u0098", "\x98", "an undefined Cyrillic byte round-trips"},
        {932, "a\x93", u"a\uFFFD", "a?", "a lead byte at the end"},
        {932, "\xA0x", u"\uFFFDx", "?x", "a byte Japanese does not define"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWide(c.codePage, c.bytes), c.wide) << c.what;
        EXPECT_EQ(toBytes(c.codePage, c.wide), c.back) << c.what;
    }
    // A C1 control the code page defines nowhere has no byte of its own.
    EXPECT_EQ(toBytes(1252, u"\u0080"), "?");
}

// A length of -1 means the input runs up to its zero terminator, which is converted and counted
// too: "café" gives 4 + 1 = 5.
TEST(CodePageTest, MinusOneLengthsConvertAndCountTheTerminator) {
    char16_t wide[8];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "caf\xE9", -1, nullptr, 0), 5);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "caf\xE9", -1, wide, 8), 5);
    EXPECT_EQ(std::u16string(wide, 5), std::u16string(u"café\0", 5));
    // Empty text is not a failure here: the terminator alone makes the count 1, whereas an
    // explicit length of 0 is refused.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "", -1, wide, 8), 1);
    EXPECT_EQ(wide[0], 0);

    char bytes[8];
    EXPECT_EQ(WideCharToMultiByte(1251, 0, u"Привет", -1, nullptr, 0, nullptr, nullptr), 7);
    EXPECT_EQ(WideCharToMultiByte(1251, 0, u"Привет", -1, bytes, 8, nullptr, nullptr), 7);
    // This comparison also needs the terminator to have been written after the six letters.
    EXPECT_STREQ(bytes, "\xCF\xF0\xE8\xE2\xE5\xF2");
    // Two characters of two bytes each, and one byte for the terminator.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, nullptr, 0, nullptr, nullptr), 5);
}

TEST(CodePageTest, TooSmallOutputGivesZero) {
    char16_t wide[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcd", 4, wide, 3), 0);
    EXPECT_EQ(std::u16string(wide, 3), u"abc"); // what fits is written
    // The three letters would fit, but the terminator needs a fourth place.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);

    char bytes[4] = {'x', 'x', 'x', 'x'};
    // Each character takes two bytes, so 3 is one too few and 4 is exactly enough.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", 2, bytes, 3, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", 2, bytes, 4, nullptr, nullptr), 4);
}

TEST(CodePageTest, InvalidArgumentsGiveZero) {
    char16_t wide[4];
    char bytes[4];
    // Neither 0 nor 1, so the check at the end shows that the call refused for its flags still
    // cleared it.
    int32_t usedDefault = 7;
    struct Case {
        int32_t toWide;
        int32_t toBytes;
        const char* what;
    };
    // The conversions run while this table is being built; the loop below only compares their
    // results. "no output" is refused because the size is 4: a null buffer is accepted only with
    // size 0, as a size query.
    const Case cases[] = {
        {MultiByteToWideChar(1252, 1, "a", 1, wide, 4),
         WideCharToMultiByte(1252, 1, u"a", 1, bytes, 4, nullptr, &usedDefault), "flags"},
        {MultiByteToWideChar(1252, 0, "a", 0, wide, 4),
         WideCharToMultiByte(1252, 0, u"a", 0, bytes, 4, nullptr, nullptr), "length 0"},
        {MultiByteToWideChar(1252, 0, "a", -2, wide, 4),
         WideCharToMultiByte(1252, 0, u"a", -2, bytes, 4, nullptr, nullptr), "length -2"},
        {MultiByteToWideChar(1252, 0, nullptr, 1, wide, 4),
         WideCharToMultiByte(1252, 0, nullptr, 1, bytes, 4, nullptr, nullptr), "no input"},
        {MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4),
         WideCharToMultiByte(1252, 0, u"a", 1, nullptr, 4, nullptr, nullptr), "no output"},
        {MultiByteToWideChar(1252, 0, "a", 1, wide, -1),
         WideCharToMultiByte(1252, 0, u"a", 1, bytes, -1, nullptr, nullptr), "size -1"},
        {MultiByteToWideChar(12345, 0, "a", 1, wide, 4),
         WideCharToMultiByte(12345, 0, u"a", 1, bytes, 4, nullptr, nullptr), "no such page"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.toWide, 0) << c.what;
        EXPECT_EQ(c.toBytes, 0) << c.what;
    }
    EXPECT_EQ(usedDefault, 0);
}

TEST(CodePageTest, LongTextsConvertAcrossChunks) {
    std::string bytes;
    std::u16string wide;
    for (int i = 0; i < 5000; ++i) {
        // The literal is split because 'a' is a hex digit and would otherwise be read as part of
        // the \xFA escape. Each repetition is 4 bytes and 3 UTF-16 units, so the whole text is
        // 20,000 bytes and 15,000 units.
        bytes += "\x93\xFA"
                 "a\xB1";
        wide += u"日aｱ";
    }
    EXPECT_EQ(toWide(932, bytes), wide);
    EXPECT_EQ(toBytes(932, wide), bytes);
}

// Texts go to the converter in pieces that shrink after a character the code page lacks and
// grow again: whatever falls where, each character comes out once, in order, and a surrogate
// pair is never split between two pieces.
TEST(CodePageTest, TextsOfManyUnmappableCharactersConvertWhole) {
    struct Case {
        const char* what;
        uint32_t codePage;
        std::u16string unit; // repeated
        std::string bytes;   // what one repetition becomes
    };
    // With "a" in front, the repeated unit is three UTF-16 units long, so the pairs start at 1, 4,
    // 7 and so on, odd and even in turn. Without it they start at even positions only. Between
    // them a cut at any position is tried against a pair.
    const Case cases[] = {
        {"undefined Western bytes", 1252, u"\u0081", "\x81"},
        {"a C1 control Western lacks", 1252, u"\u0080", "?"},
        {"Cyrillic in Western", 1252, u"\u0416", "?"},
        {"undefined bytes among letters", 1252, u"ab\u0081\u008Dc\u00E9",
         "ab\x81\x8D"
         "c\xE9"},
        {"a pair after an odd unit", 65001, u"a\U0001F600", "a\xF0\x9F\x98\x80"},
        {"a pair after an even unit", 65001, u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"Western in Japanese", 932, u"\u65E5\u00E9", "\x93\xFA?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts just below, at and just above 256 shift where the text ends; 3000 makes it
        // long.
        for (int repeat : {1, 255, 256, 257, 3000}) {
            std::u16string wide;
            std::string bytes;
            for (int i = 0; i < repeat; ++i) {
                wide += c.unit;
                bytes += c.bytes;
            }
            int32_t usedDefault = -1;
            ASSERT_EQ(toBytes(c.codePage, wide, &usedDefault), bytes) << repeat << " times";
            EXPECT_EQ(usedDefault, bytes.find('?') != std::string::npos ? 1 : 0);
        }
    }
}

TEST(CodePageTest, ThreadsConvertIndependently) {
    std::vector<std::thread> threads;
    // Each thread counts in an element of its own and the vector is not resized while they run, so
    // no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes t while earlier threads
        // are still running.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                bool ok = t % 2 == 0 ? toWide(1251, "\xCF\xF0\xE8") == u"При"
                                     : toBytes(932, u"日本") == "\x93\xFA\x96\x7B";
                if (!ok) ++failures[static_cast<size_t>(t)];
            }
        });
    }
    // All threads must have ended before their counts are read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
