// DXF lines and values (see dxf_out.h), and the colour index table.
#include "dxf_out.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace drw::dxf {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// The 255 colours of the index, as CAD programs show them: 1 to 9 fixed, 10 to 249 24 hues 15
// degrees apart in five shades, each full and pale (halfway to the shade's grey), 250 to 255
// greys.
std::array<uint32_t, 256> colorTable() {
    std::array<uint32_t, 256> table{};
    const uint32_t fixed[] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                              0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    for (int i = 0; i < 10; ++i)
        table[i] = fixed[i];
    const double shades[] = {255, 165, 127, 76, 38};
    for (int i = 10; i < 250; ++i) {
        const double hue = (i / 10 - 1) * 15.0;
        const double level = shades[(i % 10) / 2];
        const bool pale = (i % 2) == 1;
        double channel[3];
        for (int c = 0; c < 3; ++c) {
            // HSV with full saturation: red at 0, green at 120, blue at 240 degrees.
            const double k = std::fmod((c == 0 ? 5 : c == 1 ? 3 : 1) + hue / 60.0, 6.0);
            const double part = std::fmax(0.0, std::min({k, 4.0 - k, 1.0}));
            const double v = level * (1 - part);
            channel[c] = pale ? v / 2 + level / 2 : v;
        }
        auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v)) & 0xFF; };
        table[i] = byte(channel[0]) << 16 | byte(channel[1]) << 8 | byte(channel[2]);
    }
    const uint32_t greys[] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i)
        table[250 + i] = greys[i] * 0x010101u;
    return table;
}

} // namespace

uint32_t indexColor(int index) {
    static const std::array<uint32_t, 256> table = colorTable();
    return index >= 1 && index <= 255 ? table[static_cast<size_t>(index)] : 0;
}

namespace {

// The index's colours by channel, and for each cell of the colour cube (32 levels a channel
// side) the indexes that can be nearest to a colour in it, in increasing order: those whose
// least distance to the cell is within the least of all greatest distances. Any index nearest
// to a colour of the cell, or tied for it, is among them, so a search of the cell's list finds
// what a search of the whole table finds.
struct NearestColors {
    static constexpr int kCellBits = 5;
    static constexpr int kCells = 256 >> kCellBits; // a channel's
    int32_t r[256], g[256], b[256];
    std::vector<uint8_t> candidates[kCells * kCells * kCells];

    NearestColors() {
        const std::array<uint32_t, 256> table = colorTable();
        for (int i = 0; i < 256; ++i) {
            r[i] = static_cast<int32_t>(table[i] >> 16);
            g[i] = static_cast<int32_t>((table[i] >> 8) & 0xFF);
            b[i] = static_cast<int32_t>(table[i] & 0xFF);
        }
        // 0 (by block) and 7 (black or white, by the background) are never nearest.
        r[0] = r[7] = 1 << 14;
        const int32_t side = 1 << kCellBits;
        for (int cell = 0; cell < kCells * kCells * kCells; ++cell) {
            const int32_t low[3] = {(cell / (kCells * kCells)) * side,
                                    (cell / kCells % kCells) * side, (cell % kCells) * side};
            auto reach = [&](int i, bool far) {
                const int32_t value[3] = {r[i], g[i], b[i]};
                int64_t sum = 0;
                for (int c = 0; c < 3; ++c) {
                    const int32_t high = low[c] + side - 1;
                    const int32_t d =
                        far ? std::max(std::abs(value[c] - low[c]), std::abs(value[c] - high))
                        : value[c] < low[c] ? low[c] - value[c]
                        : value[c] > high   ? value[c] - high
                                            : 0;
                    sum += int64_t{d} * d;
                }
                return sum;
            };
            int64_t bound = INT64_MAX;
            for (int i = 1; i < 256; ++i)
                if (i != 7) bound = std::min(bound, reach(i, true));
            for (int i = 1; i < 256; ++i)
                if (i != 7 && reach(i, false) <= bound)
                    candidates[cell].push_back(static_cast<uint8_t>(i));
        }
    }
};

} // namespace

int nearestColorIndex(uint32_t rgb) {
    static const NearestColors colors;
    if ((rgb & 0xFFFFFF) == 0) return 7;
    const int32_t r = static_cast<int32_t>((rgb >> 16) & 0xFF);
    const int32_t g = static_cast<int32_t>((rgb >> 8) & 0xFF);
    const int32_t b = static_cast<int32_t>(rgb & 0xFF);
    constexpr int kBits = NearestColors::kCellBits;
    constexpr int kCells = NearestColors::kCells;
    const std::vector<uint8_t>& candidates =
        colors.candidates[((r >> kBits) * kCells + (g >> kBits)) * kCells + (b >> kBits)];
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (const uint8_t i : candidates) {
        const int32_t dr = colors.r[i] - r, dg = colors.g[i] - g, db = colors.b[i] - b;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

DxfOut::DxfOut(drw_write_fn write, void* user) : write_(write), user_(user), buffer_(kBufferSize) {}

void DxfOut::line(std::string_view value) {
    size_t at = 0;
    while (at < value.size()) {
        if (used_ == buffer_.size() && !flush()) return;
        const size_t n = std::min(value.size() - at, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, value.data() + at, n);
        used_ += n;
        at += n;
    }
    if (used_ == buffer_.size() && !flush()) return;
    buffer_[used_++] = '\n';
}

void DxfOut::code(int code) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    line({digits, static_cast<size_t>(end - digits)});
}

void DxfOut::text(int c, std::string_view value) {
    if (counting_) return;
    code(c);
    line(value);
}

void DxfOut::integer(int c, int64_t value) {
    if (counting_) return;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    code(c);
    line({digits, static_cast<size_t>(end - digits)});
}

// Nine decimals (a nanometre, far below what a CAD program resolves) with the trailing zeros
// left out, so that the drawing's own numbers (tenths of a millimetre) stay short; numbers of a
// billion or more in 12 significant digits.
void DxfOut::real(int c, double value) {
    if (counting_) return;
    if (!std::isfinite(value)) value = 0; // never reached: the writer skips such objects
    char digits[40];
    char* end = digits;
    if (std::fabs(value) < 1e9) {
        const long long scaled = std::llround(std::fabs(value) * 1e9);
        const long long whole = scaled / 1000000000;
        long long part = scaled % 1000000000;
        if (value < 0 && scaled != 0) *end++ = '-';
        end = std::to_chars(end, digits + sizeof digits, whole).ptr;
        if (part != 0) {
            int places = 9;
            while (part % 10 == 0) {
                part /= 10;
                --places;
            }
            *end++ = '.';
            char fraction[16];
            const auto written = std::to_chars(fraction, fraction + sizeof fraction, part).ptr;
            for (int pad = places - static_cast<int>(written - fraction); pad > 0; --pad)
                *end++ = '0';
            for (const char* f = fraction; f < written; ++f)
                *end++ = *f;
        }
    } else {
        end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 12)
                  .ptr;
    }
    code(c);
    line({digits, static_cast<size_t>(end - digits)});
}

void DxfOut::handle(int c, uint64_t value) {
    if (counting_) return;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    for (char* p = digits; p < end; ++p)
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    code(c);
    line({digits, static_cast<size_t>(end - digits)});
}

bool DxfOut::flush() {
    if (failed_) return false;
    if (used_ > 0 && write_(user_, buffer_.data(), used_) != 0) failed_ = true;
    used_ = 0;
    return !failed_;
}

} // namespace drw::dxf
