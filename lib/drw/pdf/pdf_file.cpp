// The PDF file as it goes out (see pdf_file.h).
#include "pdf_file.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace drw::pdf {

namespace {

// Numbers PDF objects, frames them as plain objects or streams, and passes the bytes through one
// buffer to the caller's callback. The bytes all go through put(), which calls flush() when the
// buffer is full, while start() records where each object begins. The header has to come first,
// and finish() last, as it turns those offsets into the cross-reference table. Once the callback
// refuses, memory runs out or the file grows too large, a flag stays set and put() takes nothing
// more.
constexpr size_t kBuffer = 64 * 1024;
// The cross-reference table gives each offset in ten digits.
constexpr uint64_t kMaxOffset = 9999999999ull;
// Object numbers: far more than any page needs, far fewer than the table's limits.
constexpr int32_t kMaxObjects = 1 << 30;

} // namespace

PdfFile::PdfFile(drw_write_fn write, void* user) : write_(write), user_(user), buffer_(kBuffer) {
    // The index is the object number, so the first reserve() returns 1 and the vector's size
    // serves as the table's entry count.
    offsets_.push_back(0); // object 0 is the head of the free list
}

PdfFile::~PdfFile() {
    if (deflating_) deflateEnd(&z_);
}

bool PdfFile::flush() {
    if (refused_) return false;
    // A non-zero result from the callback means refusal, and it is final: later flushes return
    // before calling it again.
    if (used_ > 0 && write_(user_, buffer_.data(), used_) != 0) refused_ = true;
    written_ += used_;
    used_ = 0;
    return !refused_;
}

bool PdfFile::put(std::string_view bytes) {
    if (failed()) return false;
    while (!bytes.empty()) {
        // A full buffer goes out only when another byte needs room. From empty, 100000 bytes copy
        // as 65536, a flush, then 34464 left buffered.
        if (used_ == buffer_.size() && !flush()) return false;
        const size_t n = std::min(bytes.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
    if (offset() > kMaxOffset) tooLarge_ = true;
    return !failed();
}

bool PdfFile::header() {
    // These 15 bytes also keep the first object away from offset 0, which start() reads as not yet
    // written.
    return put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

int32_t PdfFile::reserve() {
    if (offsets_.size() >= static_cast<size_t>(kMaxObjects)) {
        tooLarge_ = true;
        return static_cast<int32_t>(offsets_.size() - 1); // refused at the write
    }
    offsets_.push_back(0);
    return static_cast<int32_t>(offsets_.size() - 1);
}

bool PdfFile::start(int32_t number) {
    if (number <= 0 || static_cast<size_t>(number) >= offsets_.size() ||
        offsets_[static_cast<size_t>(number)] != 0 || deflating_)
        return false; // not reserved, written twice, or inside a stream: a fault of the writer
    offsets_[static_cast<size_t>(number)] = offset();
    char head[24];
    const int n = std::snprintf(head, sizeof head, "%d 0 obj\n", number);
    return put(std::string_view(head, static_cast<size_t>(n)));
}

bool PdfFile::object(int32_t number, std::string_view body) {
    return start(number) && put(body) && put("\nendobj\n");
}

bool PdfFile::stream(int32_t number, std::string_view entries, std::string_view data,
                     bool deflate) {
    if (!deflate) {
        if (!start(number)) return false;
        const std::string head = "<< " + std::string(entries) + " /Length " +
                                 std::to_string(data.size()) + " >>\nstream\n";
        return put(head) && put(data) && put("\nendstream\nendobj\n");
    }
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<unsigned char> packed;
    try {
        // compressBound() gives the worst case, so compress2() has room in one call; it then sets
        // size to the bytes really made, which /Length needs.
        packed.resize(size);
    } catch (const std::bad_alloc&) {
        noMemory_ = true;
        return false;
    }
    const int status = compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                                 static_cast<uLong>(data.size()), 6);
    if (status != Z_OK) {
        noMemory_ = true;
        return false;
    }
    // Started only after compression succeeded, so a failure there leaves no half-written object
    // behind.
    if (!start(number)) return false;
    const std::string head = "<< " + std::string(entries) + " /Length " + std::to_string(size) +
                             " /Filter /FlateDecode >>\nstream\n";
    return put(head) && put(std::string_view(reinterpret_cast<const char*>(packed.data()), size)) &&
           put("\nendstream\nendobj\n");
}

bool PdfFile::deflatedStream(int32_t number, int32_t length, std::string_view entries,
                             std::string_view data) {
    if (!start(number)) return false;
    const std::string head = "<< " + std::string(entries) + " /Length " + std::to_string(length) +
                             " 0 R /Filter /FlateDecode >>\nstream\n";
    return put(head) && put(data) && put("\nendstream\nendobj\n") &&
           object(length, std::to_string(data.size()));
}

bool PdfFile::beginStream(int32_t number, int32_t length, std::string_view entries, int level) {
    if (deflating_ || !start(number)) return false;
    std::memset(&z_, 0, sizeof z_);
    if (deflateInit(&z_, level) != Z_OK) {
        noMemory_ = true;
        return false;
    }
    // Set as soon as zlib holds state, so that the destructor releases it if a later step here
    // fails.
    deflating_ = true;
    streamLength_ = length;
    try {
        out_.resize(kBuffer);
    } catch (const std::bad_alloc&) {
        noMemory_ = true;
        return false;
    }
    const std::string head = "<< " + std::string(entries) + " /Length " + std::to_string(length) +
                             " 0 R /Filter /FlateDecode >>\nstream\n";
    if (!put(head)) return false;
    // Taken after the dictionary and the stream keyword, so that endStream() counts deflated data
    // alone.
    streamStart_ = offset();
    return true;
}

bool PdfFile::deflateInto(int flush) {
    for (;;) {
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
        const int status = deflate(&z_, flush);
        if (status == Z_STREAM_ERROR) {
            noMemory_ = true;
            return false;
        }
        const size_t made = out_.size() - z_.avail_out;
        if (made > 0 && !put(std::string_view(reinterpret_cast<const char*>(out_.data()), made)))
            return false;
        // Without Z_FINISH, room left in the output means zlib has used up its input, so
        // streamData() may point it at the next piece. With Z_FINISH, only Z_STREAM_END shows that
        // the tail is out.
        if (flush == Z_FINISH ? status == Z_STREAM_END : z_.avail_out != 0) return true;
    }
}

bool PdfFile::streamData(const void* data, size_t size) {
    if (!deflating_ || failed()) return false;
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        // avail_in is a uInt, narrower than size_t on 64-bit platforms, so 3 GiB goes in as three
        // pieces of 1 GiB.
        const size_t n = std::min<size_t>(size, 1u << 30);
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = static_cast<uInt>(n);
        if (!deflateInto(Z_NO_FLUSH)) return false;
        bytes += n;
        size -= n;
    }
    return true;
}

bool PdfFile::endStream() {
    if (!deflating_) return false;
    z_.next_in = nullptr;
    z_.avail_in = 0;
    const bool finished = deflateInto(Z_FINISH);
    deflateEnd(&z_);
    // Cleared before the length object is written, since start() refuses any object while a stream
    // is open.
    deflating_ = false;
    if (!finished) return false;
    // Measured before the newline and endstream are put, which are not part of the data.
    const uint64_t length = offset() - streamStart_;
    return put("\nendstream\nendobj\n") && object(streamLength_, std::to_string(length));
}

bool PdfFile::finish(int32_t root, int32_t info) {
    for (size_t i = 1; i < offsets_.size(); ++i)
        if (offsets_[i] == 0 && !object(static_cast<int32_t>(i), "null")) return false;
    // Taken after the null objects, since startxref must point at the xref keyword itself.
    const uint64_t table = offset();
    std::string text = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char entry[24];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets_[i]));
        // An entry is exactly 20 bytes: ten digits, a space, five digits, a space, n, a space and
        // the newline. Readers rely on that width to find an entry by its number.
        text.append(entry, 20);
        if (text.size() >= kBuffer) {
            if (!put(text)) return false;
            text.clear();
        }
    }
    text += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
            std::to_string(root) + " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" +
            std::to_string(table) + "\n%%EOF\n";
    return put(text) && flush();
}

} // namespace drw::pdf
