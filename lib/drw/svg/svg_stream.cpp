/*
 * Collects SVG text in one fixed-size buffer and passes it on in chunks, so a document of any
 * length needs constant memory here. The writers either copy through raw and put, which flush when
 * the buffer is full, or ask room for a contiguous stretch, format in place and move used_ forward
 * themselves. A refused chunk sets a lasting failure flag instead of interrupting the caller, so
 * output calls need no checks in between. Base64 input may arrive in pieces and needs finishBase64
 * at its end, before other text is written.
 */
#include "svg_stream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "byte_runs.h"
#include "number_text.h"

namespace drw::svg {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

SvgStream::SvgStream(drw_write_fn write, void* user)
    : write_(write), user_(user), buffer_(kBufferSize) {}

// After a refusal the callback is not called again, but used_ still returns to zero. That keeps
// room and raw working, since both count on a flush to empty the buffer; later output is simply
// dropped.
bool SvgStream::flush() {
    if (used_ > 0 && !failed_) {
        if (write_(user_, buffer_.data(), used_) != 0) failed_ = true;
        written_ += used_;
    }
    used_ = 0;
    return !failed_;
}

// Reserves without claiming: the caller must advance used_ by what it wrote. The size must not
// exceed kBufferSize, because a flush frees space but the buffer never grows.
char* SvgStream::room(size_t size) {
    if (buffer_.size() - used_ < size) flush();
    return buffer_.data() + used_;
}

void SvgStream::raw(std::string_view text) {
    while (!text.empty()) {
        if (used_ == buffer_.size()) flush();
        const size_t n = std::min(text.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

// Whole numbers below 10^5 have no shorter form than their digits, so they are written as
// integers: the same text as the shortest form, and the common case of a drawing's coordinates.
constexpr double kShortWhole = 1e5;

void SvgStream::exact(double value) {
    if (value == 0) value = 0; // no "-0"
    if (std::fabs(value) < kShortWhole && value == std::trunc(value)) {
        integer(static_cast<int64_t>(value));
        return;
    }
    char* at = room(32);
    used_ = static_cast<size_t>(shortestText(at, at + 32, value) - buffer_.data());
}

// `value` rounded to `decimals` places as an integer of that many places, when that rounding
// cannot differ from the correctly rounded decimal of the exact value: the scaled value is
// below 2^40 (so its own rounding error is under 2^-13) and not within 10^-3 of a tie.
bool SvgStream::scaledFixed(double value, int decimals) {
    static const double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals > 8) return false;
    const double scaled = value * kPowers[decimals];
    // Written as a negation so that NaN is turned away too.
    if (!(std::fabs(scaled) < 0x1p40)) return false;
    const double whole = std::nearbyint(scaled);
    // At 2 decimals, 0.125 scales to 12.5, exactly a tie, and is left to fixedText.
    if (std::fabs(std::fabs(scaled - whole) - 0.5) < 1e-3) return false;
    auto digits = static_cast<int64_t>(whole);
    // Handled before the sign, so -0.001 at 2 decimals gives "0" and not "-0".
    if (digits == 0) {
        put('0');
        return true;
    }
    if (digits < 0) {
        put('-');
        digits = -digits;
    }
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, digits).ptr;
    int places = decimals;
    // 2.5 at 3 decimals arrives as "2500" and becomes "25" with one place left, written as "2.5".
    // The places limit protects zeros of the whole part.
    while (places > 0 && end[-1] == '0') { // trailing zeros left out
        --end;
        --places;
    }
    const int length = static_cast<int>(end - text);
    // 0.05 at 3 decimals is "50", cut to "5" with two places, so one zero goes between "0." and
    // the 5.
    if (length <= places) { // a fraction: leading zeros
        raw("0.");
        for (int i = length; i < places; ++i)
            put('0');
        raw(std::string_view(text, static_cast<size_t>(length)));
        return true;
    }
    raw(std::string_view(text, static_cast<size_t>(length - places)));
    if (places > 0) {
        put('.');
        raw(std::string_view(end - places, static_cast<size_t>(places)));
    }
    return true;
}

void SvgStream::setStep(double step) {
    // A step of 0.004 gives 2.4, rounded up to 3 places; steps of 1 or more give 0. A step of zero
    // or below has no finite logarithm and takes 9.
    const double places = std::ceil(-std::log10(step));
    decimals_ = std::isfinite(places) ? static_cast<int>(std::clamp(places, 0.0, 15.0)) : 9;
}

void SvgStream::derived(double value) {
    fixed(value, decimals_);
}

void SvgStream::fixed(double value, int decimals) {
    if (!(std::fabs(value) < 1e15)) { // far out, or not finite: as it is
        exact(value);
        return;
    }
    if (value == std::trunc(value)) { // the common case: the digits alone, "0" for -0
        integer(static_cast<int64_t>(value));
        return;
    }
    if (scaledFixed(value, decimals)) return;
    char* at = room(40);
    char* end = fixedText(at, at + 40, value, decimals);
    // Without decimals there is no point to stop at, and stripping would turn "10" into "1".
    if (decimals > 0) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.') --end;
    }
    if (end - at == 2 && at[0] == '-' && at[1] == '0') { // no "-0"
        at[0] = '0';
        --end;
    }
    used_ = static_cast<size_t>(end - buffer_.data());
}

void SvgStream::integer(int64_t value) {
    char* at = room(24);
    used_ = static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - buffer_.data());
}

void SvgStream::color(uint32_t bgr) {
    put('#');
    hex(bgr);
}

void SvgStream::hex(uint32_t bgr) {
    static const char kHex[] = "0123456789abcdef";
    char* at = room(6);
    // The lowest byte comes out first, so 0x00FF8000 is written "0080ff"; the top byte is ignored.
    const uint8_t channels[3] = {static_cast<uint8_t>(bgr & 0xFF),
                                 static_cast<uint8_t>((bgr >> 8) & 0xFF),
                                 static_cast<uint8_t>((bgr >> 16) & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        at[2 * i] = kHex[channels[i] >> 4];
        at[2 * i + 1] = kHex[channels[i] & 15];
    }
    used_ += 6;
}

void SvgStream::escaped(std::string_view utf8) {
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            raw("&amp;");
            break;
        case '<':
            raw("&lt;");
            break;
        case '>':
            raw("&gt;");
            break;
        case '"':
            raw("&quot;");
            break;
        default:
            // The test is on the unsigned byte, so the bytes of multi-byte UTF-8 sequences, all
            // 0x80 or above, pass through unchanged.
            if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                raw("\xEF\xBF\xBD");
            } else {
                put(c);
            }
        }
    }
}

void SvgStream::base64(const uint8_t* data, size_t size) {
    size_t i = 0;
    // Completes a group begun by an earlier call; with nothing carried, the input goes directly to
    // the bulk loop.
    while (carried_ > 0 && carried_ < 3 && i < size)
        carry_[carried_++] = data[i++];
    auto group = [&](const uint8_t* b) {
        char* at = room(4);
        at[0] = kBase64[b[0] >> 2];
        at[1] = kBase64[((b[0] & 3) << 4) | (b[1] >> 4)];
        at[2] = kBase64[((b[1] & 15) << 2) | (b[2] >> 6)];
        at[3] = kBase64[b[2] & 63];
        used_ += 4;
    };
    if (carried_ == 3) {
        group(carry_);
        carried_ = 0;
    }
    // Whole groups straight into the buffer, as many as it has room for at a time.
    while (i + 3 <= size) {
        // Guarantees room for at least one group, so each pass makes progress.
        if (buffer_.size() - used_ < 4) flush();
        const size_t groups = std::min((size - i) / 3, (buffer_.size() - used_) / 4);
        base64Groups(buffer_.data() + used_, data + i, groups);
        i += groups * 3;
        used_ += groups * 4;
    }
    // At most two bytes remain here, and carry_ is empty if any do: a group still incomplete above
    // has used up the input.
    while (i < size)
        carry_[carried_++] = data[i++];
}

// One leftover byte gives two characters and "==", two give three and "=": 0x4D alone becomes
// "TQ==". Clearing carried_ lets a new byte stream start.
void SvgStream::finishBase64() {
    if (carried_ == 0) return;
    const uint8_t b0 = carry_[0];
    const uint8_t b1 = carried_ > 1 ? carry_[1] : 0;
    char* at = room(4);
    at[0] = kBase64[b0 >> 2];
    at[1] = kBase64[((b0 & 3) << 4) | (b1 >> 4)];
    at[2] = carried_ > 1 ? kBase64[(b1 & 15) << 2] : '=';
    at[3] = '=';
    used_ += 4;
    carried_ = 0;
}

} // namespace drw::svg
