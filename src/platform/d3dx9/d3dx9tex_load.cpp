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

namespace {

using dp::DecodedImage;
using dp::Image32;
using dp::PixelFormat;

// The error text is optional; callers that pass null get only the HRESULT.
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

// Only DDS files set a cube or volume kind; every other decoded file keeps the default Plain kind
// and is reported as D3DRTYPE_TEXTURE.
D3DRESOURCETYPE resourceTypeOf(const DecodedImage& img) {
    switch (img.kind) {
    case dp::DdsKind::Cube: return D3DRTYPE_CUBETEXTURE;
    case dp::DdsKind::Volume: return D3DRTYPE_VOLUMETEXTURE;
    default: return D3DRTYPE_TEXTURE;
    }
}

// Describes the file as decoded. PixelFormat and the file type are cast numerically to D3DFORMAT
// and D3DXIMAGE_FILEFORMAT.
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
    // A 24-bit R8G8B8 request is turned into X8R8G8B8 before the device is asked.
    D3DFORMAT wanted = (asked == D3DFMT_FROM_FILE || asked == D3DFMT_UNKNOWN) ? D3DFORMAT(img.fileFormat) : asked;
    if (wanted == D3DFMT_R8G8B8)
        wanted = D3DFMT_X8R8G8B8;
    D3DFORMAT format = dp::closestSupportedFormat(device, usage, type, wanted);
    const PixelFormat pf = PixelFormat(format);
    // A device format that the encoder cannot write is retried as A8R8G8B8 or X8R8G8B8, following
    // its alpha. Block formats are let through here because settleBlockFormat decides later
    // whether their blocks are copied or replaced.
    if (format != D3DFMT_UNKNOWN && !dp::canEncode(pf) && !dp::isBlockCompressed(pf))
        format = dp::closestSupportedFormat(device, usage, type,
                                            dp::formatInfo(format).hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    return format;
}

// Describes the texture to create. Loaders fill it from the request and then fit the sizes, level
// count and format to the device. The defaults give one 1x1x1 level in the managed pool.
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
    // For decoded (non-DDS) files, the texels are moved out of img, so img.pixels is empty
    // afterwards. Only DDS images can reach a face above 0, since only they have the cube kind.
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
    // Any change of width, height or depth means the file's lower levels no longer match the
    // chain, so all lower levels are box-filtered.
    const bool resized = plan.width != img.width || plan.height != img.height || plan.depth != sourceDepth;
    // Level 0 is the whole source resampled to the planned size.
    chain.push_back(dp::resampleImage(std::move(source), plan.width, plan.height, plan.depth));
    // A plan asking for 0 levels still builds one.
    const UINT levels = std::max(1u, plan.levels);
    for (UINT level = 1; level < levels; ++level) {
        Image32 fromFile;
        // File levels are used only while the size is unchanged and the file has that level. For
        // example, a 3-level DDS with a 5-level plan takes levels 1 and 2 from the file and
        // box-filters levels 3 and 4.
        if (!resized && level < img.levels) {
            fromFile.width = dp::mipDimension(img.width, level);
            fromFile.height = dp::mipDimension(img.height, level);
            fromFile.depth = dp::mipDimension(sourceDepth, level);
            // A file level that cannot be converted falls through to the box filter instead of
            // failing the load.
            if (img.surfaceA8R8G8B8(face, level, fromFile.texels)) {
                // File levels below 0 carry the key too, so a copied level and a filtered level
                // treat keyed texels alike.
                keyed |= dp::applyColourKey(fromFile, plan.colorKey);
                chain.push_back(std::move(fromFile));
                continue;
            }
        }
        // The filter halves the last image in the chain, so every filtered level builds on the
        // level before it.
        chain.push_back(dp::boxFilterHalf(chain.back()));
    }
    return true;
}

// Whether the file's own blocks can be copied: same format and size, all
// levels present, nothing keyed.
bool canCopyBlocks(const DecodedImage& img, const Plan& plan, bool keyed) {
    // Block copying needs the DDS's own compressed format and the same width and height. The file
    // must also hold every planned level, since each copied level needs its own blocks. Any keyed
    // texel rules it out, because keying changes texels that the blocks cannot show.
    return img.fileType == dp::ImageFileType::Dds && dp::isBlockCompressed(img.fileFormat) &&
           D3DFORMAT(img.fileFormat) == plan.format && plan.width == img.width && plan.height == img.height &&
           std::max(1u, plan.levels) <= img.levels && !keyed;
}

// Writes a 2D level (a face of a cube or a plain texture) through a lock.
void writeLevel(const Plan& plan, const DecodedImage& img, uint32_t face, UINT level, const Image32* built,
                const D3DLOCKED_RECT& lr) {
    // A null `built` selects the copy of the file's own blocks.
    auto* dest = static_cast<uint8_t*>(lr.pBits);
    if (!built) { // block copy
        const dp::DdsSurface& s = img.dds.surface(face, level);
        // For block formats these are the bytes of one row of blocks and the number of block rows.
        // Rows are copied one at a time because the lock's Pitch may be wider than the file's
        // tightly packed rows.
        const UINT rowBytes = dp::formatRowPitch(plan.format, s.width);
        const UINT rows = dp::formatRowCount(plan.format, s.height);
        for (UINT r = 0; r < rows; ++r)
            std::memcpy(dest + size_t(r) * UINT(lr.Pitch), s.data + size_t(r) * rowBytes, rowBytes);
        return;
    }
    // Otherwise the built A8R8G8B8 image is encoded into the planned format at the lock's pitch.
    dp::writeTexels(PixelFormat(plan.format), built->texels.data(), built->width, built->height, dest,
                    size_t(lr.Pitch));
}

// Writes a volume level slice by slice through a lock.
void writeVolumeLevel(const Plan& plan, const Image32& built, const D3DLOCKED_BOX& box) {
    // The source slices are tightly packed at 4 bytes per texel, while the destination moves by
    // SlicePitch per slice and RowPitch per row.
    const size_t slice = size_t(built.width) * built.height * 4;
    for (UINT z = 0; z < built.depth; ++z)
        dp::writeTexels(PixelFormat(plan.format), built.texels.data() + z * slice, built.width, built.height,
                        static_cast<uint8_t*>(box.pBits) + size_t(z) * UINT(box.SlicePitch), size_t(box.RowPitch));
}

// What the loaders need to know about each kind of texture: how it is made,
// locked and named in messages, and what becomes of its system-memory twin
// (only plain textures keep theirs in the scratch).
struct PlainKind {
    using Texture = IDirect3DTexture9;
    using Locked = D3DLOCKED_RECT;
    // One face: the fill loop visits face 0 only.
    static constexpr uint32_t kFaces = 1;
    static constexpr const char* kName = "texture";
    static HRESULT create(IDirect3DDevice9* device, const Plan& plan, UINT levels, DWORD usage, D3DPOOL pool,
                          Texture** out) {
        return device->CreateTexture(plan.width, plan.height, levels, usage, plan.format, pool, out, nullptr);
    }
    static HRESULT lock(Texture* t, uint32_t, UINT level, Locked& out, DWORD flags) {
        return t->LockRect(level, &out, nullptr, flags);
    }
    static void unlock(Texture* t, uint32_t, UINT level) { t->UnlockRect(level); }
    // Asks the scratch for a system-memory texture that matches the size, level count and format.
    // It returns null when there is no scratch, and fillTexture then creates one.
    static Texture* takeTwin(dp::TextureLoadScratch* scratch, IDirect3DDevice9* device, const Plan& plan,
                             UINT levels) {
        return scratch ? scratch->takeTwin(device, plan.width, plan.height, levels, plan.format) : nullptr;
    }
    // With a scratch, the twin is handed back for the next load to reuse; without one it is
    // released.
    static void doneWithTwin(dp::TextureLoadScratch* scratch, IDirect3DDevice9* device, const Plan& plan,
                             UINT levels, Texture* twin) {
        if (scratch)
            scratch->keepTwin(device, twin, plan.width, plan.height, levels, plan.format);
        else
            twin->Release();
    }
};

// Cube maps and volumes are rare: their twins are made and released per load.
template <class T> struct UnkeptTwin {
    // Never offers a twin, so fillTexture creates a new system-memory texture for each load, and
    // doneWithTwin releases it afterwards.
    static T* takeTwin(dp::TextureLoadScratch*, IDirect3DDevice9*, const Plan&, UINT) { return nullptr; }
    static void doneWithTwin(dp::TextureLoadScratch*, IDirect3DDevice9*, const Plan&, UINT, T* twin) {
        twin->Release();
    }
};

struct CubeKind : UnkeptTwin<IDirect3DCubeTexture9> {
    using Texture = IDirect3DCubeTexture9;
    using Locked = D3DLOCKED_RECT;
    // The fill loop passes face indices 0 to 5, which are cast to D3DCUBEMAP_FACES in lock and
    // unlock.
    static constexpr uint32_t kFaces = 6;
    static constexpr const char* kName = "cube texture";
    static HRESULT create(IDirect3DDevice9* device, const Plan& plan, UINT levels, DWORD usage, D3DPOOL pool,
                          Texture** out) {
        // Only plan.width is used, as the cube's edge; the cube loader sets width and height to
        // the same value.
        return device->CreateCubeTexture(plan.width, levels, usage, plan.format, pool, out, nullptr);
    }
    static HRESULT lock(Texture* t, uint32_t face, UINT level, Locked& out, DWORD flags) {
        return t->LockRect(D3DCUBEMAP_FACES(face), level, &out, nullptr, flags);
    }
    static void unlock(Texture* t, uint32_t face, UINT level) { t->UnlockRect(D3DCUBEMAP_FACES(face), level); }
};

struct VolumeKind : UnkeptTwin<IDirect3DVolumeTexture9> {
    using Texture = IDirect3DVolumeTexture9;
    using Locked = D3DLOCKED_BOX;
    // A volume's depth slices all lie inside one locked box per level, so it counts as a single
    // face.
    static constexpr uint32_t kFaces = 1;
    static constexpr const char* kName = "volume texture";
    static HRESULT create(IDirect3DDevice9* device, const Plan& plan, UINT levels, DWORD usage, D3DPOOL pool,
                          Texture** out) {
        return device->CreateVolumeTexture(plan.width, plan.height, plan.depth, levels, usage, plan.format, pool, out,
                                           nullptr);
    }
    // A null box locks the whole level, every slice included.
    static HRESULT lock(Texture* t, uint32_t, UINT level, Locked& out, DWORD flags) {
        return t->LockBox(level, &out, nullptr, flags);
    }
    static void unlock(Texture* t, uint32_t, UINT level) { t->UnlockBox(level); }
};

// Fills every face and level through locks; textures that cannot be locked
// (default pool) are filled through a system-memory twin and UpdateTexture.
template <class Kind, class Write>
HRESULT fillTexture(IDirect3DDevice9* device, typename Kind::Texture* texture, const Plan& plan, DWORD lockFlags,
                    dp::TextureLoadScratch* scratch, Write write) {
    using Texture = typename Kind::Texture;
    // A trial lock of face 0, level 0 tells whether the texture can be written directly. On
    // success it is unlocked at once, and the real writes lock again level by level.
    typename Kind::Locked probe{};
    Texture* target = texture;
    Texture* twin = nullptr;
    const UINT levels = texture->GetLevelCount();
    if (FAILED(Kind::lock(texture, 0, 0, probe, lockFlags))) {
        twin = Kind::takeTwin(scratch, device, plan, levels);
        // Creation can report success and still give no texture, so both are checked before the
        // twin is used.
        if (!twin && (FAILED(Kind::create(device, plan, levels, 0, D3DPOOL_SYSTEMMEM, &twin)) || !twin))
            return D3DERR_INVALIDCALL;
        target = twin;
    } else {
        Kind::unlock(texture, 0, 0);
    }
    // The writes go to `target`, which is either the texture itself or its system-memory twin.
    const UINT targetLevels = target->GetLevelCount();
    for (uint32_t face = 0; face < Kind::kFaces; ++face) {
        for (UINT level = 0; level < targetLevels; ++level) {
            typename Kind::Locked locked{};
            // A level that cannot be locked is skipped, and the rest are still written.
            if (FAILED(Kind::lock(target, face, level, locked, lockFlags)) || !locked.pBits)
                continue;
            write(face, level, locked);
            Kind::unlock(target, face, level);
        }
    }
    HRESULT hr = D3D_OK;
    if (twin) {
        // UpdateTexture copies the twin into the texture, and its result becomes the return value.
        // The twin is handed back or released whether or not the copy succeeded.
        hr = device->UpdateTexture(twin, texture);
        Kind::doneWithTwin(scratch, device, plan, levels, twin);
    }
    return hr;
}

// Creates the texture the plan describes and fills it; on failure nothing is
// left behind and `error` says which step failed.
template <class Kind, class Write>
HRESULT createAndFill(IDirect3DDevice9* device, const Plan& plan, DWORD lockFlags, dp::TextureLoadScratch* scratch,
                      Write write, typename Kind::Texture** out, std::string* error) {
    typename Kind::Texture* texture = nullptr;
    // The plan's own levels, usage and pool are used here, while a twin is made with usage 0 in
    // system memory.
    HRESULT hr = Kind::create(device, plan, plan.levels, plan.usage, plan.pool, &texture);
    if (FAILED(hr) || !texture) {
        setError(error, std::string("the device could not create the ") + Kind::kName);
        // A success code that comes with no texture is turned into D3DERR_INVALIDCALL.
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }
    hr = fillTexture<Kind>(device, texture, plan, lockFlags, scratch, write);
    if (FAILED(hr)) {
        // The half-filled texture is released, so `*out` keeps the null set by decodeForLoad.
        texture->Release();
        setError(error, std::string("the ") + Kind::kName + " could not be filled");
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

// The start every loader shares: the arguments checked, the output cleared,
// the file decoded (keyed while its bytes are ordered) and described in
// `srcInfo`. `kind` is what the loader makes: a cube map or volume read as a
// plain texture gives its first face or slice; a file of another kind asked
// for as a cube map or volume fails.
template <class Texture>
HRESULT decodeForLoad(IDirect3DDevice9* device, Texture** out, LPCVOID data, UINT size, D3DCOLOR colorKey,
                      dp::DdsKind kind, DecodedImage& img, D3DXIMAGE_INFO* srcInfo, std::string* error) {
    // `*out` is cleared only after device and out are known to be non-null, so later failures
    // always leave it null.
    if (!device || !out) {
        setError(error, "no device");
        return D3DERR_INVALIDCALL;
    }
    *out = nullptr;
    std::string reason;
    if (!data || size == 0) {
        setError(error, "no image data");
        return D3DXERR_INVALIDDATA;
    }
    // A non-zero key is applied while the decoded bytes are reordered. buildChain then reads the
    // match flag instead of keying again.
    if (!dp::decodeImageFile(data, size, img, reason, colorKey)) {
        setError(error, reason);
        return D3DXERR_INVALIDDATA;
    }
    // Read as a plain texture, a cube or volume keeps its width and height but drops to depth 1.
    // buildChain then reads only face 0 and a single slice.
    if (kind == dp::DdsKind::Plain && img.kind != dp::DdsKind::Plain) {
        img.kind = dp::DdsKind::Plain;
        img.depth = 1;
    }
    // Runs after that collapse, so srcInfo for a cube or volume file loaded as a plain texture
    // reports D3DRTYPE_TEXTURE and depth 1.
    fillInfo(img, srcInfo);
    // After the collapse a Plain request always matches, so only cube and volume requests can fail
    // here.
    if (img.kind != kind) {
        setError(error, kind == dp::DdsKind::Cube ? "the image is not a cube map" : "the image is not a volume texture");
        return D3DXERR_INVALIDDATA;
    }
    return D3D_OK;
}

// Takes only the caller's usage, pool and key; sizes, levels and format are set by each loader
// afterwards.
Plan requestPlan(DWORD usage, D3DPOOL pool, D3DCOLOR colorKey) {
    Plan plan;
    plan.usage = usage;
    plan.pool = pool;
    plan.colorKey = colorKey;
    return plan;
}

// Plain textures and cube maps keep DXT blocks only when canCopyBlocks says
// so; otherwise they take the decoded texels in the closest A8R8G8B8 format.
// Returns false (with the reason) when the device has no such format.
bool settleBlockFormat(IDirect3DDevice9* device, D3DRESOURCETYPE type, Plan& plan, const DecodedImage& img,
                       bool keyed, const char* what, std::string* error) {
    // Non-block formats pass unchanged. A block format is kept only when the file's blocks can be
    // copied; otherwise the chain, already built from decoded texels, is written in the device's
    // closest match to A8R8G8B8.
    if (!dp::isBlockCompressed(PixelFormat(plan.format)) || canCopyBlocks(img, plan, keyed))
        return true;
    plan.format = dp::closestSupportedFormat(device, plan.usage, type, D3DFMT_A8R8G8B8);
    if (plan.format == D3DFMT_UNKNOWN || !dp::canEncode(PixelFormat(plan.format))) {
        setError(error, std::string("no ") + what + " format for the decompressed image");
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
    const ScratchScope scope(scratch);
    DecodedImage img;
    if (HRESULT hr = decodeForLoad(device, ppTexture, data, size, colorKey, DdsKind::Plain, img, srcInfo, error);
        FAILED(hr))
        return hr;

    // The requested sizes are fitted to the device's maximum extents and to its power-of-two rule.
    const TextureLimits limits = textureLimitsOf(device);
    Plan plan = requestPlan(usage, pool, colorKey);
    plan.width = dp::fitTextureSize(sizeFromRequest(width, img.width), limits.maxWidth, limits.pow2Only);
    plan.height = dp::fitTextureSize(sizeFromRequest(height, img.height), limits.maxHeight, limits.pow2Only);
    // The level count comes from the request, the usage, the file's levels and the full chain for
    // the fitted size.
    plan.levels = dp::fitLevelCount(mipLevels, usage, img.levels, fullMipLevelCount(plan.width, plan.height));
    plan.format = chooseFormat(device, usage, D3DRTYPE_TEXTURE, format, img);
    if (plan.format == D3DFMT_UNKNOWN) {
        setError(error, std::string("no texture format for ") + formatName(img.fileFormat));
        return D3DERR_NOTAVAILABLE;
    }

    std::vector<Image32> chain;
    bool keyed = false;
    // The chain is built before settleBlockFormat because only buildChain learns whether the key
    // matched, and a keyed texel rules out copying blocks.
    if (!buildChain(img, 0, plan, chain, keyed, error))
        return D3DXERR_INVALIDDATA;
    if (!settleBlockFormat(device, D3DRTYPE_TEXTURE, plan, img, keyed, "texture", error))
        return D3DERR_NOTAVAILABLE;
    // A block format that is still planned after settleBlockFormat can only mean the blocks are
    // copied.
    const bool copyBlocks = isBlockCompressed(PixelFormat(plan.format));
    // Dynamic textures are locked with D3DLOCK_DISCARD; all other textures lock with no flags.
    const DWORD lockFlags = (usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0;
    return createAndFill<PlainKind>(
        device, plan, lockFlags, scratch,
        [&](uint32_t, UINT level, const D3DLOCKED_RECT& lr) {
            // Texture levels beyond the built chain are left unwritten.
            if (level < chain.size())
                writeLevel(plan, img, 0, level, copyBlocks ? nullptr : &chain[level], lr);
        },
        ppTexture, error);
}

HRESULT createCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT edge,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, LPDIRECT3DCUBETEXTURE9* ppTexture,
                                            std::string* error, TextureLoadScratch* scratch) {
    const ScratchScope scope(scratch);
    DecodedImage img;
    if (HRESULT hr = decodeForLoad(device, ppTexture, data, size, colorKey, DdsKind::Cube, img, srcInfo, error);
        FAILED(hr))
        return hr;
    const TextureLimits limits = textureLimitsOf(device);
    Plan plan = requestPlan(usage, pool, colorKey);
    // A cube is square, so its edge is fitted to the smaller of the device's width and height
    // limits.
    plan.width = plan.height =
        dp::fitTextureSize(sizeFromRequest(edge, img.width), std::min(limits.maxWidth, limits.maxHeight),
                           limits.pow2Only);
    plan.levels = dp::fitLevelCount(mipLevels, usage, img.levels, fullMipLevelCount(plan.width, plan.height));
    plan.format = chooseFormat(device, usage, D3DRTYPE_CUBETEXTURE, format, img);
    if (plan.format == D3DFMT_UNKNOWN) {
        setError(error, std::string("no cube texture format for ") + formatName(img.fileFormat));
        return D3DERR_NOTAVAILABLE;
    }
    std::vector<std::vector<Image32>> chains(6);
    bool keyed = false;
    // The first face that fails ends the whole load, before any texture is created.
    for (uint32_t face = 0; face < 6; ++face)
        if (!buildChain(img, face, plan, chains[face], keyed, error))
            return D3DXERR_INVALIDDATA;
    if (!settleBlockFormat(device, D3DRTYPE_CUBETEXTURE, plan, img, keyed, "cube texture", error))
        return D3DERR_NOTAVAILABLE;
    const bool copyBlocks = isBlockCompressed(PixelFormat(plan.format));
    // Cube faces are locked with no flags, whatever the usage.
    return createAndFill<CubeKind>(
        device, plan, 0, scratch,
        [&](uint32_t face, UINT level, const D3DLOCKED_RECT& lr) {
            if (level < chains[face].size())
                writeLevel(plan, img, face, level, copyBlocks ? nullptr : &chains[face][level], lr);
        },
        ppTexture, error);
}

HRESULT createVolumeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width,
                                              UINT height, UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                              D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                              D3DXIMAGE_INFO* srcInfo, LPDIRECT3DVOLUMETEXTURE9* ppTexture,
                                              std::string* error, TextureLoadScratch* scratch) {
    const ScratchScope scope(scratch);
    DecodedImage img;
    if (HRESULT hr = decodeForLoad(device, ppTexture, data, size, colorKey, DdsKind::Volume, img, srcInfo, error);
        FAILED(hr))
        return hr;
    const TextureLimits limits = textureLimitsOf(device);
    Plan plan = requestPlan(usage, pool, colorKey);
    plan.width = dp::fitTextureSize(sizeFromRequest(width, img.width), limits.maxVolumeExtent, limits.pow2Only);
    plan.height = dp::fitTextureSize(sizeFromRequest(height, img.height), limits.maxVolumeExtent, limits.pow2Only);
    plan.depth = dp::fitTextureSize(sizeFromRequest(depth, img.depth), limits.maxVolumeExtent, limits.pow2Only);
    plan.levels =
        dp::fitLevelCount(mipLevels, usage, img.levels, fullMipLevelCount(plan.width, plan.height, plan.depth));
    // Volumes are always written from decoded texels.
    D3DFORMAT wanted = (format == D3DFMT_FROM_FILE || format == D3DFMT_UNKNOWN) ? D3DFORMAT(img.fileFormat) : format;
    // Block formats and formats the encoder cannot write become A8R8G8B8 or X8R8G8B8, following
    // the wanted format's alpha.
    if (isBlockCompressed(PixelFormat(wanted)) || !canEncode(PixelFormat(wanted)))
        wanted = hasAlpha(PixelFormat(wanted)) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    plan.format = closestSupportedFormat(device, usage, D3DRTYPE_VOLUMETEXTURE, wanted);
    // Unlike chooseFormat, the device's answer is checked once more, since every volume level has
    // to be encoded.
    if (plan.format == D3DFMT_UNKNOWN || !canEncode(PixelFormat(plan.format))) {
        setError(error, "no volume texture format for the image");
        return D3DERR_NOTAVAILABLE;
    }
    std::vector<Image32> chain;
    bool keyed = false;
    if (!buildChain(img, 0, plan, chain, keyed, error))
        return D3DXERR_INVALIDDATA;
    // No DISCARD here either: every level is locked with flags 0.
    return createAndFill<VolumeKind>(
        device, plan, 0, scratch,
        [&](uint32_t, UINT level, const D3DLOCKED_BOX& box) {
            if (level < chain.size())
                writeVolumeLevel(plan, chain[level], box);
        },
        ppTexture, error);
}

} // namespace dp

// Decodes the whole file without a device or colour key. A cube or volume keeps its kind here, so
// it reports its own resource type.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID data, UINT size, D3DXIMAGE_INFO* info) {
    DecodedImage img;
    std::string reason;
    if (!data || size == 0 || !dp::decodeImageFile(data, size, img, reason))
        return D3DXERR_INVALIDDATA;
    fillInfo(img, info);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size,
                                          LPDIRECT3DTEXTURE9* ppTexture) {
    // Default sizes and levels, the file's format, the managed pool, no colour key and no scratch.
    return dp::createTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               ppTexture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*, LPDIRECT3DTEXTURE9* ppTexture) {
    // The palette argument is dropped, and no scratch is passed, so a default-pool load makes and
    // releases its own twin.
    return dp::createTextureFromFileInMemoryEx(device, data, size, width, height, mipLevels, usage, format, pool,
                                               filter, mipFilter, colorKey, srcInfo, ppTexture, nullptr);
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size,
                                              LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
    // The edge and levels are D3DX_DEFAULT and the format is the file's; the file must be a cube
    // map.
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
    // Width, height, depth and levels are all D3DX_DEFAULT; the file must be a volume texture.
    return dp::createVolumeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0, nullptr, ppVolumeTexture, nullptr);
}

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                                  LPDIRECT3DVOLUMETEXTURE9* ppVolumeTexture) {
    // The palette argument is dropped, and the volume is always written from decoded texels.
    return dp::createVolumeTextureFromFileInMemoryEx(device, data, size, width, height, depth, mipLevels, usage,
                                                     format, pool, filter, mipFilter, colorKey, srcInfo,
                                                     ppVolumeTexture, nullptr);
}
