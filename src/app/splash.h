#pragma once
// The splash picture shown in the setup dialog: "splash.jpg" from the data
// set, decoded with stb_image (JPEG, and PNG/BMP/TGA/GIF as well).

#include "platform/os/rgba_image.h"

#include <cstddef>
#include <optional>

namespace dp {

// Decodes the bytes of a picture; none when they are not a picture we can
// read (or one too large to be a splash).
std::optional<RgbaImage> decodeSplash(const char* bytes, size_t count);

} // namespace dp
