// D3DXFilterTexture: mip levels rebuilt on the CPU from a source level.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_convert.h"

#include <cstring>

// Only plain 2D textures are accepted, and the palette and filter arguments are ignored. The
// source level is read once and converted to A8R8G8B8. Each later level is then box-filtered and
// written back in the texture's own format, and levels above the source are left as they are.
HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE9 base, const PALETTEENTRY*, UINT srcLevel, DWORD) {
    if (!base || base->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    auto* texture = static_cast<IDirect3DTexture9*>(base);
    const UINT levels = texture->GetLevelCount();
    // D3DX_DEFAULT picks level 0 as the source.
    if (srcLevel == D3DX_DEFAULT)
        srcLevel = 0;
    if (srcLevel >= levels)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(srcLevel, &desc)))
        return D3DERR_INVALIDCALL;
    const dp::PixelFormat format = dp::PixelFormat(desc.Format);
    if (!dp::canEncode(format))
        return D3DERR_INVALIDCALL;

    dp::Image32 image;
    image.width = desc.Width;
    image.height = desc.Height;
    {
        D3DLOCKED_RECT lr{};
        if (FAILED(texture->LockRect(srcLevel, &lr, nullptr, D3DLOCK_READONLY)) || !lr.pBits)
            return D3DERR_INVALIDCALL;
        // The lock's Pitch can exceed a row's texel bytes, so rows are packed tightly first. For
        // example, 4 bytes per texel and width 100 give rowBytes 400 even when Pitch is 512.
        const size_t rowBytes = size_t(dp::bytesPerTexel(format)) * desc.Width;
        std::vector<uint8_t> packed(rowBytes * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(packed.data() + y * rowBytes, static_cast<const uint8_t*>(lr.pBits) + size_t(y) * UINT(lr.Pitch),
                        rowBytes);
        texture->UnlockRect(srcLevel);
        image.texels.resize(size_t(desc.Width) * desc.Height * 4);
        dp::convertToA8R8G8B8(format, packed.data(), desc.Width, desc.Height, image.texels.data());
    }
    for (UINT level = srcLevel + 1; level < levels; ++level) {
        // Each pass halves the previous pass's image, not the source, so level srcLevel+2 comes
        // from the filtered srcLevel+1.
        image = dp::boxFilterHalf(image);
        D3DLOCKED_RECT lr{};
        // A lock failure returns at once, and levels already written keep their new texels.
        if (FAILED(texture->LockRect(level, &lr, nullptr, 0)) || !lr.pBits)
            return D3DERR_INVALIDCALL;
        dp::writeTexels(format, image.texels.data(), image.width, image.height, static_cast<uint8_t*>(lr.pBits),
                        size_t(lr.Pitch));
        texture->UnlockRect(level);
    }
    return D3D_OK;
}
