#include "platform/d3dx9/d3dx9tex_stb_image.h"

#include "platform/d3dx9/d3dx9tex_scratch.h"

// Third-party code, built without warnings (see CMakeLists.txt). Private to
// this file, so it cannot clash with the shared library other code links.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_MALLOC(size) dp::scratchMalloc(size)
#define STBI_REALLOC_SIZED(p, oldSize, newSize) dp::scratchRealloc(p, oldSize, newSize)
#define STBI_FREE(p) dp::scratchFree(p)
#include <stb_image.h>

namespace dp {

bool stbImageInfo(const uint8_t* data, int size, int* width, int* height, int* channels) {
    return stbi_info_from_memory(data, size, width, height, channels) != 0;
}

uint8_t* stbImageLoadRgba(const uint8_t* data, int size, int* width, int* height, int* channels) {
    return stbi_load_from_memory(data, size, width, height, channels, 4);
}

void stbImageFree(void* pixels) { stbi_image_free(pixels); }

const char* stbImageFailureReason() { return stbi_failure_reason(); }

} // namespace dp
