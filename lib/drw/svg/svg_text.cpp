// Text objects as <text>, placed where the painter puts them.
//
// The painter finds the face through cairo's font selection, makes the text height its em
// size, and puts the anchor at the left end, the right end or the centre of the advance and on
// the top (the face's ascent above the base line), the base line or the bottom (the descent
// below it), turned counter-clockwise by the escapement. Here the horizontal alignment is the
// text-anchor, the vertical one an offset of the base line by the same face's ascent or descent
// (the shared geometry places the base line by the face cairo would paint with), and the
// escapement a rotation about the start of the base line. The face name comes first in font-family,
// a generic family after it for machines that lack the face. Weights from 600 are bold, as the
// painter draws them. Font and colour go into the style sheet when several texts share them, else
// into the text's style attribute.
#include <charconv>
#include <cmath>

#include "number_text.h"
#include "svg_parts.h"

namespace drw::svg {

namespace {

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

std::string textStyle(const geo::TextRun& run) {
    std::string css = "font-family:";
    if (run.face == "sans-serif") {
        css += run.face;
    } else {
        css += quotedFamily(run.face);
        css += ", ";
        css += genericFamily(run.face);
    }
    char number[32];
    const auto size = shortestText(number, number + sizeof number, run.size) - number;
    css += ";font-size:";
    css.append(number, static_cast<size_t>(size));
    css += "px";
    if (run.bold) css += ";font-weight:bold";
    if (run.italic) css += ";font-style:italic";
    if (run.underline || run.strikeOut) {
        css += ";text-decoration:";
        if (run.underline) css += "underline";
        if (run.underline && run.strikeOut) css += ' ';
        if (run.strikeOut) css += "line-through";
    }
    static const char kHex[] = "0123456789abcdef";
    const uint32_t c = run.color;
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

void writeText(SvgStream& out, const geo::TextRun& run, geo::TextMeasure& fonts,
               const TextClasses& classes) {
    // The face's ascent and descent place the base line; the text-anchor does the advance.
    geo::TextMetrics metrics;
    (void)fonts.measure(run, false, metrics); // the defaults stand for a face cairo lacks
    metrics.advance = 0;
    const geo::Point origin = geo::placeText(run, metrics).origin;
    const bool onAnchor = origin.x == run.anchor.x && origin.y == run.anchor.y;
    out.raw("<text x=\"");
    onAnchor ? out.coordinate(origin.x) : out.derived(origin.x);
    out.raw("\" y=\"");
    onAnchor ? out.coordinate(-origin.y) : out.derived(-origin.y);
    out.put('"');
    switch (run.align & 3u) {
    case VEC_ALIGN_RIGHT:
        out.raw(" text-anchor=\"end\"");
        break;
    case VEC_ALIGN_CENTER:
        out.raw(" text-anchor=\"middle\"");
        break;
    default:
        break;
    }
    // Counter-clockwise on the page: a negative SVG rotation, about the base line's start.
    if (run.angle != 0) {
        out.raw(" transform=\"rotate(");
        out.exact(-run.angle);
        out.put(' ');
        onAnchor ? out.coordinate(origin.x) : out.derived(origin.x);
        out.put(' ');
        onAnchor ? out.coordinate(-origin.y) : out.derived(-origin.y);
        out.raw(")\"");
    }
    const std::string css = textStyle(run);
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
    out.escaped(run.text);
    out.raw("</text>\n");
}

} // namespace drw::svg
