// Writes a drawing that takes long to paint, for the thumbnail tests:
//   desktop_make_slow_drawing OUT COUNT POINTS
#include <cstdio>
#include <cstdlib>

#include "slow_drawing.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUT COUNT POINTS\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const int points = std::atoi(argv[3]);
    // atoi gives 0 for text that is no number, so such text fails the lower limits. The upper
    // limit of 65535 keeps the cast to uint16_t below from wrapping.
    if (count < 1 || count > 10000 || points < 3 || points > 65535) {
        std::fprintf(stderr, "%s: COUNT from 1 to 10000, POINTS from 3 to 65535\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> bytes =
        drwdesktop::slowDrawing(count, static_cast<uint16_t>(points));
    FILE* out = std::fopen(argv[1], "wb");
    // fclose is part of the check because buffered bytes may reach the disk, and fail to, only
    // there.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
