/*
 * Writes and reads the GLSL shader blob. makeGlslShaderBlob packs a tag word, the byte length and
 * the zero-padded text. readGlslShaderBlob checks the tag and the length bound, reports the whole
 * word count and can copy the text.
 */
#include "platform/d3d9/glsl_shader_blob.h"

#include <cstring>

namespace dp {

std::vector<DWORD> makeGlslShaderBlob(const std::string& source) {
    std::vector<DWORD> blob(2 + (source.size() + 3) / 4, 0);
    blob[0] = kGlslShaderTag;
    blob[1] = static_cast<DWORD>(source.size());
    std::memcpy(blob.data() + 2, source.data(), source.size());
    return blob;
}

bool readGlslShaderBlob(const DWORD* function, std::size_t& words, std::string* source) {
    if (!function || function[0] != kGlslShaderTag || function[1] > kGlslShaderMaxBytes)
        return false;
    words = 2 + (std::size_t(function[1]) + 3) / 4;
    if (source)
        source->assign(reinterpret_cast<const char*>(function + 2), function[1]);
    return true;
}

} // namespace dp
