// The record stream: framing of a DRW file into typed, length-prefixed records and the
// run-length coding of their data, in both directions.
#pragma once

#include <stdint.h>

namespace drw {

constexpr int32_t kSmallBufferSize = 255;
constexpr int32_t kLargeBufferSize = 65535;

constexpr int32_t kReadAheadSize = 8192;

// Writing state: the file the records go to. The writer owns nothing; the file is opened
// and closed by its user.
struct RecordWriter {
    int32_t fileHandle; // -1 when there is none
    bool discard;       // records are checked as if written, and nothing reaches the file
};

// Reading state. The reader owns both decode buffers; `data` points into one of them (or is
// null for a record of length 0) and stays valid until the next read or the release.
//
// The coded bytes are taken from the file kReadAheadSize at a time into the read-ahead block
// (kept in the small buffer's allocation, after its 255 bytes), so that a byte costs a memory
// read rather than a call into the raster kernel. What was read ahead and not decoded is given
// back to the file when the reader is released, so the file's position is where the records
// read end, as if they had been read byte by byte.
struct RecordReader {
    int32_t fileHandle; // -1 when there is none
    uint8_t recordType;
    uint8_t* data;
    uint8_t* smallBuffer; // records of length 1 to 255, then the read-ahead block
    uint8_t* largeBuffer; // records of length 256 to 65535
    int32_t recordLength; // decoded length of the current record
    int32_t aheadNext;    // the next byte of the read-ahead block to decode
    int32_t aheadEnd;     // the end of what the block holds
};

// Clears the reader, stores the file handle and allocates both buffers: 1, or -1 with nothing
// left allocated.
int32_t initRecordReader(RecordReader& reader, int32_t fileHandle);
// Reads and decodes one record: 1, or -7 when the file ends or a read comes up short.
int32_t readRecord(RecordReader& reader);
// Gives the bytes read ahead back to the file (a seek back by their number), releases the
// buffers and clears the reader.
void freeRecordReader(RecordReader& reader);
// Writes one complete record of `length` (0 to 65535) plain bytes: 1, or -7 when a write
// does not complete.
int32_t writeRecord(RecordWriter& writer, const void* data, int32_t length, uint8_t type);

} // namespace drw
