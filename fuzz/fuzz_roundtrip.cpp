// Load, save, load again: whatever loads must save, the saved file must load, and saving
// that second drawing must give the same records. Arc-family objects may move by one unit
// (their end points are truncated on each save), so files holding them are compared by
// record types and lengths only.
#include <vector>

#include "fuzz_common.h"

namespace {

struct Record {
    uint8_t type;
    std::vector<uint8_t> data;
};

// Decodes a file the save side wrote; returns false when it is not well formed.
bool decodeFile(const std::string& path, std::vector<Record>& records) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<uint8_t> bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    size_t at = 0;
    auto next = [&](uint8_t& out) {
        if (at >= bytes.size()) return false;
        out = bytes[at++];
        return true;
    };
    while (at < bytes.size()) {
        uint8_t b0, lo, hi, type;
        if (!next(b0)) return false;
        uint32_t length = b0;
        if (b0 == 0xFF) {
            if (!next(lo) || !next(hi)) return false;
            length = lo | (hi << 8);
        }
        if (!next(type)) return false;
        Record record{type, {}};
        while (record.data.size() < length) {
            uint8_t b;
            if (!next(b)) return false;
            if (b != 0xFF) {
                record.data.push_back(b);
                continue;
            }
            uint8_t count, value;
            if (!next(count) || !next(value)) return false;
            record.data.insert(record.data.end(), count, value);
        }
        if (record.data.size() != length) return false;
        records.push_back(std::move(record));
    }
    return true;
}

bool holdsArcs(const std::vector<Record>& records) {
    for (const Record& r : records)
        if (r.type == 7 && !r.data.empty() && (r.data[0] == 0 || r.data[0] == 9 || r.data[0] == 13))
            return true;
    return false;
}

int32_t save(VectorHandle* vector, const std::string& path) {
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.mode = FLT_MODE_VECTOR;
    request.vector = vector;
    const int32_t status = fltSave(&request);
    drwfuzz::requireNoFilterBlocks();
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = drwfuzz::writeInput(data, size);
    VectorHandle first;
    std::memset(&first, 0, sizeof first);
    drwfuzz::require(vecInit(&first) == 1, "vecInit");
    if (drwfuzz::loadVector(input, &first) == 1) {
        const std::string saved1 = drwfuzz::scratchPath(".1.drw");
        const int32_t saveStatus = save(&first, saved1);
        // A drawing whose coordinates a file cannot hold is refused, never wrapped.
        drwfuzz::require(saveStatus == 1 || saveStatus == -9, "save succeeds or refuses");
        if (saveStatus == 1) {
            VectorHandle second;
            std::memset(&second, 0, sizeof second);
            drwfuzz::require(vecInit(&second) == 1, "vecInit");
            drwfuzz::require(drwfuzz::loadVector(saved1, &second) == 1, "a saved file loads");
            drwfuzz::require(second.drawingWord == first.drawingWord, "drawing word kept");
            drwfuzz::require(vecGetLayerCount(&second) == vecGetLayerCount(&first), "layers kept");
            const std::string saved2 = drwfuzz::scratchPath(".2.drw");
            drwfuzz::require(save(&second, saved2) == 1, "a reloaded drawing saves");
            std::vector<Record> a, b;
            drwfuzz::require(decodeFile(saved1, a) && decodeFile(saved2, b), "saved files decode");
            drwfuzz::require(a.size() == b.size(), "same number of records");
            const bool arcs = holdsArcs(a);
            for (size_t i = 0; i < a.size(); ++i) {
                drwfuzz::require(a[i].type == b[i].type, "same record types");
                drwfuzz::require(a[i].data.size() == b[i].data.size(), "same record lengths");
                if (!arcs) drwfuzz::require(a[i].data == b[i].data, "same record data");
            }
            vecFree(&second);
        }
    }
    vecFree(&first);
    drwfuzz::require(krnTestLiveBlocks("") == 0, "every block released");
    return 0;
}
