// The record stream in both directions, beside the plain byte-by-byte use of the raster
// kernel's file operations that it is built on.
//
// decode:              readRecord over the whole file, every record decoded into the reader's
//                      buffers
// byte_read_baseline:  krnRead of one byte at a time over the same file, each byte copied into
//                      a 64 KiB buffer: the limit for a reader that takes the file item by item
// encode:              writeRecord of every record of the file (decoded beforehand) into a new
//                      file; the output equals the input byte for byte
// byte_write_baseline: krnWrite of one byte at a time of the same bytes
//
// Throughput is in bytes of the file (coded bytes) per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "drawing_generator.h"
#include "drw_format.h"
#include "file/record_stream.h"
#include "raster_kernel.h"

namespace drwbench {

namespace {

constexpr int32_t kReadFlags = KRN_O_RDONLY | KRN_O_BINARY;
constexpr int32_t kWriteFlags = KRN_O_WRONLY | KRN_O_CREAT | KRN_O_TRUNC | KRN_O_BINARY;
constexpr int32_t kWritePermission = KRN_S_IREAD | KRN_S_IWRITE;

std::string name(const char* family, Mix mix, uint32_t objects) {
    return std::string("records/") + family + "/" + mixName(mix) + "/" + std::to_string(objects);
}

// Reads every record of the file; returns the reader's last status (1 when the end record was
// reached) and folds the decoded bytes into `sum`.
int32_t decodeFile(const char* path, uint64_t& sum) {
    const int32_t file = krnOpen(path, kReadFlags, KRN_S_IREAD);
    if (file < 0) return -7;
    drw::RecordReader reader{};
    int32_t status = drw::initRecordReader(reader, file);
    if (status == 1) {
        while ((status = drw::readRecord(reader)) == 1) {
            if (reader.recordLength > 0)
                sum += reader.data[0] + reader.data[reader.recordLength - 1];
            if (reader.recordType == drw::kRecordEnd) break;
        }
        drw::freeRecordReader(reader);
    }
    krnClose(file);
    return status;
}

void decode(benchmark::State& state, const Drawing* d) {
    uint64_t sum = 0;
    for (auto _ : state) {
        const int32_t status = decodeFile(d->path.c_str(), sum);
        if (status != 1) {
            state.SkipWithError(("readRecord: " + std::to_string(status)).c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d->fileBytes));
}

void byteReadBaseline(benchmark::State& state, const Drawing* d) {
    static uint8_t buffer[65536];
    uint64_t moved = 0;
    for (auto _ : state) {
        const int32_t file = krnOpen(d->path.c_str(), kReadFlags, KRN_S_IREAD);
        uint32_t position = 0;
        uint8_t byte;
        while (krnRead(file, &byte, 1) == 1) {
            buffer[position] = byte;
            position = (position + 1) & 0xFFFF;
            ++moved;
        }
        krnClose(file);
        benchmark::DoNotOptimize(buffer);
    }
    if (moved != d->fileBytes * static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("krnRead delivered a different number of bytes");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d->fileBytes));
}

struct StoredRecord {
    uint8_t type;
    int32_t length;
    size_t offset;
};

struct StoredDrawing {
    std::vector<uint8_t> data;
    std::vector<StoredRecord> records;
};

bool storeRecords(const char* path, StoredDrawing& out) {
    const int32_t file = krnOpen(path, kReadFlags, KRN_S_IREAD);
    if (file < 0) return false;
    drw::RecordReader reader{};
    int32_t status = drw::initRecordReader(reader, file);
    if (status == 1) {
        while ((status = drw::readRecord(reader)) == 1) {
            out.records.push_back({reader.recordType, reader.recordLength, out.data.size()});
            if (reader.recordLength > 0)
                out.data.insert(out.data.end(), reader.data, reader.data + reader.recordLength);
            if (reader.recordType == drw::kRecordEnd) break;
        }
        drw::freeRecordReader(reader);
    }
    krnClose(file);
    return status == 1;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void encode(benchmark::State& state, const Drawing* d) {
    StoredDrawing stored;
    if (!storeRecords(d->path.c_str(), stored)) {
        state.SkipWithError("the drawing does not decode");
        return;
    }
    const std::string out = scratchPath("encoded.drw");
    for (auto _ : state) {
        const int32_t file = krnOpen(out.c_str(), kWriteFlags, kWritePermission);
        drw::RecordWriter stream{};
        stream.fileHandle = file;
        int32_t status = file >= 0 ? 1 : -7;
        for (size_t i = 0; i < stored.records.size() && status == 1; ++i) {
            const StoredRecord& r = stored.records[i];
            status = drw::writeRecord(stream, stored.data.data() + r.offset, r.length, r.type);
        }
        krnClose(file);
        if (status != 1) {
            state.SkipWithError(("writeRecord: " + std::to_string(status)).c_str());
            return;
        }
    }
    if (fileBytes(out) != fileBytes(d->path)) {
        state.SkipWithError("the encoded file differs from the drawing");
        return;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d->fileBytes));
}

void byteWriteBaseline(benchmark::State& state, const Drawing* d) {
    const std::vector<uint8_t> bytes = fileBytes(d->path);
    const std::string out = scratchPath("bytes.drw");
    for (auto _ : state) {
        const int32_t file = krnOpen(out.c_str(), kWriteFlags, kWritePermission);
        for (const uint8_t& byte : bytes) {
            if (krnWrite(file, &byte, 1) != 1) {
                state.SkipWithError("krnWrite failed");
                break;
            }
        }
        krnClose(file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d->fileBytes));
}

} // namespace

void registerRecordBenchmarks() {
    using Fn = void (*)(benchmark::State&, const Drawing*);
    struct Family {
        const char* name;
        Fn fn;
    };
    static constexpr Family kFamilies[] = {
        {"decode", decode},
        {"byte_read_baseline", byteReadBaseline},
        {"encode", encode},
        {"byte_write_baseline", byteWriteBaseline},
    };
    for (const Sizes& sizes : recordSizes()) {
        for (uint32_t objects : sizes.objects) {
            const Mix mix = sizes.mix;
            for (const Family& family : kFamilies) {
                // The drawing is generated when the first benchmark that needs it runs.
                const Fn fn = family.fn;
                benchmark::RegisterBenchmark(
                    name(family.name, mix, objects).c_str(),
                    [=](benchmark::State& state) { fn(state, &drawing(mix, objects)); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

} // namespace drwbench
