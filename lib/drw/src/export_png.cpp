// PNG of the fitted view: fast (filtered and deflated in bands on several threads) or smallest
// (encoded by libpng row by row).
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "export.h"
#include "image_memory.h"
#include "render.h"

namespace drwlib {

namespace {

// ---- PNG ----

// libpng reports errors by longjmp: every call into it is made from encodePng, which holds
// nothing that needs destroying while it runs.
struct PngJob {
    Sink* sink;
    cairo_surface_t* surface;
    int32_t width;
    int32_t height;
    bool alpha;
    double dpi;
    bool smallest; // the smallest file the encoder can make, not the fastest
    uint8_t* row;  // width * 4 bytes
    char message[256];
};

void pngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (!job->sink->put(data, size)) png_error(png, "the output refused the bytes");
}

void pngFlush(png_structp) {}

// One surface row as PNG bytes: RGB, or RGBA with straight alpha, into `out`.
void pngRow(const PngJob& job, int32_t y, uint8_t* out) {
    const uint8_t* data = cairo_image_surface_get_data(job.surface);
    const auto* source = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(y) * cairo_image_surface_get_stride(job.surface));
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t p = source[x];
        uint32_t r = (p >> 16) & 0xFF;
        uint32_t g = (p >> 8) & 0xFF;
        uint32_t b = p & 0xFF;
        if (job.alpha) {
            const uint32_t a = p >> 24;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
            *out++ = static_cast<uint8_t>(a);
        } else {
            *out++ = static_cast<uint8_t>(r);
            *out++ = static_cast<uint8_t>(g);
            *out++ = static_cast<uint8_t>(b);
        }
    }
}

// The smallest PNG, written by libpng row by row.
bool encodeSmallestPng(PngJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        std::snprintf(job.message, sizeof job.message, "out of memory for the PNG writer");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, pngWrite, pngFlush);
    // Every filter tried on every row, the strongest deflate: the smallest file, several
    // times slower than the fast encoding.
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
                 static_cast<png_uint_32>(job.height), 8,
                 job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto perMetre = static_cast<png_uint_32>(job.dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int32_t y = 0; y < job.height; ++y) {
        pngRow(job, y, job.row);
        png_write_row(png, job.row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- The fast PNG ----
//
// One fixed filter and deflate's fastest level, about a third of the time of libpng's own
// choice of filters and level for files under 1.4 times its size. The filter is Up, since a
// drawing's rows mostly repeat the row above (fills, pictures): of the fixed filters it gave
// the smallest files on drawings and pictures alike. The rows are deflated in segments, each a
// run of deflate blocks from a fresh state that ends on a byte (a full flush) and needs
// nothing before it, so that the segments joined in order are the one zlib stream of the IDAT
// chunks; the image's checksum is the segments' combined. The segments depend on the image's
// size alone, so the file is the same bytes on any number of threads. Threads take the next
// segment as they finish one, so that a band of busy rows does not hold up the others; they
// are started, and their deflate states set up, while the image is painted.

// A segment is at least this many rows and this many bytes of filtered rows.
// Smaller segments spread a small image over more threads; each costs a deflate reset and a
// little compression (0.1 to 0.3 % of the file at these sizes).
constexpr int32_t kSegmentRows = 32;
constexpr size_t kSegmentBytes = 64 * 1024;
// Filtered rows are handed to deflate this many bytes at a time (at least one row).
constexpr size_t kDeflateInput = 32 * 1024;

// Deflate's state for one thread (about 262 KiB at the fastest level) from a slice of one
// block of image memory for all of them: a few huge page faults, where each thread's own
// allocations would fault in every 4 KiB page they touch.
constexpr size_t kDeflateSlice = 320 * 1024;

struct DeflateSlice {
    uint8_t* base = nullptr; // null: deflate allocates from the heap
    size_t used = 0;
};

voidpf sliceAllocate(voidpf opaque, uInt items, uInt size) {
    auto* slice = static_cast<DeflateSlice*>(opaque);
    const size_t bytes = (static_cast<size_t>(items) * size + 63) & ~size_t{63};
    if (bytes > kDeflateSlice - slice->used) return Z_NULL; // deflate fails for want of memory
    uint8_t* block = slice->base + slice->used;
    slice->used += bytes;
    return block;
}

void sliceFree(voidpf, voidpf) {}

struct Segment {
    int32_t top = 0;
    int32_t rows = 0;
    std::unique_ptr<uint8_t[]> bytes; // raw deflate, `size` of them
    size_t size = 0;
    uLong adler = 1;
    size_t length = 0; // bytes deflated
    bool ok = false;
};

// What one thread encodes with: its deflate state and row buffers, made before the image is
// painted.
struct Encoder {
    DeflateSlice slice;
    z_stream z{};
    bool ready = false;                     // z is set up
    std::vector<uint8_t> previous, current; // with alpha: rows converted to straight alpha
    std::vector<uint8_t> filtered;          // rows of filter byte and filtered bytes

    ~Encoder() {
        if (ready) deflateEnd(&z);
    }
    // A fresh deflate state, as every segment starts with: deflateReset keeps the window of
    // the segment before, and deflate's choice between matches of the same length can read
    // past the end of its input, so the bytes would depend on which segments the thread
    // deflated before. A fresh state reads zeros there.
    bool restart() {
        if (ready) deflateEnd(&z);
        slice.used = 0;
        z = z_stream{};
        if (slice.base != nullptr) {
            z.zalloc = sliceAllocate;
            z.zfree = sliceFree;
            z.opaque = &slice;
        }
        ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
    bool setUp(size_t rowBytes, bool alpha) {
        restart(); // touches the state's memory while the image is painted
        try {
            previous.assign(alpha ? rowBytes : 0, 0);
            current.assign(alpha ? rowBytes : 0, 0);
            const size_t rows = std::max<size_t>(kDeflateInput / (rowBytes + 1), 1);
            filtered.assign(rows * (rowBytes + 1), 0);
        } catch (const std::bad_alloc&) {
            filtered.clear();
        }
        return ready && !filtered.empty();
    }
};

const uint32_t* surfaceRow(const PngJob& job, int32_t y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(job.surface) +
                                             static_cast<size_t>(y) *
                                                 cairo_image_surface_get_stride(job.surface));
}

// Row y of an opaque image filtered Up, straight from the surface's pixels: each byte of R, G,
// B less the same byte of the row above (none above the first row).
void filterOpaqueRow(const PngJob& job, int32_t y, uint8_t* out) {
    const uint32_t* row = surfaceRow(job, y);
    if (y == 0) {
        pngRow(job, y, out);
        return;
    }
    const uint32_t* above = surfaceRow(job, y - 1);
    for (int32_t x = 0; x < job.width; ++x) {
        const uint32_t p = row[x];
        const uint32_t q = above[x];
        *out++ = static_cast<uint8_t>((p >> 16) - (q >> 16));
        *out++ = static_cast<uint8_t>((p >> 8) - (q >> 8));
        *out++ = static_cast<uint8_t>(p - q);
    }
}

// The Adler-32 checksum after `count` more zero bytes: the sum of the bytes stays, and the sum
// of those sums grows by it `count` times.
uLong adlerOfZeros(uLong adler, size_t count) {
    constexpr uint64_t kBase = 65521;
    const uint64_t bytes = adler & 0xFFFF;
    const uint64_t sums = (adler >> 16) & 0xFFFF;
    return static_cast<uLong>(((sums + (count % kBase) * bytes) % kBase) << 16 | bytes);
}

// Row y filtered Up into `out` (its filter byte first); its checksum added to `adler`.
void filterRow(const PngJob& job, Encoder& encoder, int32_t y, uint8_t* out, uLong& adler) {
    const size_t rowBytes = static_cast<size_t>(job.width) * (job.alpha ? 4 : 3);
    out[0] = 2; // Up
    // A row the same as the one above, as most rows of a drawing are, filters to zeros.
    if (y > 0 && std::memcmp(surfaceRow(job, y), surfaceRow(job, y - 1),
                             static_cast<size_t>(job.width) * 4) == 0) {
        std::memset(out + 1, 0, rowBytes);
        adler = adlerOfZeros(adler32(adler, out, 1), rowBytes);
        return; // with alpha, `previous` holds this row already
    }
    if (!job.alpha) {
        filterOpaqueRow(job, y, out + 1);
    } else {
        pngRow(job, y, encoder.current.data());
        for (size_t i = 0; i < rowBytes; ++i)
            out[i + 1] = static_cast<uint8_t>(encoder.current[i] - encoder.previous[i]);
        std::swap(encoder.previous, encoder.current);
    }
    adler = adler32(adler, out, static_cast<uInt>(rowBytes + 1));
}

void encodeSegment(const PngJob& job, Encoder& encoder, Segment& segment, bool last) {
    const size_t rowBytes = static_cast<size_t>(job.width) * (job.alpha ? 4 : 3) + 1;
    z_stream& z = encoder.z;
    if (!encoder.restart()) return;
    const size_t bound = deflateBound(&z, static_cast<uLong>(rowBytes * segment.rows)) + 64;
    segment.bytes.reset(new (std::nothrow) uint8_t[bound]); // untouched until deflate writes it
    if (segment.bytes == nullptr) return;
    z.next_out = segment.bytes.get();
    z.avail_out = static_cast<uInt>(bound);
    // With alpha, the row above is converted (straight alpha) to filter against.
    if (job.alpha && segment.top > 0) pngRow(job, segment.top - 1, encoder.previous.data());
    const int32_t batch = static_cast<int32_t>(encoder.filtered.size() / rowBytes);
    bool ok = true;
    for (int32_t j = 0; j < segment.rows && ok; j += batch) {
        const int32_t rows = std::min(batch, segment.rows - j);
        for (int32_t k = 0; k < rows; ++k)
            filterRow(job, encoder, segment.top + j + k,
                      encoder.filtered.data() + rowBytes * static_cast<size_t>(k), segment.adler);
        const size_t bytes = rowBytes * static_cast<size_t>(rows);
        segment.length += bytes;
        z.next_in = encoder.filtered.data();
        z.avail_in = static_cast<uInt>(bytes);
        const bool end = j + rows == segment.rows;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        const int status = deflate(&z, flush);
        ok = (status == Z_OK || status == Z_STREAM_END) && z.avail_in == 0;
    }
    segment.size = bound - z.avail_out;
    segment.ok = ok;
}

void putU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// One chunk: length, type, data, CRC of type and data.
bool putChunk(Sink& sink, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8];
    putU32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    putU32(tail, static_cast<uint32_t>(crc));
    return sink.put(head, 8) && (size == 0 || sink.put(data, size)) && sink.put(tail, 4);
}

// The fast PNG's threads. Made before the image is painted: each thread sets up its encoder
// and waits; start() hands them the painted image, and each takes the next segment until none
// is left. Without threads (one asked for, or none to be had) start() encodes every segment
// itself. Destroyed unstarted, the threads are told to stop.
class FastPng {
  public:
    FastPng(int32_t width, int32_t height, bool alpha, int32_t threads) {
        const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3) + 1;
        // A PNG's rows may not hold more than 2^31 bytes; cairo's sides keep far below that.
        const size_t least =
            std::max<size_t>((kSegmentBytes + rowBytes - 1) / rowBytes, kSegmentRows);
        const auto rows = static_cast<int32_t>(std::min(least, static_cast<size_t>(height)));
        for (int32_t top = 0; top < height; top += rows)
            segments_.emplace_back().top = top;
        for (Segment& segment : segments_)
            segment.rows = std::min(rows, height - segment.top);
        // A thread costs about as much to start as a segment to encode: two segments each at
        // least.
        const size_t count =
            std::min<size_t>(std::max(threads, 1), std::max<size_t>(segments_.size() / 2, 1));
        encoders_ = std::vector<Encoder>(count);
        rowBytes_ = rowBytes - 1;
        alpha_ = alpha;
        if (count < 2) return;
        // One thread starts the others, so that painting waits for one thread's start alone.
        try {
            starter_ = std::thread(&FastPng::startThreads, this, count);
        } catch (...) {
            // no threads: start() encodes every segment
        }
    }
    FastPng(const FastPng&) = delete;
    FastPng& operator=(const FastPng&) = delete;
    ~FastPng() { stop(nullptr); }

    // Encodes the painted image into its segments; false when one of them failed.
    bool start(const PngJob& job) {
        stop(&job);
        if (!started_) {
            sliceMemory();
            Encoder& encoder = encoders_[0];
            if (!encoder.setUp(rowBytes_, alpha_)) return false;
            encodeAll(job, encoder);
        }
        return std::all_of(segments_.begin(), segments_.end(),
                           [](const Segment& segment) { return segment.ok; });
    }
    const std::vector<Segment>& segments() const { return segments_; }

  private:
    // Hands the threads `job` (null: nothing to encode) and waits for them to end.
    void stop(const PngJob* job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            go_ = true;
        }
        wake_.notify_all();
        if (starter_.joinable()) {
            starter_.join();
            started_ = true;
        }
    }
    // On the starter thread: the other threads, then this one's share of the work.
    void startThreads(size_t count) {
        sliceMemory();
        std::vector<std::thread> others;
        for (size_t i = 1; i < count; ++i) {
            try {
                others.emplace_back(&FastPng::work, this, i);
            } catch (...) {
                break; // fewer threads
            }
        }
        work(0);
        for (std::thread& thread : others)
            thread.join();
    }
    // The encoders' deflate states in slices of one block.
    void sliceMemory() {
        if (deflateMemory_.allocate(kDeflateSlice * encoders_.size()))
            for (size_t i = 0; i < encoders_.size(); ++i)
                encoders_[i].slice.base = deflateMemory_.data() + kDeflateSlice * i;
    }
    void work(size_t index) {
        Encoder& encoder = encoders_[index];
        const bool ready = encoder.setUp(rowBytes_, alpha_);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return go_; });
        const PngJob* job = job_;
        lock.unlock();
        if (job != nullptr && ready) encodeAll(*job, encoder);
    }
    void encodeAll(const PngJob& job, Encoder& encoder) {
        for (size_t i = next_++; i < segments_.size(); i = next_++)
            encodeSegment(job, encoder, segments_[i], i + 1 == segments_.size());
    }

    std::vector<Segment> segments_;
    ImageBlock deflateMemory_; // before the encoders, whose states it holds
    std::vector<Encoder> encoders_;
    size_t rowBytes_ = 0;
    bool alpha_ = false;
    std::thread starter_;
    bool started_ = false; // the threads ran
    std::mutex mutex_;
    std::condition_variable wake_;
    const PngJob* job_ = nullptr;
    bool go_ = false;
    std::atomic<size_t> next_{0};
};

bool writeFastPng(PngJob& job, const FastPng& encoded) {
    Sink& sink = *job.sink;
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    putU32(header, static_cast<uint32_t>(job.width));
    putU32(header + 4, static_cast<uint32_t>(job.height));
    header[8] = 8;                            // bits a sample
    header[9] = job.alpha ? 6 : 2;            // RGBA or RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    uint8_t density[9];
    const auto perMetre = static_cast<uint32_t>(job.dpi / 0.0254 + 0.5);
    putU32(density, perMetre);
    putU32(density + 4, perMetre);
    density[8] = 1; // the metre
    if (!sink.put(kSignature, sizeof kSignature) || !putChunk(sink, "IHDR", header, 13) ||
        !putChunk(sink, "pHYs", density, 9))
        return false;
    // The zlib stream: its header (deflate, 32 KiB window, the fastest level), the segments,
    // the checksum of all the filtered rows.
    const uint8_t zlibHeader[2] = {0x78, 0x01};
    const std::vector<Segment>& segments = encoded.segments();
    uLong adler = 1;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        adler = i == 0
                    ? segment.adler
                    : adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.length));
        std::vector<uint8_t> data;
        data.reserve(segment.size + 6);
        if (i == 0) data.insert(data.end(), zlibHeader, zlibHeader + 2);
        data.insert(data.end(), segment.bytes.get(), segment.bytes.get() + segment.size);
        if (i + 1 == segments.size()) {
            uint8_t sum[4];
            putU32(sum, static_cast<uint32_t>(adler));
            data.insert(data.end(), sum, sum + 4);
        }
        if (!putChunk(sink, "IDAT", data.data(), data.size())) return false;
    }
    return putChunk(sink, "IEND", nullptr, 0);
}

} // namespace

drw_status exportPng(drw_document* document, const Settings& options, Sink& sink) {
    if (const int which = rawValue(options.png_compression);
        which != DRW_PNG_FAST && which != DRW_PNG_SMALLEST)
        return fail(document, DRW_ERR_ARGUMENT,
                    "no PNG compression numbered " + std::to_string(which));
    // The fast encoder's threads start while the image is painted.
    const drw_render_options& render = options.render;
    std::unique_ptr<FastPng> fast;
    if (options.png_compression != DRW_PNG_SMALLEST && render.width > 0 && render.height > 0 &&
        render.width <= DRW_MAX_IMAGE_SIDE && render.height <= DRW_MAX_IMAGE_SIDE)
        fast = std::make_unique<FastPng>(render.width, render.height, render.transparent != 0,
                                         options.threads > 0 ? options.threads : processorCount());
    cairo_surface_t* surface = nullptr;
    if (const drw_status status = renderSurface(document, options.render, &surface);
        status != DRW_OK)
        return status;
    std::vector<uint8_t> row(static_cast<size_t>(options.render.width) * 4);
    PngJob job{};
    job.sink = &sink;
    job.surface = surface;
    job.width = options.render.width;
    job.height = options.render.height;
    job.alpha = options.render.transparent != 0;
    job.dpi = densityOf(options);
    job.smallest = options.png_compression == DRW_PNG_SMALLEST;
    job.row = row.data();
    bool written = false;
    if (job.smallest) {
        written = encodeSmallestPng(job);
    } else if (fast != nullptr && fast->start(job)) {
        written = writeFastPng(job, *fast);
    } else {
        std::snprintf(job.message, sizeof job.message, "out of memory for the PNG encoder");
    }
    cairo_surface_destroy(surface);
    if (sink.failed) return writeFailed(document, "PNG");
    if (!written)
        return fail(document, DRW_ERR_IO,
                    document->name + ": cannot write the PNG: " + job.message);
    return succeed(document);
}

} // namespace drwlib
