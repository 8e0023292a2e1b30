// The record stream: reading and writing DRW records.
//
// On disk a record is its decoded length (one byte 0 to 254, or the escape 0xFF followed by an
// unsigned 16-bit little-endian length), its type byte, and its data run-length coded: a byte
// other than 0xFF stands for itself, and the three bytes 0xFF, count, value stand for count
// copies of value.
#include "file/record_stream.h"

#include <string.h>

#include "memory.h"
#include "status.h"

namespace drw {

namespace {

constexpr const char* kModuleTag = "Common/file";

constexpr uint8_t kEscape = 0xFF;      // escaped length, or the start of a run item
constexpr int32_t kMaxRunLength = 255; // a run item's count is one byte
constexpr int32_t kMaxRecordLength = 65535;

void clearReader(RecordReader& reader) {
    reader.fileHandle = -1;
    reader.recordType = 0;
    reader.data = nullptr;
    reader.smallBuffer = nullptr;
    reader.largeBuffer = nullptr;
    reader.recordLength = 0;
    reader.aheadNext = 0;
    reader.aheadEnd = 0;
}

inline uint8_t* readAheadBlock(RecordReader& reader) {
    return reader.smallBuffer + kSmallBufferSize;
}

// Refills the read-ahead block from the file; false when the file delivers nothing more.
bool refill(RecordReader& reader) {
    const int32_t got = krnRead(reader.fileHandle, readAheadBlock(reader), kReadAheadSize);
    reader.aheadNext = 0;
    reader.aheadEnd = got > 0 ? got : 0;
    return got > 0;
}

// One byte of the file; false when the file delivers none.
inline bool readByte(RecordReader& reader, uint8_t& byte) {
    if (reader.aheadNext == reader.aheadEnd && !refill(reader)) return false;
    byte = readAheadBlock(reader)[reader.aheadNext++];
    return true;
}

// Expands the coded data of one record into `out` until `length` bytes are decoded. A run
// item whose count would carry the data past the length stores only the bytes up to the
// length and drops the rest: the record's length is what the file promises, and the item's
// value byte is still consumed so the next record starts where it should.
int32_t decodeData(RecordReader& reader, uint8_t* out, int32_t length) {
    int32_t position = 0;
    const uint8_t* block = readAheadBlock(reader);
    while (position < length) {
        if (reader.aheadNext == reader.aheadEnd && !refill(reader)) return kStatusCutShort;
        // Literals straight from the block, up to the next escape, the block's end or the
        // record's end.
        int32_t next = reader.aheadNext;
        const int32_t end = reader.aheadEnd;
        const int32_t stop =
            next + (end - next < length - position ? end - next : length - position);
        const int32_t start = next;
        while (next < stop && block[next] != kEscape)
            ++next;
        memcpy(out + position, block + start, static_cast<size_t>(next - start));
        position += next - start;
        reader.aheadNext = next;
        if (position == length || next == end) continue;
        ++reader.aheadNext; // the escape
        uint8_t count;
        uint8_t value;
        if (!readByte(reader, count) || !readByte(reader, value)) return kStatusCutShort;
        int32_t stored = count;
        if (stored > length - position) stored = length - position;
        memset(out + position, value, static_cast<size_t>(stored));
        position += stored;
    }
    return kStatusOk;
}

// Collects the coded bytes of one record and hands them to the file in blocks, so that a
// record costs a few krnWrite calls rather than one per byte. The first write that moves
// fewer bytes than asked marks the record as failed; nothing more is written after it.
struct OutputBlock {
    int32_t file;
    int32_t used;
    bool failed;
    uint8_t block[512];
};

void flush(OutputBlock& writer) {
    if (writer.used > 0 && !writer.failed &&
        krnWrite(writer.file, writer.block, writer.used) != writer.used)
        writer.failed = true;
    writer.used = 0;
}

inline void put(OutputBlock& writer, uint8_t byte) {
    if (writer.used == static_cast<int32_t>(sizeof writer.block)) flush(writer);
    writer.block[writer.used++] = byte;
}

// The length field: one byte below 255, otherwise the escape and 16 bits. 255 itself must
// be escaped, since a first byte of 0xFF announces the escape.
void putLength(OutputBlock& writer, int32_t length) {
    if (length >= 255) {
        put(writer, kEscape);
        put(writer, static_cast<uint8_t>(length & 0xFF));
        put(writer, static_cast<uint8_t>(length >> 8));
    } else {
        put(writer, static_cast<uint8_t>(length));
    }
}

// Run-length codes the data. A byte that differs from the next one (the position after the
// last byte counts as 0xFF) and is not itself 0xFF is a literal; anything else starts a run
// of up to 255 equal bytes. So every pair of equal bytes becomes a run, and every 0xFF byte
// travels inside one (a lone 0xFF is a run of 1).
void putCodedData(OutputBlock& writer, const uint8_t* data, int32_t length) {
    int32_t i = 0;
    while (i < length) {
        const uint8_t byte = data[i];
        const uint8_t next = i + 1 < length ? data[i + 1] : kEscape;
        if (byte != next && byte != kEscape) {
            put(writer, byte);
            ++i;
            continue;
        }
        int32_t run = 1;
        while (run < kMaxRunLength && i + run < length && data[i + run] == byte)
            ++run;
        put(writer, kEscape);
        put(writer, static_cast<uint8_t>(run));
        put(writer, byte);
        i += run;
    }
}

} // namespace

int32_t initRecordReader(RecordReader& reader, int32_t fileHandle) {
    clearReader(reader);
    auto* small = static_cast<uint8_t*>(DRW_ALLOC(1, kSmallBufferSize + kReadAheadSize));
    auto* large = static_cast<uint8_t*>(DRW_ALLOC(1, kLargeBufferSize));
    if (small == nullptr || large == nullptr) {
        if (small != nullptr) DRW_FREE(small);
        if (large != nullptr) DRW_FREE(large);
        return kStatusOutOfMemory;
    }
    reader.fileHandle = fileHandle;
    reader.smallBuffer = small;
    reader.largeBuffer = large;
    return kStatusOk;
}

int32_t readRecord(RecordReader& reader) {
    reader.recordType = 0;
    reader.data = nullptr;
    reader.recordLength = 0;

    uint8_t first;
    if (!readByte(reader, first)) return kStatusCutShort;
    int32_t length = first;
    if (first == kEscape) {
        uint8_t low;
        uint8_t high;
        if (!readByte(reader, low) || !readByte(reader, high)) return kStatusCutShort;
        length = low | (high << 8);
    }
    reader.recordLength = length;

    uint8_t type;
    if (!readByte(reader, type)) return kStatusCutShort;
    reader.recordType = type;
    if (length == 0) return kStatusOk;

    uint8_t* out = length <= kSmallBufferSize ? reader.smallBuffer : reader.largeBuffer;
    reader.data = out;
    return decodeData(reader, out, length);
}

void freeRecordReader(RecordReader& reader) {
    if (reader.smallBuffer != nullptr && reader.aheadEnd > reader.aheadNext)
        krnSeek(reader.fileHandle, reader.aheadNext - reader.aheadEnd, KRN_SEEK_CUR);
    if (reader.smallBuffer != nullptr) DRW_FREE(reader.smallBuffer);
    if (reader.largeBuffer != nullptr) DRW_FREE(reader.largeBuffer);
    clearReader(reader);
}

// A length outside 0 to 65535 cannot be framed, and data is required for a non-empty
// record: both are refused with -9 before anything is written.
int32_t writeRecord(RecordWriter& stream, const void* data, int32_t length, uint8_t type) {
    if (length < 0 || length > kMaxRecordLength || (length > 0 && data == nullptr))
        return kStatusBadContent;
    if (stream.discard) return kStatusOk;
    OutputBlock writer;
    writer.file = stream.fileHandle;
    writer.used = 0;
    writer.failed = false;
    putLength(writer, length);
    put(writer, type);
    putCodedData(writer, static_cast<const uint8_t*>(data), length);
    flush(writer);
    return writer.failed ? kStatusCutShort : kStatusOk;
}

} // namespace drw
