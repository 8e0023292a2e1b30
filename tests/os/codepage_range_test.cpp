// The ISO 8859 code pages 28591 to 28606, the last of them included: each converts by its own
// table, directly and as the system ANSI code page, never by the Windows-1252 fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os_layer.h"

namespace {

std::u16string wide(uint32_t codePage, const std::string& bytes) {
    char16_t out[16] = {};
    const int32_t n =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int32_t>(bytes.size()), out, 16);
    return n > 0 ? std::u16string(out, static_cast<size_t>(n)) : std::u16string();
}

TEST(CodePageRange, TheFirstAndTheLastIsoCodePagesHaveTheirOwnCharacters) {
    // Byte 0xAA: Latin-1's feminine ordinal, Latin-10's S with comma below; 0xA4 in Latin-9 is
    // the euro sign. Windows-1252 would give U+00AA and U+00A4.
    const struct {
        uint32_t codePage;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {28591, "\xAA", u"\u00AA"},
        {28605, "\xA4", u"\u20AC"},
        {28606, "\xAA", u"\u0218"},
        {28606, "\xBA\xA4", u"\u0219\u20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(wide(c.codePage, c.bytes), c.expected);
        // The same as the system's ANSI code page.
        ASSERT_EQ(setenv("DRW_ANSI_CODEPAGE", std::to_string(c.codePage).c_str(), 1), 0);
        EXPECT_EQ(wide(CP_ACP, c.bytes), c.expected);
        unsetenv("DRW_ANSI_CODEPAGE");
    }
}

} // namespace
