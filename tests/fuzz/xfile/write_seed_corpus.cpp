// Writes this fuzzer's seeds: our fixture scene in every encoding and float
// size. Run it with the corpus directory as its argument; the output is
// checked in.
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "x_fixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    using dp::xfile::Encoding;
    const char* names[] = {"text", "binary", "textzip", "binaryzip"};
    int i = 0;
    for (Encoding e : {Encoding::Text, Encoding::Binary, Encoding::TextZip, Encoding::BinaryZip}) {
        for (int bits : {32, 64}) {
            const auto bytes = dp::xfile::writeXFile(dp::xtest::sceneDocument(), {e, bits, bits == 64});
            const std::string path = std::string(argv[1]) + "/scene_" + names[i] + "_" + std::to_string(bits) + ".x";
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f)
                return 1;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        ++i;
    }
    for (Encoding e : {Encoding::Text, Encoding::BinaryZip}) {
        const auto bytes = dp::xfile::writeXFile(dp::xtest::animatedDocument(), {e, 32, true});
        const std::string path =
            std::string(argv[1]) + "/animated_" + (e == Encoding::Text ? "text" : "binaryzip") + ".x";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The skinned bar in the encodings the player meets most (binary and its
    // zip, text zip) and with 64-bit floats.
    const struct {
        Encoding encoding;
        int bits;
        const char* name;
    } skinned[] = {{Encoding::Binary, 32, "skinned_binary"},
                   {Encoding::TextZip, 32, "skinned_textzip"},
                   {Encoding::BinaryZip, 32, "skinned_binaryzip"},
                   {Encoding::Binary, 64, "skinned_binary_64"}};
    for (const auto& s : skinned) {
        const auto bytes = dp::xfile::writeXFile(dp::xtest::skinnedBarDocument(), {s.encoding, s.bits, true});
        FILE* f = std::fopen((std::string(argv[1]) + "/" + s.name + ".x").c_str(), "wb");
        if (!f)
            return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
