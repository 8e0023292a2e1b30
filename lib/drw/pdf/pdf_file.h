// The PDF file as it goes out: numbered objects written one after another to the caller's
// write callback, each one's byte offset kept for the cross-reference table, and streams
// deflated on the fly as their data comes, so that no stream needs to be whole in memory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drw/drw.h"
#include "pdf_text.h"

namespace drw::pdf {

class PdfFile final : public ObjectSink {
  public:
    PdfFile(drw_write_fn write, void* user);
    ~PdfFile() override;
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // The header: the version and a comment of four high bytes (the file holds binary data).
    bool header();
    int32_t reserve() override;
    bool object(int32_t number, std::string_view body) override;
    bool stream(int32_t number, std::string_view entries, std::string_view data,
                bool deflate) override;

    // A stream whose data comes in pieces, deflated at `level` (1 to 9) as it comes: its
    // /Length is the indirect object `length`, written after the stream. One at a time.
    bool beginStream(int32_t number, int32_t length, std::string_view entries, int level);
    bool streamData(const void* data, size_t size);
    bool endStream();

    // A stream whose data is deflated already, its /Length the indirect object `length`.
    bool deflatedStream(int32_t number, int32_t length, std::string_view entries,
                        std::string_view data);

    // The objects reserved and never written become null objects, then the cross-reference
    // table and the trailer with the catalog `root` and the document information `info`.
    bool finish(int32_t root, int32_t info);

    // Why the file stopped: the callback refused bytes, or there was no memory for deflate.
    bool failed() const { return refused_ || noMemory_ || tooLarge_; }
    bool refused() const { return refused_; }
    bool noMemory() const { return noMemory_; }
    bool tooLarge() const { return tooLarge_; }
    // Bytes handed on or buffered so far.
    uint64_t offset() const { return written_ + used_; }

  private:
    bool put(std::string_view bytes);
    bool flush();
    bool start(int32_t number);
    bool deflateInto(int flush);

    drw_write_fn write_;
    void* user_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;
    std::vector<uint64_t> offsets_; // by object number; 0 while not written
    bool refused_ = false;
    bool noMemory_ = false;
    bool tooLarge_ = false;
    // The stream being deflated.
    z_stream z_{};
    bool deflating_ = false;
    int32_t streamLength_ = 0;
    uint64_t streamStart_ = 0;
    std::vector<unsigned char> out_;
};

} // namespace drw::pdf
