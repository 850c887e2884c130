#pragma once
// PNG files of frames: 8-bit RGB (the back buffer has no alpha), written
// for speed (zlib level 1 and the "up" filter, which suits rendered
// frames: about six times faster than stb's writer at a smaller size) but
// ordinary files any viewer opens. Used by screenshots and capture alike.

#include "platform/os/rgba_image.h"

#include <string>

namespace dp {

// Writes `image` to `path`, making the parent directories first. The bytes
// go to "PATH.part", which is renamed to PATH once complete, so a file
// under the final name is always whole. False with a one-line reason in
// `error` (the .part file is removed).
bool writePngFile(const std::string& path, const RgbaImage& image, std::string& error);

} // namespace dp
