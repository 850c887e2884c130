// The texture loaders' entry point on arbitrary bytes, with the parameters
// the texture handlers pass, on a trace device: decoding, resampling, mip
// building and upload for plain, cube and volume textures.
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_jpeg_check.h"
#include "platform/d3dx9/d3dx9tex_stb_image.h"

#include <climits>
#include <string>

namespace {

dp::TraceDevice* device() {
    static dp::TraceDevice* d = [] {
        dp::TraceDevice* made = dp::createTraceDevice(256, 256);
        made->log().setRecording(false);
        return made;
    }();
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures that claim millions of texels are legal but only make the
    // run slow; the size limits themselves are unit-tested.
    // (Asked of the decoder the loader uses, after the check the loader
    // makes first: the shared library's copy would overflow on bad tables.)
    int w = 0, h = 0, comp = 0;
    if (size < INT_MAX && dp::jpegHuffmanTablesFit(data, size) && dp::stbImageInfo(data, int(size), &w, &h, &comp) &&
        uint64_t(w) * uint64_t(h) > (1u << 20))
        return 0;
    std::string error;
    IDirect3DTexture9* texture = nullptr;
    dp::createTextureFromFileInMemoryEx(device(), data, UINT(size), 0, 0, 4, 0, D3DFMT_FROM_FILE, D3DPOOL_DEFAULT,
                                        D3DX_DEFAULT, D3DX_DEFAULT, 0xFF000000u, nullptr, &texture, &error);
    if (texture)
        texture->Release();
    IDirect3DCubeTexture9* cube = nullptr;
    D3DXCreateCubeTextureFromFileInMemory(device(), data, UINT(size), &cube);
    if (cube)
        cube->Release();
    IDirect3DVolumeTexture9* volume = nullptr;
    D3DXCreateVolumeTextureFromFileInMemory(device(), data, UINT(size), &volume);
    if (volume)
        volume->Release();
    return 0;
}
