// Text runs and strings: a text description resolved to what every output writes, and the one
// conversion of the model's UTF-16 (and of bytes from outside, such as file names) to UTF-8.
#include <cmath>
#include <numbers>

#include "geometry.h"

namespace geo {

namespace {

// Passed as the limit when the face name is read, so a name that fills all 32 units without a
// terminating zero still ends there.
constexpr size_t kFaceNameUnits = 32;
// Longer text is cut at 1,048,576 units. A surrogate pair split by the cut ends as U+FFFD.
constexpr size_t kMaxTextUnits = 1u << 20;

// Does not check `c`: callers replace surrogates first. U+20AC, for example, takes the three-byte
// branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t sequenceLength(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to 0 together with stray
    // continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;  // no overlong forms
        if (b == 0xED) high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // Must precede the reads below, which index up to i + length - 1. The subtraction cannot wrap
    // as long as i is inside the string.
    if (s.size() - i < length) return 0;
    // Only the second byte has a narrowed range; later ones take the full 80 to BF.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

} // namespace

std::string utf8FromUtf16(const char16_t* text, size_t limit) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; i < limit && text[i] != 0; ++i) {
        const uint32_t unit = text[i];
        // The limit is tested before the next unit is read, so a high surrogate in the last
        // permitted place counts as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < limit && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit >= 0xFFFE) {
            appendUtf8(out, 0xFFFD); // nor are U+FFFE and U+FFFF characters a document can hold
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// A malformed sequence costs one U+FFFD per byte, because scanning resumes at the very next byte:
// E2 82 41 becomes two replacements and then "A".
std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = sequenceLength(bytes, i);
        if (length == 0) {
            appendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

bool textRun(const VecText& text, TextRun& run) {
    // The style comes first because textRunStyle clears run.text.
    if (!textRunStyle(text, run)) return false;
    run.text = utf8FromUtf16(text.text, kMaxTextUnits);
    return true;
}

bool textRunStyle(const VecText& text, TextRun& run) {
    // Both rejections happen before the first write, so a false result leaves `run` as it was.
    if (text.text == nullptr || text.text[0] == 0) return false;
    if (!std::isfinite(text.anchor.x) || !std::isfinite(text.anchor.y) ||
        !std::isfinite(text.height)) {
        return false;
    }
    run.text.clear();
    run.face = utf8FromUtf16(text.font.lfFaceName, kFaceNameUnits);
    if (run.face.empty()) run.face = "sans-serif";
    run.bold = text.font.lfWeight >= 600;
    run.italic = text.font.lfItalic != 0;
    run.underline = text.font.lfUnderline != 0;
    run.strikeOut = text.font.lfStrikeOut != 0;
    run.size = std::fabs(text.height);
    // Tenths of a degree to degrees, with whole turns removed and the sign kept: 3690 gives 9,
    // -450 gives -45.
    run.angle = std::fmod(static_cast<double>(text.font.lfEscapement), 3600.0) / 10.0;
    run.anchor = {text.anchor.x, text.anchor.y};
    run.align = text.alignment;
    run.color = text.pen.color & 0xFFFFFFu;
    return true;
}

// Metrics are fractions of the text size. The origin returned is the start of the baseline, after
// alignment and rotation about the anchor.
TextPlacement placeText(const TextRun& run, const TextMetrics& metrics) {
    // In the text's own frame (u along the baseline, v up), in drawing units.
    const double s = run.size;
    double u = 0;
    double v = 0;
    switch (run.align & 3u) {
    case VEC_ALIGN_RIGHT:
        u = -metrics.advance * s;
        break;
    case VEC_ALIGN_CENTER:
        u = -metrics.advance * s / 2;
        break;
    default:
        break;
    }
    switch (run.align & (VEC_ALIGN_BASELINE | VEC_ALIGN_BOTTOM)) {
    case VEC_ALIGN_BASELINE:
        break;
    case VEC_ALIGN_BOTTOM:
        // Lifts the baseline so that the descent ends at the anchor: with size 10 and descent 0.2,
        // v is 2 and the box starts at 0.
        v = metrics.descent * s;
        break;
    default: // top
        v = -metrics.ascent * s;
        break;
    }
    const double a = run.angle * (std::numbers::pi / 180.0);
    const double c = std::cos(a);
    const double n = std::sin(a);
    auto place = [&](double du, double dv) {
        return Point{run.anchor.x + du * c - dv * n, run.anchor.y + du * n + dv * c};
    };
    TextPlacement out;
    out.origin = place(u, v);
    // All four corners are rotated before they are added, so the upright box encloses slanted text
    // too.
    for (const double du : {u, u + metrics.advance * s}) {
        for (const double dv : {v - metrics.descent * s, v + metrics.ascent * s}) {
            const Point p = place(du, dv);
            out.box.add(p.x, p.y);
        }
    }
    return out;
}

// Starts from placeText's origin, so the lines follow the same alignment and rotation as the text.
// Entries past the returned count are not written.
int textLines(const TextRun& run, const TextMetrics& metrics, TextLine (&lines)[2]) {
    const Point origin = placeText(run, metrics).origin;
    const double a = run.angle * (std::numbers::pi / 180.0);
    const double c = std::cos(a);
    const double n = std::sin(a);
    const double length = metrics.advance * run.size;
    int count = 0;
    // `rise` ems above the baseline: along the run's normal, which points up the text.
    const auto add = [&](double rise, double thickness) {
        const Point from{origin.x - rise * run.size * n, origin.y + rise * run.size * c};
        lines[count++] = {from, {from.x + length * c, from.y + length * n}, thickness * run.size};
    };
    if (run.underline) add(-metrics.underlinePosition, metrics.underlineThickness);
    if (run.strikeOut) add(metrics.strikeOutPosition, metrics.strikeOutThickness);
    return count;
}

} // namespace geo
