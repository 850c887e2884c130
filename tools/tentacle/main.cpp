// tentaclegen OUT.x [rings sides bones]: writes a skinned tentacle as a
// binary zip .x file.
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "tools/tentacle/tentacle.h"

#include <cstdio>
#include <cstdlib>

// Reads the output path and, optionally, ring, side and bone counts. It builds the tentacle with
// makeTentacle, encodes it with writeXFile as binary zip and writes the bytes to the path. Usage
// or range errors exit 2, and a failed open, write or close exits 1. With only a path, Shape's
// defaults apply.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: tentaclegen OUT.x [rings sides bones]\n");
        return 2;
    }
    dp::tentacle::Shape shape;
    if (argc == 5) {
        // atoi yields 0 for non-numeric text, so such arguments fail the lower bounds below and
        // exit 2.
        shape.rings = std::atoi(argv[2]);
        shape.sides = std::atoi(argv[3]);
        shape.bones = std::atoi(argv[4]);
        if (shape.rings < 2 || shape.sides < 3 || shape.bones < 1 || shape.rings > 100000 || shape.sides > 1000 ||
            shape.bones > 1000) {
            std::fprintf(stderr, "tentaclegen: rings >= 2, sides >= 3, bones >= 1 (and not absurdly many)\n");
            return 2;
        }
    }
    const auto bytes = dp::xfile::writeXFile(dp::tentacle::makeTentacle(shape),
                                             {dp::xfile::Encoding::BinaryZip, 32, false});
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "tentaclegen: cannot write %s\n", argv[1]);
        if (f)
            std::fclose(f);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
