#pragma once
// The image decoder (Debian's stb_image) compiled into the loaders, so that
// its buffers come from scratchMalloc: inside a ScratchScope a load reuses
// the buffers of the previous one instead of faulting in fresh pages.

#include <cstdint>

namespace dp {

// Size and channel count from the header, without decoding.
bool stbImageInfo(const uint8_t* data, int size, int* width, int* height, int* channels);
// Decodes to R, G, B, A bytes; free the result with stbImageFree (or
// scratchFree). Null on failure, with stbImageFailureReason set.
uint8_t* stbImageLoadRgba(const uint8_t* data, int size, int* width, int* height, int* channels);
void stbImageFree(void* pixels);
const char* stbImageFailureReason();

} // namespace dp
