// Writes COUNT generated drawings into FOLDER for the batch benchmark (bench/batch.sh):
// drawing-0000.drw and on, of the mixed kind, the n-th holding 100 + n objects, so that no two
// are alike and the work grows evenly through the set.
//   bench_make_drawings FOLDER COUNT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drawing_generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    if (count < 1 || count > 100000) {
        std::fprintf(stderr, "%s: COUNT from 1 to 100000\n", argv[0]);
        return 2;
    }
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    for (long i = 0; i < count; ++i) {
        const drwbench::Drawing& drawing =
            drwbench::drawing(drwbench::Mix::mixed, static_cast<uint32_t>(100 + i));
        char name[32];
        std::snprintf(name, sizeof name, "drawing-%04ld.drw", i);
        std::filesystem::copy_file(drawing.path, folder / name,
                                   std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], (folder / name).c_str(),
                         failed.message().c_str());
            return 1;
        }
    }
    return 0;
}
