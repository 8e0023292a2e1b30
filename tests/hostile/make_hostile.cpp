// Writes every hostile file into the folder named on the command line, and lists them with
// their sizes.
#include <cstdio>
#include <string>

#include "hostile_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile FOLDER\n");
        return 2;
    }
    for (const drwhostile::HostileFile& file : drwhostile::hostileFiles()) {
        const std::string path = std::string(argv[1]) + "/" + file.name;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr ||
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "make_hostile: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%-36s %7zu  %s\n", file.name.c_str(), file.bytes.size(), file.what.c_str());
    }
    return 0;
}
