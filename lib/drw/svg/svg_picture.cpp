// Pictures of raster objects as PNG data URIs, written straight into the base64 of the document
// stream one row at a time, top row first.
//
// The PNG's image data is a zlib stream of stored (uncompressed) deflate blocks: every build
// writes it, the browser's included, which has no zlib, and every build writes the same bytes for
// the same picture, with memory for one row whatever the picture's size. The cost is size: a
// picture takes its pixels' bytes plus a few per row and per 64 KiB, before base64.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "svg_parts.h"

namespace drw::svg {

namespace {

constexpr size_t kChunkBytes = 1u << 16;    // image data a PNG chunk carries at most
constexpr size_t kStoredBlockBytes = 65535; // a stored deflate block's largest payload
constexpr uint32_t kAdlerModulus = 65521;
constexpr size_t kAdlerRun = 5552; // the most bytes whose sums stay within 32 bits

// The CRC-32 of PNG eight bytes at a time: table k gives the CRC of a byte followed by k zero
// bytes.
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

uint32_t updateCrc(uint32_t crc, const uint8_t* data, size_t size) {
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

void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// PNG chunks into the stream's base64; image data is gathered into IDAT chunks of kChunkBytes.
class PngWriter {
  public:
    explicit PngWriter(SvgStream& out) : out_(out) { data_.reserve(kChunkBytes); }

    void signature() {
        static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out_.base64(kSignature, sizeof kSignature);
    }

    void chunk(const char* type, const uint8_t* data, size_t size) {
        uint8_t head[8];
        putBigEndian(head, static_cast<uint32_t>(size));
        std::copy(type, type + 4, head + 4);
        out_.base64(head, sizeof head);
        if (size > 0) out_.base64(data, size);
        uint8_t crc[4];
        putBigEndian(crc, ~updateCrc(updateCrc(0xFFFFFFFFu, head + 4, 4), data, size));
        out_.base64(crc, sizeof crc);
    }

    // Bytes of the zlib stream.
    void imageData(const uint8_t* data, size_t size) {
        while (size > 0) {
            const size_t n = std::min(size, kChunkBytes - data_.size());
            data_.insert(data_.end(), data, data + n);
            data += n;
            size -= n;
            if (data_.size() == kChunkBytes) flushImageData();
        }
    }

    void flushImageData() {
        if (!data_.empty()) chunk("IDAT", data_.data(), data_.size());
        data_.clear();
    }

  private:
    SvgStream& out_;
    std::vector<uint8_t> data_;
};

// The zlib stream of the filtered rows: its header, stored blocks, the Adler-32 of the rows.
class StoredZlib {
  public:
    explicit StoredZlib(PngWriter& png) : png_(png) {
        static const uint8_t kHeader[] = {0x78, 0x01}; // deflate, 32 KiB window, no dictionary
        png_.imageData(kHeader, sizeof kHeader);
    }

    // Uncompressed bytes; `last` marks the final ones of the stream.
    void put(const uint8_t* data, size_t size, bool last) {
        do {
            const size_t n = std::min(size, kStoredBlockBytes);
            const bool final = last && n == size;
            const uint8_t head[5] = {static_cast<uint8_t>(final ? 1 : 0),
                                     static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8),
                                     static_cast<uint8_t>(~n & 0xFF),
                                     static_cast<uint8_t>((~n >> 8) & 0xFF)};
            png_.imageData(head, sizeof head);
            png_.imageData(data, n);
            // The sums are taken modulo only every kAdlerRun bytes, as far as they cannot
            // overflow.
            for (size_t done = 0; done < n;) {
                const size_t end = std::min(n, done + kAdlerRun);
                // Sixteen bytes at a time: a grows by their sum, b by 16 times a and by each
                // byte times the count of sums it enters.
                for (; done + 16 <= end; done += 16) {
                    uint32_t sum = 0;
                    uint32_t weighted = 0;
                    for (uint32_t j = 0; j < 16; ++j) {
                        sum += data[done + j];
                        weighted += (16 - j) * data[done + j];
                    }
                    b_ += 16 * a_ + weighted;
                    a_ += sum;
                }
                for (; done < end; ++done) {
                    a_ += data[done];
                    b_ += a_;
                }
                a_ %= kAdlerModulus;
                b_ %= kAdlerModulus;
            }
            data += n;
            size -= n;
        } while (size > 0);
        if (last) {
            uint8_t adler[4];
            putBigEndian(adler, (b_ << 16) | a_);
            png_.imageData(adler, sizeof adler);
        }
    }

  private:
    PngWriter& png_;
    uint32_t a_ = 1;
    uint32_t b_ = 0;
};

} // namespace

bool writePngDataUri(SvgStream& out, const BitmapHandle& bitmap, std::string& error) {
    // One row: the filter type (0, none) and the pixels as RGB.
    std::vector<uint8_t> row;
    try {
        row.resize(1 + static_cast<size_t>(bitmap.width) * 3u);
    } catch (const std::bad_alloc&) {
        error = "out of memory for a picture's row";
        return false;
    }
    out.raw("data:image/png;base64,");
    PngWriter png(out);
    png.signature();
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(bitmap.width));
    putBigEndian(header + 4, static_cast<uint32_t>(bitmap.height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering (every row unfiltered)
    header[12] = 0; // not interlaced
    png.chunk("IHDR", header, sizeof header);
    StoredZlib zlib(png);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const int32_t storageRow = bitmap.rowOrder == KRN_ROWS_TOP_DOWN ? y : bitmap.height - 1 - y;
        const uint8_t* source = bitmap.pixels + static_cast<size_t>(storageRow) *
                                                    static_cast<size_t>(bitmap.bytesPerRow);
        uint8_t* rgb = row.data() + 1;
        for (int32_t x = 0; x < bitmap.width; ++x) {
            rgb[3 * x] = source[3 * x + 2];
            rgb[3 * x + 1] = source[3 * x + 1];
            rgb[3 * x + 2] = source[3 * x];
        }
        zlib.put(row.data(), row.size(), y == bitmap.height - 1);
    }
    png.flushImageData();
    png.chunk("IEND", nullptr, 0);
    out.finishBase64();
    return true;
}

} // namespace drw::svg
