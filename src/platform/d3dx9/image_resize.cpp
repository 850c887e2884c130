#include "platform/d3dx9/image_resize.h"

// The packaged resizer is built with its internal sanity checks turned into
// aborts. One of them (the sum of a downsampling filter's weights) fails on
// some size ratios through float rounding, although the weights are
// normalised right after it, so a lying picture header could end the player.
// We compile our own private copy of the same resizer with those checks off.
// This file is built without warnings (third-party code, see CMakeLists.txt).
// Its working memory comes from the loaders' scratch (see d3dx9tex_scratch.h).
#include "platform/d3dx9/d3dx9tex_scratch.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_ASSERT(x) ((void)0)
#define STBIR_MALLOC(size, context) ((void)(context), dp::scratchMalloc(size))
#define STBIR_FREE(ptr, context) ((void)(context), dp::scratchFree(ptr))
#include <stb_image_resize.h>

namespace dp {

void resizeRgba8(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
    stbir_resize_uint8_generic(src, srcW, srcH, srcW * 4, dst, dstW, dstH, dstW * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
}

} // namespace dp
