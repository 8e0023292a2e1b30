// Pictures of raster objects as PNG data URIs, written straight into the base64 of the document
// stream one row at a time, top row first.
//
// The PNG's image data is a zlib stream of stored (uncompressed) deflate blocks: every build
// writes it, the browser's included, which has no zlib, and every build writes the same bytes for
// the same picture, with memory for one row whatever the picture's size. The cost is size: a
// picture takes its pixels' bytes plus one per row and a few per 64 KiB, before base64.
#include <algorithm>
#include <array>
#include <cstring>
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

// PNG chunks into the stream's base64. The image data's length is known before its first byte
// (see StoredZlib), so its IDAT chunks of kChunkBytes are laid out at the start and their bytes
// go out as they come, their CRC taken on the way, with no copy gathered.
class PngWriter {
  public:
    PngWriter(SvgStream& out, uint64_t imageBytes) : out_(out), imageLeft_(imageBytes) {}

    void signature() {
        static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out_.base64(kSignature, sizeof kSignature);
    }

    // A chunk whose data is at hand whole.
    void chunk(const char* type, const uint8_t* data, size_t size) {
        open(type, size);
        if (size > 0) data_(data, size);
        close();
    }

    // Bytes of the zlib stream, of the length given at the start in all.
    void imageData(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (chunkLeft_ == 0) {
                chunkLeft_ = static_cast<size_t>(std::min<uint64_t>(imageLeft_, kChunkBytes));
                imageLeft_ -= chunkLeft_;
                open("IDAT", chunkLeft_);
            }
            const size_t n = std::min(size, chunkLeft_);
            data_(data, n);
            chunkLeft_ -= n;
            if (chunkLeft_ == 0) close();
            data += n;
            size -= n;
        }
    }

  private:
    void open(const char* type, size_t size) {
        uint8_t head[8];
        putBigEndian(head, static_cast<uint32_t>(size));
        std::copy(type, type + 4, head + 4);
        out_.base64(head, sizeof head);
        crc_ = updateCrc(0xFFFFFFFFu, head + 4, 4);
    }
    void data_(const uint8_t* data, size_t size) {
        crc_ = updateCrc(crc_, data, size);
        out_.base64(data, size);
    }
    void close() {
        uint8_t crc[4];
        putBigEndian(crc, ~crc_);
        out_.base64(crc, sizeof crc);
    }

    SvgStream& out_;
    uint64_t imageLeft_; // bytes of IDAT chunks not yet begun
    size_t chunkLeft_ = 0;
    uint32_t crc_ = 0;
};

// The zlib stream of the filtered rows: its header, the rows in stored blocks of
// kStoredBlockBytes (the last one shorter) whatever the rows' length, the Adler-32 of the rows.
class StoredZlib {
  public:
    // The stream's length for `rawBytes` bytes of rows (at least one).
    static uint64_t streamBytes(uint64_t rawBytes) {
        return 2 + rawBytes + 5 * ((rawBytes + kStoredBlockBytes - 1) / kStoredBlockBytes) + 4;
    }

    StoredZlib(PngWriter& png, uint64_t rawBytes) : png_(png), rawLeft_(rawBytes) {
        static const uint8_t kHeader[] = {0x78, 0x01}; // deflate, 32 KiB window, no dictionary
        png_.imageData(kHeader, sizeof kHeader);
    }

    // The next bytes of the rows; after the last, the checksum.
    void put(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (blockLeft_ == 0) {
                blockLeft_ = static_cast<size_t>(std::min<uint64_t>(rawLeft_, kStoredBlockBytes));
                rawLeft_ -= blockLeft_;
                const size_t n = blockLeft_;
                const uint8_t head[5] = {
                    static_cast<uint8_t>(rawLeft_ == 0 ? 1 : 0), static_cast<uint8_t>(n & 0xFF),
                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n & 0xFF),
                    static_cast<uint8_t>((~n >> 8) & 0xFF)};
                png_.imageData(head, sizeof head);
            }
            const size_t n = std::min(size, blockLeft_);
            adler(data, n);
            png_.imageData(data, n);
            blockLeft_ -= n;
            data += n;
            size -= n;
        }
        if (rawLeft_ == 0 && blockLeft_ == 0) {
            uint8_t sum[4];
            putBigEndian(sum, (b_ << 16) | a_);
            png_.imageData(sum, sizeof sum);
        }
    }

  private:
    // The sums are taken modulo only every kAdlerRun bytes, as far as they cannot overflow.
    void adler(const uint8_t* data, size_t n) {
        for (size_t done = 0; done < n;) {
            const size_t end = std::min(n, done + kAdlerRun);
            // Sixteen bytes at a time: a grows by their sum, b by 16 times a and by each byte
            // times the count of sums it enters.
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
    }

    PngWriter& png_;
    uint64_t rawLeft_;     // bytes of rows whose block has not begun
    size_t blockLeft_ = 0; // bytes of the current block still to come
    uint32_t a_ = 1;
    uint32_t b_ = 0;
};

// A row of B G R pixels as R G B: four pixels at a time as three words.
void swapRow(uint8_t* __restrict rgb, const uint8_t* __restrict bgr, size_t width) {
    size_t x = 0;
    for (; x + 4 <= width; x += 4, bgr += 12, rgb += 12) {
        uint8_t p[12];
        std::memcpy(p, bgr, 12);
        const uint8_t q[12] = {p[2], p[1], p[0], p[5],  p[4],  p[3],
                               p[8], p[7], p[6], p[11], p[10], p[9]};
        std::memcpy(rgb, q, 12);
    }
    for (; x < width; ++x, bgr += 3, rgb += 3) {
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
    }
}

} // namespace

bool writePngDataUri(SvgStream& out, const BitmapHandle& bitmap, std::string& error) {
    // One row: the filter type (0, none) and the pixels as RGB.
    const size_t rowBytes = 1 + static_cast<size_t>(bitmap.width) * 3u;
    std::vector<uint8_t> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        error = "out of memory for a picture's row";
        return false;
    }
    const uint64_t rawBytes = uint64_t{rowBytes} * static_cast<uint64_t>(bitmap.height);
    out.raw("data:image/png;base64,");
    PngWriter png(out, StoredZlib::streamBytes(rawBytes));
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
    StoredZlib zlib(png, rawBytes);
    const size_t width = static_cast<size_t>(bitmap.width);
    const int32_t height = bitmap.height;
    const bool topDown = bitmap.rowOrder == KRN_ROWS_TOP_DOWN;
    auto rowAt = [&](int32_t y) {
        const int32_t storageRow = topDown ? y : height - 1 - y;
        return bitmap.pixels +
               static_cast<size_t>(storageRow) * static_cast<size_t>(bitmap.bytesPerRow);
    };
    const size_t pixelBytes = 3 * width;
    for (int32_t y = 0; y < height; ++y) {
        // The pixels are read once, from memory, rows in either direction: the row after the
        // next is asked for while this one is written.
        if (y + 2 < height) {
            const uint8_t* ahead = rowAt(y + 2);
            for (size_t at = 0; at < pixelBytes; at += 64)
                __builtin_prefetch(ahead + at);
        }
        swapRow(row.data() + 1, rowAt(y), width);
        zlib.put(row.data(), row.size());
    }
    png.chunk("IEND", nullptr, 0);
    out.finishBase64();
    return true;
}

} // namespace drw::svg
