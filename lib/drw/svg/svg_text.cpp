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
#include <cstring>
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

TextKey TextStyles::key(const geo::TextRun& run) {
    if (families_.empty() || run.face != lastFace_) {
        const auto [slot, added] =
            faces_.emplace(run.face, static_cast<uint32_t>(families_.size()));
        if (added) {
            std::string family = "font-family:";
            if (run.face == "sans-serif") {
                family += run.face;
            } else {
                family += quotedFamily(run.face);
                family += ", ";
                family += genericFamily(run.face);
            }
            families_.push_back(std::move(family));
        }
        lastFace_ = run.face;
        lastNumber_ = slot->second;
    }
    TextKey key;
    std::memcpy(&key.size, &run.size, sizeof key.size); // (the browser's library has no bit_cast)
    key.face = lastNumber_;
    key.color = run.color;
    key.flags = (run.bold ? 1u : 0u) | (run.italic ? 2u : 0u) | (run.underline ? 4u : 0u) |
                (run.strikeOut ? 8u : 0u);
    return key;
}

void TextStyles::write(SvgStream& out, const TextKey& key) const {
    out.raw(families_[key.face]);
    char number[32];
    double size = 0;
    std::memcpy(&size, &key.size, sizeof size);
    const char* end = shortestText(number, number + sizeof number, size);
    out.raw(";font-size:");
    out.raw(std::string_view(number, static_cast<size_t>(end - number)));
    out.raw("px");
    if ((key.flags & 1u) != 0) out.raw(";font-weight:bold");
    if ((key.flags & 2u) != 0) out.raw(";font-style:italic");
    if ((key.flags & 12u) != 0) {
        out.raw(";text-decoration:");
        if ((key.flags & 4u) != 0) out.raw("underline");
        if ((key.flags & 12u) == 12u) out.put(' ');
        if ((key.flags & 8u) != 0) out.raw("line-through");
    }
    out.raw(";fill:");
    out.color(key.color);
}

void writeText(SvgStream& out, const geo::TextRun& run, geo::TextMeasure& fonts,
               TextStyles& styles) {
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
    const TextKey key = styles.key(run);
    if (const int64_t id = styles.uses.id(key); id >= 0) {
        out.raw(" class=\"t");
        out.integer(id);
        out.put('"');
    } else {
        out.raw(" style=\"");
        styles.write(out, key);
        out.put('"');
    }
    out.put('>');
    out.escaped(run.text);
    out.raw("</text>\n");
}

} // namespace drw::svg
