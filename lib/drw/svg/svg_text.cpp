// Text objects as <text>, placed where the painter puts them.
//
// The painter finds the face through cairo's font selection, makes the text height its em
// size, and puts the anchor at the left end, the right end or the centre of the advance and on
// the top (the face's ascent above the base line), the base line or the bottom (the descent
// below it), turned counter-clockwise by the escapement. Here the horizontal alignment is the
// text-anchor, the vertical one an offset of the base line by the same face's ascent or descent
// (cairo gives them, for the face it would paint with), and the escapement a rotation about the
// anchor. The face name comes first in font-family, a generic family after it for machines that
// lack the face. Weights from 600 are bold, as the painter draws them. Font and colour go into
// the style sheet when several texts share them, else into the text's style attribute.
#include <charconv>
#include <cmath>

#include "number_text.h"
#include "svg_parts.h"

namespace drw::svg {

namespace {

constexpr size_t kMaxTextUnits = 1u << 20;
constexpr size_t kFaceNameUnits = 32;

bool contains(const std::string& lower, const char* word) {
    return lower.find(word) != std::string::npos;
}

// The generic family nearest to a face name: monospace and serif faces by the words their names
// carry, sans-serif for the rest.
const char* genericFamily(const std::string& face) {
    std::string lower = face;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* word : {"mono", "courier", "consol", "typewriter", "fixed", "terminal"})
        if (contains(lower, word)) return "monospace";
    if (contains(lower, "sans")) return "sans-serif";
    for (const char* word : {"serif", "times", "roman", "georgia", "garamond", "palatino",
                             "cambria", "bookman", "century", "baskerville"})
        if (contains(lower, word)) return "serif";
    return "sans-serif";
}

// The family as a CSS string: quotes and backslashes escaped, and the characters that could end
// a character data section or an attribute, and controls, as hexadecimal escapes.
std::string quotedFamily(const std::string& face) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (const char c : face) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '<' || c == '>' || c == '&' || c == '"') {
            out.push_back('\\');
            if (u >= 16) out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
            out.push_back(' ');
            continue;
        }
        if (c == '\'' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

} // namespace

std::string textStyle(const VecText& text) {
    const std::string face = utf8FromUtf16(text.font.lfFaceName, kFaceNameUnits);
    std::string css = "font-family:";
    if (face.empty()) {
        css += "sans-serif";
    } else {
        css += quotedFamily(face);
        css += ", ";
        css += genericFamily(face);
    }
    char number[32];
    const auto size = shortestText(number, number + sizeof number, std::fabs(text.height)) - number;
    css += ";font-size:";
    css.append(number, static_cast<size_t>(size));
    css += "px";
    if (text.font.lfWeight >= 600) css += ";font-weight:bold";
    if (text.font.lfItalic != 0) css += ";font-style:italic";
    if (text.font.lfUnderline != 0 || text.font.lfStrikeOut != 0) {
        css += ";text-decoration:";
        if (text.font.lfUnderline != 0) css += "underline";
        if (text.font.lfUnderline != 0 && text.font.lfStrikeOut != 0) css += ' ';
        if (text.font.lfStrikeOut != 0) css += "line-through";
    }
    static const char kHex[] = "0123456789abcdef";
    const uint32_t c = text.pen.color;
    const uint8_t channels[3] = {static_cast<uint8_t>(c & 0xFF),
                                 static_cast<uint8_t>((c >> 8) & 0xFF),
                                 static_cast<uint8_t>((c >> 16) & 0xFF)};
    css += ";fill:#";
    for (const uint8_t v : channels) {
        css += kHex[v >> 4];
        css += kHex[v & 15];
    }
    return css;
}

void writeText(SvgStream& out, const VecText& text, FontMetrics& fonts,
               const TextClasses& classes) {
    const double size = std::fabs(text.height);
    const double x = text.anchor.x;
    const double y = -text.anchor.y;
    const std::string face = utf8FromUtf16(text.font.lfFaceName, kFaceNameUnits);
    const bool bold = text.font.lfWeight >= 600;
    const bool italic = text.font.lfItalic != 0;
    const FaceMetrics metrics = fonts.find(face.empty() ? "sans-serif" : face, bold, italic);

    double baseline = 0; // of the base line below the anchor, in the text's frame
    switch (text.alignment & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        break;
    case VEC_ALIGN_BOTTOM:
        baseline = -metrics.descent * size;
        break;
    default:
        baseline = metrics.ascent * size; // top
        break;
    }

    out.raw("<text x=\"");
    out.exact(x);
    out.raw("\" y=\"");
    if (baseline == 0) {
        out.exact(y);
    } else {
        out.derived(y + baseline);
    }
    out.put('"');
    switch (text.alignment & 3u) {
    case VEC_ALIGN_RIGHT:
        out.raw(" text-anchor=\"end\"");
        break;
    case VEC_ALIGN_CENTER:
        out.raw(" text-anchor=\"middle\"");
        break;
    default:
        break;
    }
    // Tenths of a degree, counter-clockwise on the page: a negative SVG rotation.
    const double degrees = std::fmod(static_cast<double>(text.font.lfEscapement), 3600.0) / 10.0;
    if (degrees != 0) {
        out.raw(" transform=\"rotate(");
        out.exact(-degrees);
        out.put(' ');
        out.exact(x);
        out.put(' ');
        out.exact(y);
        out.raw(")\"");
    }
    const std::string css = textStyle(text);
    const auto found = classes.find(css);
    if (found != classes.end() && found->second >= 0) {
        out.raw(" class=\"t");
        out.integer(found->second);
        out.put('"');
    } else {
        out.raw(" style=\"");
        out.escaped(css);
        out.put('"');
    }
    out.put('>');
    if (text.text != nullptr) out.escaped(utf8FromUtf16(text.text, kMaxTextUnits));
    out.raw("</text>\n");
}

} // namespace drw::svg
