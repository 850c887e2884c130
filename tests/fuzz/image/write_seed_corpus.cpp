// Writes small valid image files for the image and DDS fuzzers:
//   texture_seed_corpus <image corpus dir> <dds corpus dir>
#include "texture_fixtures.h"

#include <cstdio>
#include <string>

using namespace fixtures;

namespace {

// If the file cannot be opened, save prints the path and returns instead of stopping, so the
// remaining seeds are still written.
void save(const std::string& dir, const std::string& name, const Bytes& bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The same picture at every mip level size, A8R8G8B8.
Bytes mipChain(int w, int h, int levels) {
    // Levels are concatenated largest first, and both sides halve with integer division. Example:
    // mipChain(4, 4, 3) yields 4x4, 2x2 and 1x1, which is 21 texels in all.
    Bytes out;
    for (int i = 0; i < levels; ++i) {
        // The clamp keeps a side at 1 once the division reaches 0. For example, 4x1 goes on to
        // 2x1, then 1x1.
        const Bytes level = bgra(gradient(w > 1 ? w : 1, h > 1 ? h : 1));
        out.insert(out.end(), level.begin(), level.end());
        w /= 2;
        h /= 2;
    }
    return out;
}

// Each payload matches its format's size. The 16-bit formats at 2x2 need 4 texels of 2 bytes,
// which is 8. L8 at 4x2 is 8 single bytes. A8L8 at 2x1 is 2 texels of 2 bytes.
std::vector<std::pair<std::string, Bytes>> ddsSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.push_back({"a8r8g8b8_mips.dds", ddsFile(4, 4, 3, ddsA8R8G8B8(), mipChain(4, 4, 3))});
    seeds.push_back({"x8r8g8b8.dds", ddsFile(3, 2, 1, ddsX8R8G8B8(), bgra(gradient(3, 2)))});
    seeds.push_back({"r5g6b5.dds", ddsFile(2, 2, 1, ddsR5G6B5(), Bytes(8, 0x5A))});
    seeds.push_back({"a1r5g5b5.dds", ddsFile(2, 2, 1, ddsA1R5G5B5(), Bytes(8, 0xA5))});
    seeds.push_back({"a4r4g4b4.dds", ddsFile(2, 2, 1, ddsA4R4G4B4(), Bytes(8, 0x3C))});
    seeds.push_back({"l8.dds", ddsFile(4, 2, 1, ddsL8(), Bytes{0, 40, 80, 120, 160, 200, 240, 255})});
    seeds.push_back({"a8l8.dds", ddsFile(2, 1, 1, ddsA8L8(), Bytes{10, 255, 200, 0})});
    const Picture quads = gradient(8, 8);
    seeds.push_back({"dxt1.dds", ddsFile(8, 8, 1, ddsFourCC(fourCC('D', 'X', 'T', '1')), dxtBlocks(8, 8, quads, false))});
    seeds.push_back({"dxt5.dds", ddsFile(8, 8, 1, ddsFourCC(fourCC('D', 'X', 'T', '5')), dxtBlocks(8, 8, quads, true))});
    // Putting the alpha half in front gives a valid DXT3 only because 4x4 is a single block. With
    // more blocks, each block's alpha half would have to precede its own colour half.
    Bytes dxt3 = dxtBlocks(4, 4, solid(4, 4, {200, 100, 0, 255}), false);
    dxt3.insert(dxt3.begin(), 8, 0x8F); // explicit alpha half in front of the colour half
    seeds.push_back({"dxt3.dds", ddsFile(4, 4, 1, ddsFourCC(fourCC('D', 'X', 'T', '3')), dxt3)});
    Bytes faces;
    // Six 2x2 faces whose first channel is i * 40 (0, 40, ..., 200), so each face differs from the
    // others.
    for (int i = 0; i < 6; ++i) {
        const Bytes f = bgra(solid(2, 2, {uint8_t(i * 40), 0, 0, 255}));
        faces.insert(faces.end(), f.begin(), f.end());
    }
    seeds.push_back({"cube.dds", ddsFile(2, 2, 1, ddsA8R8G8B8(), faces, DdsShape::Cube)});
    // Volume payload: 2 x 2 texels, 3 slices deep, 4 bytes each, which is 48 bytes. The trailing 3
    // is the depth.
    seeds.push_back({"volume.dds", ddsFile(2, 2, 1, ddsA8R8G8B8(), Bytes(2 * 2 * 3 * 4, 0x77), DdsShape::Volume, 3)});
    return seeds;
}

} // namespace

int main(int argc, char** argv) {
    // A wrong argument count returns 2 before anything is written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image corpus dir> <dds corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string imageDir = argv[1], ddsDir = argv[2];
    const Picture pic = gradient(6, 5);
    save(imageDir, "gradient.png", encodePng(6, 5, pic));
    save(imageDir, "gradient.jpg", encodeJpg(6, 5, pic, 80));
    save(imageDir, "gradient.bmp", encodeBmp(6, 5, pic));
    save(imageDir, "gradient.tga", encodeTga(6, 5, pic));
    // The smallest GIF: one white texel.
    save(imageDir, "white.gif",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
               '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'});
    // Every DDS seed also goes into the image corpus, so the image fuzzer's loaders start from DDS
    // files as well.
    for (const auto& [name, bytes] : ddsSeeds()) {
        save(imageDir, name, bytes);
        save(ddsDir, name, bytes);
    }
    return 0;
}
