// The DXF writer's output: group codes and values as ASCII DXF lines, buffered and handed to the
// caller's write callback in pieces of at most 64 KiB, and the handles of the objects written.
//
// The writer makes two passes over a drawing with the same code: the first only counts (no byte
// is written, numbers are not even formatted), so that the header can name the next free handle
// and the tables can list every layer and text style before the entities that use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drw/drw.h"

namespace drw::dxf {

class DxfOut {
  public:
    DxfOut(drw_write_fn write, void* user);

    // Counting: nothing is written, handles are still handed out.
    void setCounting(bool counting) { counting_ = counting; }
    bool counting() const { return counting_; }

    // A group: its code on one line, its value on the next.
    void text(int code, std::string_view value);
    void integer(int code, int64_t value);
    // A length or coordinate in the file's unit (millimetres), to nine decimals.
    void real(int code, double value);
    // A handle, in hexadecimal as DXF writes them.
    void handle(int code, uint64_t value);
    // Groups made whole beforehand (each line ending in a newline), as they are.
    void groups(std::string_view lines);
    // A point's x and y under codes c and c + 10 (10 and 20, 11 and 21, ...; not 43 and 44).
    void point(int code, double x, double y) {
        real(code, x);
        real(code + 10, y);
    }

    // The next free handle; the first is `first`.
    uint64_t take() { return next_++; }
    uint64_t next() const { return next_; }
    void restartHandles(uint64_t first) { next_ = first; }

    // Hands the buffer to the callback; false once the callback has refused bytes.
    bool flush();
    bool failed() const { return failed_; }

  private:
    // The code's line and the value's, written in one piece when they fit the buffer.
    void group(int code, std::string_view value);
    void line(std::string_view value);

    drw_write_fn write_;
    void* user_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
    bool counting_ = false;
    uint64_t next_ = 1;
};

// The colour index nearest to 0xRRGGBB, for readers that ignore true colour: 7 (black on a
// light background, white on a dark one) for black, never 0 or 256 (by block, by layer).
int nearestColorIndex(uint32_t rgb);
// The colour of an index from 1 to 255 as CAD programs show it, 0xRRGGBB; 0 for another.
uint32_t indexColor(int index);

} // namespace drw::dxf
