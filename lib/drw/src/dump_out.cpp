// The structured output of a drawing's description (dump_out.h).
#include "dump_out.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "geometry.h"
#include "number_text.h"

namespace drwlib::dump {

void putInt(Writer& out, int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.put(std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

// Doubles in their shortest form that reads back exactly; NaN and the infinities by name.
// JSON has no NaN or infinity: there they travel as strings.
void putNumber(Writer& out, double d, bool json) {
    const char* name = std::isnan(d) ? "nan" : std::isinf(d) ? (d > 0 ? "inf" : "-inf") : nullptr;
    if (name != nullptr) {
        if (json) out.put('"');
        out.put(name);
        if (json) out.put('"');
        return;
    }
    char text[32];
    out.put(std::string_view(
        text, static_cast<size_t>(drw::shortestText(text, text + sizeof text, d) - text)));
}

namespace {

// One byte of a quoted string: the quote, the backslash and control bytes escaped, anything
// else (UTF-8 included) as it is.
void putEscaped(Writer& out, unsigned char c) {
    switch (c) {
    case '"':
        out.put("\\\"");
        break;
    case '\\':
        out.put("\\\\");
        break;
    case '\n':
        out.put("\\n");
        break;
    case '\r':
        out.put("\\r");
        break;
    case '\t':
        out.put("\\t");
        break;
    default:
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out.put(escape);
        } else {
            out.put(static_cast<char>(c));
        }
    }
}

// Text output leaves a string unquoted when it is words of letters, digits and # . _ + -
// separated by single spaces; anything else is quoted as in JSON. Units past ASCII are never
// plain, so the test reads UTF-8 bytes and UTF-16 units alike.
template <typename Unit> bool isPlainWords(const Unit* s, size_t size) {
    if (size == 0 || s[0] == ' ' || s[size - 1] == ' ') return false;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<uint32_t>(s[i]);
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '#' || c == '.' || c == '_' || c == '+' ||
                          c == '-';
        if (!word && !(c == ' ' && s[i - 1] != ' ')) return false;
    }
    return true;
}

} // namespace

// A string of bytes (ASCII or UTF-8): JSON always quotes it, text only when it is not plain.
void putString(Writer& out, std::string_view s, bool json) {
    if (!json && isPlainWords(s.data(), s.size())) {
        out.put(s);
        return;
    }
    out.put('"');
    for (const char c : s)
        putEscaped(out, static_cast<unsigned char>(c));
    out.put('"');
}

// A zero-terminated UTF-16 string of at most `limit` units, as UTF-8 (a lone surrogate as
// U+FFFD), quoted as putString quotes it.
void putUtf16(Writer& out, const char16_t* text, size_t limit, bool json) {
    putString(out, geo::utf8FromUtf16(text, limit), json);
}

// A point prints on one line: {"x": 1, "y": 2, "z": 0} in JSON, (1, 2, 0) in text.
void putPoint(Writer& out, const VecPoint& p, bool json) {
    if (json) {
        out.put("{\"x\": ");
        putNumber(out, p.x, true);
        out.put(", \"y\": ");
        putNumber(out, p.y, true);
        out.put(", \"z\": ");
        putNumber(out, p.z, true);
        out.put('}');
    } else {
        out.put('(');
        putNumber(out, p.x, false);
        out.put(", ");
        putNumber(out, p.y, false);
        out.put(", ");
        putNumber(out, p.z, false);
        out.put(')');
    }
}

ArrayOut ObjectOut::array(const char* key, bool flat) {
    if (json_) {
        keyLine(key);
        return ArrayOut(out_, true, indent_ + 2, key, false, flat);
    }
    const bool dash = !any_ && arrayItem_;
    any_ = true;
    return ArrayOut(out_, false, indent_, key, dash, flat);
}

} // namespace drwlib::dump
