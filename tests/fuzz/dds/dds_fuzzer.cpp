// The DDS reader and the texel conversions on arbitrary bytes: whatever the
// header claims, the reader must stay inside the input and every surface it
// accepts must convert.
#include "platform/d3dx9/dds_reader.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dp::DdsImage image;
    std::string error;
    if (!dp::readDds(data, size, image, error))
        return 0;
    std::vector<uint8_t> texels;
    for (const dp::DdsSurface& s : image.surfaces) {
        if (s.data < data || s.data + s.size > data + size)
            std::abort();
        const uint64_t slice = dp::surfaceBytes(image.format, s.width, s.height);
        if (slice * s.depth != s.size)
            std::abort();
        if (!dp::convertToA8R8G8B8(image.format, s.data, s.width, s.height, texels))
            std::abort();
    }
    return 0;
}
