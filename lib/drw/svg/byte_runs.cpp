// CRC-32, Adler-32 and base64 over runs of bytes (see byte_runs.h). The portable forms are the
// reference: a table of eight bytes at a time for the CRC, sums of sixteen bytes for Adler-32,
// a table of two characters for every 12 bits for base64. The x86 forms fold the CRC with
// carry-less multiplication, add sixteen bytes at a time and turn twelve bytes into sixteen
// characters with byte shuffles; which one runs is chosen once, by what the processor has.
#include "byte_runs.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DRW_BYTE_RUNS_X86 1
#endif

namespace drw::svg {

namespace {

constexpr uint32_t kAdlerModulus = 65521;
constexpr size_t kAdlerRun = 5552; // the most bytes whose sums stay within 32 bits

// Table k gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

const CrcTables& crcTables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (size_t k = 1; k < 8; ++k)
                t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
        return t;
    }();
    return tables;
}

uint32_t tableCrc(uint32_t crc, const uint8_t* data, size_t size) {
    const CrcTables& t = crcTables();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint32_t low = crc ^ (uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 |
                                    uint32_t{data[i + 2]} << 16 | uint32_t{data[i + 3]} << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^
              t[0][data[i + 7]];
    }
    for (; i < size; ++i)
        crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The sums taken modulo only every kAdlerRun bytes, as far as they cannot overflow; sixteen
// bytes at a time: a grows by their sum, b by 16 times a and by each byte times the count of
// sums it enters.
void portableAdler(uint32_t& a, uint32_t& b, const uint8_t* data, size_t n) {
    for (size_t done = 0; done < n;) {
        const size_t end = std::min(n, done + kAdlerRun);
        for (; done + 16 <= end; done += 16) {
            uint32_t sum = 0;
            uint32_t weighted = 0;
            for (uint32_t j = 0; j < 16; ++j) {
                sum += data[done + j];
                weighted += (16 - j) * data[done + j];
            }
            b += 16 * a + weighted;
            a += sum;
        }
        for (; done < end; ++done) {
            a += data[done];
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
    }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits, so that a group of three bytes takes two look-ups.
const std::array<std::array<char, 2>, 4096>& base64Pairs() {
    static const std::array<std::array<char, 2>, 4096> pairs = [] {
        std::array<std::array<char, 2>, 4096> p{};
        for (size_t v = 0; v < p.size(); ++v)
            p[v] = {kBase64[v >> 6], kBase64[v & 63]};
        return p;
    }();
    return pairs;
}

void portableBase64(char* out, const uint8_t* data, size_t groups) {
    const auto& pairs = base64Pairs();
    for (size_t g = 0; g < groups; ++g, data += 3, out += 4) {
        const uint32_t bits = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
        std::memcpy(out, pairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, pairs[bits & 0xFFF].data(), 2);
    }
}

#ifdef DRW_BYTE_RUNS_X86

__attribute__((target("sse4.1,pclmul"))) inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("sse4.1,pclmul"))) inline __m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Four lanes of 16 bytes folded 64 bytes on, then into one, then 16 bytes on: what is left is
// 16 bytes with the CRC of the whole, which the table finishes with the last bytes. The
// constants are x^n mod P (bits reflected) for the distances folded over.
__attribute__((target("sse4.1,pclmul"))) uint32_t foldedCrc(uint32_t crc, const uint8_t* data,
                                                            size_t size) {
    if (size < 64) return tableCrc(crc, data, size);
    const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int32_t>(crc)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x0 = _mm_xor_si128(fold(x0, by64), load(data));
        x1 = _mm_xor_si128(fold(x1, by64), load(data + 16));
        x2 = _mm_xor_si128(fold(x2, by64), load(data + 32));
        x3 = _mm_xor_si128(fold(x3, by64), load(data + 48));
    }
    x0 = _mm_xor_si128(fold(x0, by16), x1);
    x0 = _mm_xor_si128(fold(x0, by16), x2);
    x0 = _mm_xor_si128(fold(x0, by16), x3);
    for (; size >= 16; data += 16, size -= 16)
        x0 = _mm_xor_si128(fold(x0, by16), load(data));
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x0);
    return tableCrc(tableCrc(0, rest, 16), data, size);
}

// Sixteen bytes at a time: their sum by SAD, their weights 16 down to 1 by a multiply-add,
// the sums of a before each block gathered for b; the sums are taken modulo every kAdlerRun
// bytes (a whole number of blocks).
__attribute__((target("ssse3"))) void vectorAdler(uint32_t& a, uint32_t& b, const uint8_t* data,
                                                  size_t n) {
    const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    constexpr size_t kRun = kAdlerRun / 16 * 16;
    while (n >= 16) {
        const size_t blocks = std::min(n, kRun) / 16;
        __m128i sums = zero;     // the bytes' sum, in two lanes
        __m128i before = zero;   // the sums before each block, in two lanes
        __m128i weighted = zero; // the weighted sums, in four lanes
        for (size_t i = 0; i < blocks; ++i, data += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            before = _mm_add_epi32(before, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(bytes, weights), ones));
        }
        uint32_t s[4];
        uint32_t p[4];
        uint32_t w[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), before);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
        const uint64_t sum = uint64_t{s[0]} + s[2];
        const uint64_t prefix = uint64_t{p[0]} + p[2];
        const uint64_t weights16 = uint64_t{w[0]} + w[1] + w[2] + w[3];
        b = static_cast<uint32_t>((b + 16 * blocks * uint64_t{a} + 16 * prefix + weights16) %
                                  kAdlerModulus);
        a = static_cast<uint32_t>((a + sum) % kAdlerModulus);
        n -= blocks * 16;
    }
    portableAdler(a, b, data, n);
}

// Twelve bytes into sixteen characters: each three bytes' four 6-bit indices put into bytes by
// a shuffle and two multiplications, then offset into the alphabet by a look-up of their range.
__attribute__((target("ssse3"))) void vectorBase64(char* out, const uint8_t* data, size_t groups) {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    // Sixteen bytes are read for twelve: the last group of four is written the portable way.
    for (; groups >= 6; groups -= 4, data += 12, out += 16) {
        __m128i in =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)),
                                             _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)),
                                            _mm_set1_epi32(0x01000010));
        const __m128i indices = _mm_or_si128(high, low);
        __m128i range = _mm_subs_epu8(indices, _mm_set1_epi8(51));
        const __m128i letters = _mm_cmpgt_epi8(_mm_set1_epi8(26), indices);
        range = _mm_or_si128(range, _mm_and_si128(letters, _mm_set1_epi8(13)));
        const __m128i text = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), indices);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
    }
    portableBase64(out, data, groups);
}

struct Features {
    bool pclmul;
    bool ssse3;
};

const Features& features() {
    static const Features f = [] {
        __builtin_cpu_init();
        return Features{__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"),
                        __builtin_cpu_supports("ssse3") != 0};
    }();
    return f;
}

#endif

} // namespace

uint32_t updateCrc(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef DRW_BYTE_RUNS_X86
    if (features().pclmul) return foldedCrc(crc, data, size);
#endif
    return tableCrc(crc, data, size);
}

void updateAdler(uint32_t& a, uint32_t& b, const uint8_t* data, size_t size) {
#ifdef DRW_BYTE_RUNS_X86
    if (features().ssse3) {
        vectorAdler(a, b, data, size);
        return;
    }
#endif
    portableAdler(a, b, data, size);
}

void base64Groups(char* out, const uint8_t* data, size_t groups) {
#ifdef DRW_BYTE_RUNS_X86
    if (features().ssse3) {
        vectorBase64(out, data, groups);
        return;
    }
#endif
    portableBase64(out, data, groups);
}

} // namespace drw::svg
