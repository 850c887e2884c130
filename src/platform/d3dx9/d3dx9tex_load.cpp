// Textures, cube textures and volume textures from image files in memory.
//
// Every loader decodes the file, works out the texture's size, level count
// and format from the request and the file, builds each face's mip chain as
// A8R8G8B8 images (colour key, resampling to the texture size, file levels
// where they fit, box-filtered levels otherwise) and writes the levels in the
// texture's format. DXT files that need none of that work are copied block
// for block when the device can sample them, and decompressed otherwise.
#include "platform/d3d9/format_info.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_convert.h"
#include "platform/d3dx9/d3dx9tex_device.h"
#include "platform/d3dx9/d3dx9tex_image.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using dp::DecodedImage;
using dp::Image32;
using dp::PixelFormat;

void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// Size from a request value: 0 / D3DX_DEFAULT take the file's size rounded
// up to a power of two, D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE the file's
// size as it is, anything else the value itself.
UINT sizeFromRequest(UINT asked, UINT fromFile) {
    if (asked == 0 || asked == D3DX_DEFAULT)
        return dp::roundUpToPowerOfTwo(fromFile);
    if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE)
        return fromFile;
    return asked;
}

UINT fitToLimit(UINT v, UINT limit, bool pow2) {
    if (pow2)
        v = dp::roundUpToPowerOfTwo(v);
    while (v > limit)
        v = pow2 ? v / 2 : limit;
    return std::max(1u, v);
}

UINT levelsFromRequest(UINT asked, DWORD usage, UINT fileLevels, UINT full) {
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        return asked == 1 ? 1u : 0u;
    if (asked == D3DX_FROM_FILE)
        return std::min(fileLevels, full);
    if (asked == 0 || asked == D3DX_DEFAULT)
        return full;
    return std::min(asked, full);
}

D3DRESOURCETYPE resourceTypeOf(const DecodedImage& img) {
    switch (img.kind) {
    case dp::DdsKind::Cube: return D3DRTYPE_CUBETEXTURE;
    case dp::DdsKind::Volume: return D3DRTYPE_VOLUMETEXTURE;
    default: return D3DRTYPE_TEXTURE;
    }
}

void fillInfo(const DecodedImage& img, D3DXIMAGE_INFO* info) {
    if (!info)
        return;
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = img.depth;
    info->MipLevels = img.levels;
    info->Format = D3DFORMAT(img.fileFormat);
    info->ResourceType = resourceTypeOf(img);
    info->ImageFileFormat = D3DXIMAGE_FILEFORMAT(img.fileType);
}

// The texture's format: the file's format for D3DFMT_FROM_FILE and
// D3DFMT_UNKNOWN, else the request; then what the device can make closest
// to it and what we can write.
D3DFORMAT chooseFormat(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT asked,
                       const DecodedImage& img) {
    D3DFORMAT wanted = (asked == D3DFMT_FROM_FILE || asked == D3DFMT_UNKNOWN) ? D3DFORMAT(img.fileFormat) : asked;
    if (wanted == D3DFMT_R8G8B8)
        wanted = D3DFMT_X8R8G8B8;
    D3DFORMAT format = dp::closestSupportedFormat(device, usage, type, wanted);
    const PixelFormat pf = PixelFormat(format);
    if (format != D3DFMT_UNKNOWN && !dp::canEncode(pf) && !dp::isBlockCompressed(pf))
        format = dp::closestSupportedFormat(device, usage, type,
                                            dp::formatInfo(format).hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    return format;
}

struct Plan {
    UINT width = 1, height = 1, depth = 1, levels = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    D3DCOLOR colorKey = 0;
};

// One face's mip chain as A8R8G8B8 images; `keyed` reports whether the
// colour key matched anything.
bool buildChain(DecodedImage& img, uint32_t face, const Plan& plan, std::vector<Image32>& chain, bool& keyed,
                std::string* error) {
    chain.clear();
    Image32 source;
    source.width = img.width;
    source.height = img.height;
    source.depth = img.kind == dp::DdsKind::Volume ? img.depth : 1;
    if (!img.takeSurfaceA8R8G8B8(face, 0, source.texels)) {
        setError(error, "cannot convert the image's texels");
        return false;
    }
    // Decoded pictures were keyed while their bytes were ordered.
    if (img.fileType != dp::ImageFileType::Dds && img.pixelsKey == plan.colorKey)
        keyed |= img.pixelsKeyMatched;
    else
        keyed |= dp::applyColourKey(source, plan.colorKey);
    const uint32_t sourceDepth = source.depth;
    const bool resized = plan.width != img.width || plan.height != img.height || plan.depth != sourceDepth;
    chain.push_back(dp::resampleImage(std::move(source), plan.width, plan.height, plan.depth));
    const UINT levels = std::max(1u, plan.levels);
    for (UINT level = 1; level < levels; ++level) {
        Image32 fromFile;
        if (!resized && level < img.levels) {
            fromFile.width = dp::mipDimension(img.width, level);
            fromFile.height = dp::mipDimension(img.height, level);
            fromFile.depth = dp::mipDimension(sourceDepth, level);
            if (img.surfaceA8R8G8B8(face, level, fromFile.texels)) {
                keyed |= dp::applyColourKey(fromFile, plan.colorKey);
                chain.push_back(std::move(fromFile));
                continue;
            }
        }
        chain.push_back(dp::boxFilterHalf(chain.back()));
    }
    return true;
}

// Whether the file's own blocks can be copied: same format and size, all
// levels present, nothing keyed.
bool canCopyBlocks(const DecodedImage& img, const Plan& plan, bool keyed) {
    return img.fileType == dp::ImageFileType::Dds && dp::isBlockCompressed(img.fileFormat) &&
           D3DFORMAT(img.fileFormat) == plan.format && plan.width == img.width && plan.height == img.height &&
           std::max(1u, plan.levels) <= img.levels && !keyed;
}

// Writes a 2D level (a face of a cube or a plain texture) through a lock.
void writeLevel(const Plan& plan, const DecodedImage& img, uint32_t face, UINT level, const Image32* built,
                const D3DLOCKED_RECT& lr) {
    auto* dest = static_cast<uint8_t*>(lr.pBits);
    if (!built) { // block copy
        const dp::DdsSurface& s = img.dds.surface(face, level);
        const UINT rowBytes = dp::formatRowPitch(plan.format, s.width);
        const UINT rows = dp::formatRowCount(plan.format, s.height);
        for (UINT r = 0; r < rows; ++r)
            std::memcpy(dest + size_t(r) * UINT(lr.Pitch), s.data + size_t(r) * rowBytes, rowBytes);
        return;
    }
    dp::writeTexels(PixelFormat(plan.format), built->texels.data(), built->width, built->height, dest,
                    size_t(lr.Pitch));
}

// Fills a texture through LockRect; textures that cannot be locked (default
// pool) are filled through a system-memory twin and UpdateTexture, after
// which the twin goes to `doneWithTwin` (released, or kept for the next load).
template <class Texture, class Lock, class Unlock, class MakeTwin, class DoneWithTwin>
HRESULT fillTexture(IDirect3DDevice9* device, Texture* texture, const Plan& plan, uint32_t faces, Lock lock,
                    Unlock unlock, MakeTwin makeTwin, DoneWithTwin doneWithTwin,
                    const std::function<void(Texture*, uint32_t, UINT, const D3DLOCKED_RECT&)>& write) {
    D3DLOCKED_RECT probe{};
    Texture* target = texture;
    Texture* twin = nullptr;
    if (FAILED(lock(texture, 0, 0, probe))) {
        if (FAILED(makeTwin(&twin)) || !twin)
            return D3DERR_INVALIDCALL;
        target = twin;
    } else {
        unlock(texture, 0, 0);
    }
    const UINT levels = target->GetLevelCount();
    for (uint32_t face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            D3DLOCKED_RECT lr{};
            if (FAILED(lock(target, face, level, lr)) || !lr.pBits)
                continue;
            write(target, face, level, lr);
            unlock(target, face, level);
        }
    }
    HRESULT hr = D3D_OK;
    if (twin) {
        hr = device->UpdateTexture(twin, texture);
        doneWithTwin(twin);
    }
    return hr;
}

bool decode(LPCVOID data, UINT size, DecodedImage& img, std::string* error, D3DCOLOR colorKey) {
    std::string reason;
    if (!data || size == 0) {
        setError(error, "no image data");
        return false;
    }
    if (!dp::decodeImageFile(data, size, img, reason, colorKey)) {
        setError(error, reason);
        return false;
    }
    return true;
}

} // namespace

namespace dp {

HRESULT createTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width, UINT height,
                                        UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                        DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                        LPDIRECT3DTEXTURE9* ppTexture, std::string* error,
                                        TextureLoadScratch* scratch) {
    if (!device || !ppTexture) {
        setError(error, "no device");
        return D3DERR_INVALIDCALL;
    }
    *ppTexture = nullptr;
    const ScratchScope scope(scratch);
    DecodedImage img;
    if (!decode(data, size, img, error, colorKey))
        return D3DXERR_INVALIDDATA;
    // A cube map or volume read as a plain texture gives its first face or slice.
    if (img.kind != DdsKind::Plain) {
        img.kind = DdsKind::Plain;
        img.depth = 1;
    }
    fillInfo(img, srcInfo);

    const TextureLimits limits = textureLimitsOf(device);
    Plan plan;
    plan.usage = usage;
    plan.pool = pool;
    plan.colorKey = colorKey;
    plan.width = fitToLimit(sizeFromRequest(width, img.width), limits.maxWidth, limits.pow2Only);
    plan.height = fitToLimit(sizeFromRequest(height, img.height), limits.maxHeight, limits.pow2Only);
    plan.levels = levelsFromRequest(mipLevels, usage, img.levels, fullMipLevelCount(plan.width, plan.height));
    plan.format = chooseFormat(device, usage, D3DRTYPE_TEXTURE, format, img);
    if (plan.format == D3DFMT_UNKNOWN) {
        setError(error, std::string("no texture format for ") + formatName(img.fileFormat));
        return D3DERR_NOTAVAILABLE;
    }

    std::vector<Image32> chain;
    bool keyed = false;
    if (!buildChain(img, 0, plan, chain, keyed, error))
        return D3DXERR_INVALIDDATA;
    if (isBlockCompressed(PixelFormat(plan.format)) && !canCopyBlocks(img, plan, keyed)) {
        // The blocks cannot be used as they are: keep the decoded texels.
        plan.format = closestSupportedFormat(device, usage, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
        if (plan.format == D3DFMT_UNKNOWN || !canEncode(PixelFormat(plan.format))) {
            setError(error, "no texture format for the decompressed image");
            return D3DERR_NOTAVAILABLE;
        }
    }
    const bool copyBlocks = isBlockCompressed(PixelFormat(plan.format));

    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = device->CreateTexture(plan.width, plan.height, plan.levels, usage, plan.format, pool, &texture, nullptr);
    if (FAILED(hr) || !texture) {
        setError(error, "the device could not create the texture");
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }
    const DWORD lockFlags = (usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0;
    hr = fillTexture<IDirect3DTexture9>(
        device, texture, plan, 1,
        [&](IDirect3DTexture9* t, uint32_t, UINT level, D3DLOCKED_RECT& lr) {
            return t->LockRect(level, &lr, nullptr, lockFlags);
        },
        [](IDirect3DTexture9* t, uint32_t, UINT level) { t->UnlockRect(level); },
        [&](IDirect3DTexture9** twin) {
            *twin = scratch ? scratch->takeTwin(device, plan.width, plan.height, texture->GetLevelCount(), plan.format)
                            : nullptr;
            if (*twin)
                return D3D_OK;
            return device->CreateTexture(plan.width, plan.height, texture->GetLevelCount(), 0, plan.format,
                                         D3DPOOL_SYSTEMMEM, twin, nullptr);
        },
        [&](IDirect3DTexture9* twin) {
            if (scratch)
                scratch->keepTwin(device, twin, plan.width, plan.height, texture->GetLevelCount(), plan.format);
            else
                twin->Release();
        },
        [&](IDirect3DTexture9*, uint32_t, UINT level, const D3DLOCKED_RECT& lr) {
            if (level < chain.size())
                writeLevel(plan, img, 0, level, copyBlocks ? nullptr : &chain[level], lr);
        });
    if (FAILED(hr)) {
        texture->Release();
        setError(error, "the texture could not be filled");
        return hr;
    }
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT createCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT edge,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, LPDIRECT3DCUBETEXTURE9* ppTexture,
                                            std::string* error, TextureLoadScratch* scratch) {
    if (!device || !ppTexture) {
        setError(error, "no device");
        return D3DERR_INVALIDCALL;
    }
    *ppTexture = nullptr;
    const ScratchScope scope(scratch);
    DecodedImage img;
    if (!decode(data, size, img, error, colorKey))
        return D3DXERR_INVALIDDATA;
    fillInfo(img, srcInfo);
    if (img.kind != DdsKind::Cube) {
        setError(error, "the image is not a cube map");
        return D3DXERR_INVALIDDATA;
    }
    const TextureLimits limits = textureLimitsOf(device);
    Plan plan;
    plan.usage = usage;
    plan.pool = pool;
    plan.colorKey = colorKey;
    plan.width = plan.height =
        fitToLimit(sizeFromRequest(edge, img.width), std::min(limits.maxWidth, limits.maxHeight), limits.pow2Only);
    plan.levels = levelsFromRequest(mipLevels, usage, img.levels, fullMipLevelCount(plan.width, plan.height));
    plan.format = chooseFormat(device, usage, D3DRTYPE_CUBETEXTURE, format, img);
    if (plan.format == D3DFMT_UNKNOWN) {
        setError(error, std::string("no cube texture format for ") + formatName(img.fileFormat));
        return D3DERR_NOTAVAILABLE;
    }
    std::vector<std::vector<Image32>> chains(6);
    bool keyed = false;
    for (uint32_t face = 0; face < 6; ++face)
        if (!buildChain(img, face, plan, chains[face], keyed, error))
            return D3DXERR_INVALIDDATA;
    if (isBlockCompressed(PixelFormat(plan.format)) && !canCopyBlocks(img, plan, keyed)) {
        plan.format = closestSupportedFormat(device, usage, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8);
        if (plan.format == D3DFMT_UNKNOWN || !canEncode(PixelFormat(plan.format))) {
            setError(error, "no cube texture format for the decompressed image");
            return D3DERR_NOTAVAILABLE;
        }
    }
    const bool copyBlocks = isBlockCompressed(PixelFormat(plan.format));

    IDirect3DCubeTexture9* texture = nullptr;
    HRESULT hr = device->CreateCubeTexture(plan.width, plan.levels, usage, plan.format, pool, &texture, nullptr);
    if (FAILED(hr) || !texture) {
        setError(error, "the device could not create the cube texture");
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }
    hr = fillTexture<IDirect3DCubeTexture9>(
        device, texture, plan, 6,
        [](IDirect3DCubeTexture9* t, uint32_t face, UINT level, D3DLOCKED_RECT& lr) {
            return t->LockRect(D3DCUBEMAP_FACES(face), level, &lr, nullptr, 0);
        },
        [](IDirect3DCubeTexture9* t, uint32_t face, UINT level) { t->UnlockRect(D3DCUBEMAP_FACES(face), level); },
        [&](IDirect3DCubeTexture9** twin) {
            return device->CreateCubeTexture(plan.width, texture->GetLevelCount(), 0, plan.format, D3DPOOL_SYSTEMMEM,
                                             twin, nullptr);
        },
        [](IDirect3DCubeTexture9* twin) { twin->Release(); },
        [&](IDirect3DCubeTexture9*, uint32_t face, UINT level, const D3DLOCKED_RECT& lr) {
            if (level < chains[face].size())
                writeLevel(plan, img, face, level, copyBlocks ? nullptr : &chains[face][level], lr);
        });
    if (FAILED(hr)) {
        texture->Release();
        setError(error, "the cube texture could not be filled");
        return hr;
    }
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT createVolumeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width,
                                              UINT height, UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                              D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                              D3DXIMAGE_INFO* srcInfo, LPDIRECT3DVOLUMETEXTURE9* ppTexture,
                                              std::string* error, TextureLoadScratch* scratch) {
    if (!device || !ppTexture) {
        setError(error, "no device");
        return D3DERR_INVALIDCALL;
    }
    *ppTexture = nullptr;
    const ScratchScope scope(scratch);
    DecodedImage img;
    if (!decode(data, size, img, error, colorKey))
        return D3DXERR_INVALIDDATA;
    fillInfo(img, srcInfo);
    if (img.kind != DdsKind::Volume) {
        setError(error, "the image is not a volume texture");
        return D3DXERR_INVALIDDATA;
    }
    const TextureLimits limits = textureLimitsOf(device);
    Plan plan;
    plan.usage = usage;
    plan.pool = pool;
    plan.colorKey = colorKey;
    plan.width = fitToLimit(sizeFromRequest(width, img.width), limits.maxVolumeExtent, limits.pow2Only);
    plan.height = fitToLimit(sizeFromRequest(height, img.height), limits.maxVolumeExtent, limits.pow2Only);
    plan.depth = fitToLimit(sizeFromRequest(depth, img.depth), limits.maxVolumeExtent, limits.pow2Only);
    plan.levels =
        levelsFromRequest(mipLevels, usage, img.levels, fullMipLevelCount(plan.width, plan.height, plan.depth));
    // Volumes are always written from decoded texels.
    D3DFORMAT wanted = (format == D3DFMT_FROM_FILE || format == D3DFMT_UNKNOWN) ? D3DFORMAT(img.fileFormat) : format;
    if (isBlockCompressed(PixelFormat(wanted)) || !canEncode(PixelFormat(wanted)))
        wanted = hasAlpha(PixelFormat(wanted)) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    plan.format = closestSupportedFormat(device, usage, D3DRTYPE_VOLUMETEXTURE, wanted);
    if (plan.format == D3DFMT_UNKNOWN || !canEncode(PixelFormat(plan.format))) {
        setError(error, "no volume texture format for the image");
        return D3DERR_NOTAVAILABLE;
    }
    std::vector<Image32> chain;
    bool keyed = false;
    if (!buildChain(img, 0, plan, chain, keyed, error))
        return D3DXERR_INVALIDDATA;

    IDirect3DVolumeTexture9* texture = nullptr;
    HRESULT hr = device->CreateVolumeTexture(plan.width, plan.height, plan.depth, plan.levels, usage, plan.format, pool,
                                             &texture, nullptr);
    if (FAILED(hr) || !texture) {
        setError(error, "the device could not create the volume texture");
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }
    IDirect3DVolumeTexture9* target = texture;
    IDirect3DVolumeTexture9* twin = nullptr;
    D3DLOCKED_BOX probe{};
    if (FAILED(texture->LockBox(0, &probe, nullptr, 0))) {
        if (FAILED(device->CreateVolumeTexture(plan.width, plan.height, plan.depth, texture->GetLevelCount(), 0,
                                               plan.format, D3DPOOL_SYSTEMMEM, &twin, nullptr)) ||
            !twin) {
            texture->Release();
            setError(error, "the volume texture could not be filled");
            return D3DERR_INVALIDCALL;
        }
        target = twin;
    } else {
        texture->UnlockBox(0);
    }
    const UINT levels = std::min<UINT>(target->GetLevelCount(), UINT(chain.size()));
    for (UINT level = 0; level < levels; ++level) {
        D3DLOCKED_BOX box{};
        if (FAILED(target->LockBox(level, &box, nullptr, 0)) || !box.pBits)
            continue;
        const Image32& built = chain[level];
        const size_t slice = size_t(built.width) * built.height * 4;
        for (UINT z = 0; z < built.depth; ++z)
            writeTexels(PixelFormat(plan.format), built.texels.data() + z * slice, built.width, built.height,
                        static_cast<uint8_t*>(box.pBits) + size_t(z) * UINT(box.SlicePitch), size_t(box.RowPitch));
        target->UnlockBox(level);
    }
    if (twin) {
        hr = device->UpdateTexture(twin, texture);
        twin->Release();
        if (FAILED(hr)) {
            texture->Release();
            setError(error, "the volume texture could not be filled");
            return hr;
        }
    }
    *ppTexture = texture;
    return D3D_OK;
}

} // namespace dp

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID data, UINT size, D3DXIMAGE_INFO* info) {
    DecodedImage img;
    if (!decode(data, size, img, nullptr, 0))
        return D3DXERR_INVALIDDATA;
    fillInfo(img, info);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size,
                                          LPDIRECT3DTEXTURE9* ppTexture) {
    return dp::createTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               ppTexture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*, LPDIRECT3DTEXTURE9* ppTexture) {
    return dp::createTextureFromFileInMemoryEx(device, data, size, width, height, mipLevels, usage, format, pool,
                                               filter, mipFilter, colorKey, srcInfo, ppTexture, nullptr);
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size,
                                              LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
    return dp::createCubeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                   D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                   ppCubeTexture, nullptr);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                                LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
    return dp::createCubeTextureFromFileInMemoryEx(device, data, size, edge, mipLevels, usage, format, pool, filter,
                                                   mipFilter, colorKey, srcInfo, ppCubeTexture, nullptr);
}

HRESULT D3DXCreateVolumeTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size,
                                                LPDIRECT3DVOLUMETEXTURE9* ppVolumeTexture) {
    return dp::createVolumeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0, nullptr, ppVolumeTexture, nullptr);
}

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                                  LPDIRECT3DVOLUMETEXTURE9* ppVolumeTexture) {
    return dp::createVolumeTextureFromFileInMemoryEx(device, data, size, width, height, depth, mipLevels, usage,
                                                     format, pool, filter, mipFilter, colorKey, srcInfo,
                                                     ppVolumeTexture, nullptr);
}
