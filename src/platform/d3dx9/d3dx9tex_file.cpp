// D3DXCreateTextureFromFileW: the file's bytes through the in-memory loader
// with its defaults. Names written on Windows are resolved against this
// filesystem (separators, case) relative to the working directory.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/os/filesystem_names.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// UTF-16 (with surrogate pairs) to the UTF-8 bytes Linux paths use.
std::string toUtf8(LPCWSTR text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

HRESULT D3DXCreateTextureFromFileW(LPDIRECT3DDEVICE9 device, LPCWSTR srcFile, LPDIRECT3DTEXTURE9* texture) {
    if (texture)
        *texture = nullptr;
    if (!device || !srcFile || !texture)
        return D3DERR_INVALIDCALL;
    const std::string name = toUtf8(srcFile);
    if (name.empty())
        return D3DERR_INVALIDCALL;
    std::FILE* f = std::fopen(dp::resolveFilesystemName(name).c_str(), "rb");
    if (!f)
        return D3DXERR_INVALIDDATA;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed || bytes.empty() || bytes.size() > 0x7FFFFFFFu)
        return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemory(device, bytes.data(), UINT(bytes.size()), texture);
}
