// D3DXCreateTextureFromFileW: the file's bytes through the in-memory loader
// with its defaults. Names written on Windows are resolved against this
// filesystem (separators, case) relative to the working directory.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/os/filesystem_names.h"
#include "platform/os/wide_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {


} // namespace

HRESULT D3DXCreateTextureFromFileW(LPDIRECT3DDEVICE9 device, LPCWSTR srcFile, LPDIRECT3DTEXTURE9* texture) {
    if (texture)
        *texture = nullptr;
    if (!device || !srcFile || !texture)
        return D3DERR_INVALIDCALL;
    const std::string name = dp::utf8FromWide(srcFile);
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
