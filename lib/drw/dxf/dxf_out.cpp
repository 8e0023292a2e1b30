// DXF lines and values (see dxf_out.h), and the colour index table.
#include "dxf_out.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
// what a search of the whole table finds. A cell's list is made the first time a colour falls
// in it, under a lock, and read without one once it is made.
class NearestColors {
  public:
    static constexpr int kCellBits = 5;
    static constexpr int kCells = 256 >> kCellBits; // a channel's

    NearestColors() {
        const std::array<uint32_t, 256> table = colorTable();
        for (int i = 0; i < 256; ++i) {
            r_[i] = static_cast<int32_t>(table[i] >> 16);
            g_[i] = static_cast<int32_t>((table[i] >> 8) & 0xFF);
            b_[i] = static_cast<int32_t>(table[i] & 0xFF);
        }
    }

    int nearest(int32_t r, int32_t g, int32_t b) {
        Cell& cell =
            cells_[((r >> kCellBits) * kCells + (g >> kCellBits)) * kCells + (b >> kCellBits)];
        if (!cell.ready.load(std::memory_order_acquire)) fill(cell, r, g, b);
        int best = 0;
        int32_t bestDistance = INT32_MAX;
        for (int k = 0; k < cell.count; ++k) {
            const int i = cell.indexes[k];
            const int32_t dr = r_[i] - r, dg = g_[i] - g, db = b_[i] - b;
            const int32_t distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }

  private:
    struct Cell {
        std::atomic<bool> ready{false};
        int count = 0;
        uint8_t indexes[255] = {};
    };

    // The cell's list, for the cell of (r, g, b). 0 (by block) and 7 (black or white, by the
    // background) are never nearest.
    void fill(Cell& cell, int32_t r, int32_t g, int32_t b) {
        std::lock_guard<std::mutex> guard(lock_);
        if (cell.ready.load(std::memory_order_relaxed)) return;
        const int32_t side = 1 << kCellBits;
        const int32_t low[3] = {r & ~(side - 1), g & ~(side - 1), b & ~(side - 1)};
        auto reach = [&](int i, bool far) {
            const int32_t value[3] = {r_[i], g_[i], b_[i]};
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
                cell.indexes[cell.count++] = static_cast<uint8_t>(i);
        cell.ready.store(true, std::memory_order_release);
    }

    int32_t r_[256], g_[256], b_[256];
    Cell cells_[kCells * kCells * kCells];
    std::mutex lock_;
};

} // namespace

int nearestColorIndex(uint32_t rgb) {
    static NearestColors colors;
    if ((rgb & 0xFFFFFF) == 0) return 7;
    return colors.nearest(static_cast<int32_t>((rgb >> 16) & 0xFF),
                          static_cast<int32_t>((rgb >> 8) & 0xFF),
                          static_cast<int32_t>(rgb & 0xFF));
}

namespace {

// "00" to "99", two characters each.
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The nine digits of `part` (below 10^9) without its trailing zeros, at `out`; their end.
char* fractionDigits(uint32_t part, char* out) {
    char nine[10];
    nine[0] = static_cast<char>('0' + part / 100000000);
    part %= 100000000;
    for (int i = 7; i >= 1; i -= 2) {
        std::memcpy(nine + i, kPairs.data() + 2 * (part % 100), 2);
        part /= 100;
    }
    size_t places = 9;
    while (nine[places - 1] == '0')
        --places;
    std::memcpy(out, nine, places);
    return out + places;
}

} // namespace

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

void DxfOut::group(int code, std::string_view value) {
    // Most groups fit the room left, or the room a flush makes: written in one piece.
    constexpr size_t kCodeRoom = 16;
    if (buffer_.size() - used_ < value.size() + kCodeRoom + 2 && !flush()) return;
    if (buffer_.size() - used_ < value.size() + kCodeRoom + 2) {
        char digits[kCodeRoom];
        const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        line({digits, static_cast<size_t>(end - digits)});
        line(value);
        return;
    }
    char* at = buffer_.data() + used_;
    if (code >= 0 && code < 1000) { // every code DXF has
        if (code >= 100) *at++ = static_cast<char>('0' + code / 100);
        const char* pair = kPairs.data() + 2 * (code % 100);
        if (code >= 10) *at++ = pair[0];
        *at++ = pair[1];
    } else {
        at = std::to_chars(at, at + kCodeRoom, code).ptr;
    }
    *at++ = '\n';
    std::memcpy(at, value.data(), value.size());
    at += value.size();
    *at++ = '\n';
    used_ = static_cast<size_t>(at - buffer_.data());
}

void DxfOut::text(int c, std::string_view value) {
    if (counting_) return;
    group(c, value);
}

void DxfOut::integer(int c, int64_t value) {
    if (counting_) return;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    group(c, {digits, static_cast<size_t>(end - digits)});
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
        // Rounded half away from zero, as llround does; below 2^52 by adding a half, which is
        // then exact, and without the call.
        const double magnitude = std::fabs(value) * 1e9;
        const long long scaled =
            magnitude < 0x1p52 ? static_cast<long long>(magnitude + 0.5) : std::llround(magnitude);
        if (value < 0 && scaled != 0) *end++ = '-';
        end = std::to_chars(end, digits + sizeof digits, scaled / 1000000000).ptr;
        const auto part = static_cast<uint32_t>(scaled % 1000000000);
        if (part != 0) {
            *end++ = '.';
            end = fractionDigits(part, end);
        }
    } else {
        end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 12)
                  .ptr;
    }
    group(c, {digits, static_cast<size_t>(end - digits)});
}

void DxfOut::handle(int c, uint64_t value) {
    if (counting_) return;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    for (char* p = digits; p < end; ++p)
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    group(c, {digits, static_cast<size_t>(end - digits)});
}

void DxfOut::groups(std::string_view lines) {
    if (counting_ || lines.empty()) return;
    // Written as one line without its newline, which line() adds back.
    line(lines.substr(0, lines.size() - 1));
}

bool DxfOut::flush() {
    if (failed_) return false;
    if (used_ > 0 && write_(user_, buffer_.data(), used_) != 0) failed_ = true;
    used_ = 0;
    return !failed_;
}

} // namespace drw::dxf
