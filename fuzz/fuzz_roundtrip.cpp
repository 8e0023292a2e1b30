// Load, save, load again: whatever loads must save, the saved file must load, and saving
// that second drawing must give the same records, as round_trip_check.h compares them.
#include <vector>

#include "fuzz_common.h"
#include "round_trip_check.h"

namespace {

int32_t save(VectorHandle* vector, const std::string& path) {
    const int32_t status = drwhost::callSave(fltSave, vector, path.c_str());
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
            std::vector<drwfuzz::SavedRecord> a, b;
            drwfuzz::require(drwfuzz::decodeSavedFile(saved1, a) &&
                                 drwfuzz::decodeSavedFile(saved2, b),
                             "saved files decode");
            const char* broken = drwfuzz::compareSaves(a, b);
            drwfuzz::require(broken == nullptr, broken);
            vecFree(&second);
        }
    }
    vecFree(&first);
    drwfuzz::require(krnTestLiveBlocks("") == 0, "every block released");
    return 0;
}
