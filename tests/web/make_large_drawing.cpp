// Writes a drawing of COUNT objects (lines and rectangles on a grid, in four layers) to FILE,
// for the page's test of a large drawing.
//   web_make_large_drawing FILE COUNT
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "drw_builder.h"
#include "drw_format.h"

// Lays the objects out cell by cell on one grid shared by the four layers and collects the whole
// file in memory before writing it. It returns 2 for wrong arguments and 1 when the output can't
// be written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE COUNT\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    constexpr long kLayers = 4;
    // At least one object for each layer, and at most what four 16-bit object counts can hold: 4 *
    // 65535 = 262140. Text that isn't a number parses as 0 and is refused here too.
    if (count < kLayers || count > kLayers * 65535) {
        std::fprintf(stderr, "%s: COUNT from %ld to %ld\n", argv[0], kLayers, kLayers * 65535);
        return 2;
    }
    const char* names[kLayers] = {"Grid", "Boxes", "Diagonals", "Frames"};
    constexpr long kColumns = 400;
    drwtest::DrwBuilder file;
    file.version(4).drawingWord(0x00010064);
    long written = 0;
    for (long layer = 0; layer < kLayers; ++layer) {
        // The first count % 4 layers take one object more, so the counts add up to COUNT: 10 gives
        // 3, 3, 2 and 2.
        const long objects = count / kLayers + (layer < count % kLayers ? 1 : 0);
        file.layer(static_cast<int16_t>(layer + 1), static_cast<uint16_t>(objects));
        file.layerName(names[layer]).primaryAttribute(1).secondaryAttribute(0);
        for (long i = 0; i < objects; ++i, ++written) {
            // Both coordinates fit 16 bits at the largest COUNT: x ends at 399 * 40 = 15960, y at
            // 655 * 40 = 26200, plus 30 for the far corner.
            const auto x = static_cast<int16_t>((written % kColumns) * 40);
            const auto y = static_cast<int16_t>((written / kColumns) * 40);
            drw::ObjectRecord r =
                drwtest::objectRecord(layer % 2 == 0 ? drw::kFileLine : drw::kFileRectangle);
            r.penColor = static_cast<uint32_t>(0x302010 * (layer + 1)) & 0xFFFFFF;
            r.penWidth = 5;
            if (layer % 2 == 0) {
                r.payload.line.startX = x;
                r.payload.line.startY = y;
                r.payload.line.endX = static_cast<int16_t>(x + 30);
                r.payload.line.endY = static_cast<int16_t>(y + (layer == 0 ? 0 : 30));
            } else {
                r.payload.frame.brush.style = drw::kBrushByteNone;
                r.payload.frame.left = x;
                r.payload.frame.top = y;
                // Layer 1 gets boxes of 30 units and layer 3 boxes of 20, since layer / 2 is 0 and
                // 1.
                r.payload.frame.right = static_cast<int16_t>(x + 30 - 10 * (layer / 2));
                r.payload.frame.bottom = static_cast<int16_t>(y + 30 - 10 * (layer / 2));
            }
            file.object(r);
        }
    }
    const drwtest::Bytes& bytes = file.end().bytes();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so a write that fails only then still shows in the test
    // below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
