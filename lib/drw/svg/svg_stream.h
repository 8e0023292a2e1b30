// The SVG writer's output: a buffer that goes to the caller's write callback whenever it fills,
// with the pieces of SVG syntax the writer needs (numbers, colours, escaped text, base64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drw/drw.h"
#include "geometry.h"

namespace drw::svg {

class SvgStream {
  public:
    SvgStream(drw_write_fn write, void* user);

    void raw(std::string_view text);
    void put(char c) {
        if (used_ == buffer_.size()) flush();
        buffer_[used_++] = c;
    }
    // A number from the model, written so that it reads back as the same double.
    void exact(double value);
    // A coordinate from the model: rounded to one place more than derived numbers, a thousandth
    // of a pixel, which leaves whole numbers and short fractions as they are and writes the long
    // fractions a rotation or a scale made in a few digits.
    void coordinate(double value) { fixed(value, decimals_ < 15 ? decimals_ + 1 : 15); }
    // A number the writer computed (a mapped point, a width in drawing units), rounded to
    // `decimals` places (see setStep), trailing zeros left out.
    void derived(double value);
    // The places of derived numbers: enough for steps of `step` (drawing units).
    void setStep(double step);
    void integer(int64_t value);
    // 0x00BBGGRR as #rrggbb, and as rrggbb alone.
    void color(uint32_t bgr);
    void hex(uint32_t bgr);
    // UTF-8 text as XML character data or attribute content: & < > " escaped, and characters
    // XML cannot hold (controls other than tab, line feed and carriage return) as U+FFFD.
    void escaped(std::string_view utf8);
    // Base64 of a byte stream, in pieces; finishBase64 writes the last group and its padding.
    void base64(const uint8_t* data, size_t size);
    void finishBase64();

    // Hands the buffer to the callback; false once the callback has refused bytes.
    bool flush();
    bool failed() const { return failed_; }
    uint64_t written() const { return written_ + used_; }

  private:
    char* room(size_t size);
    void fixed(double value, int decimals);
    bool scaledFixed(double value, int decimals);

    drw_write_fn write_;
    void* user_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;
    bool failed_ = false;
    int decimals_ = 9;
    uint8_t carry_[3] = {};
    int carried_ = 0;
};

using geo::utf8FromUtf16;

} // namespace drw::svg
