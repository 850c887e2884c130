// Making textures: from image files through the database, empty, as render
// targets, from the common render target pool, and the shared registries.
#include "core/runtime.h"
#include "graphics/resource_handles.h"
#include "graphics/texture_handlers.h"
#include "graphics/texture_ops.h"
#include "graphics/texture_state.h"
#include "platform/d3d9/d3d9caps.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "resources/rz_database.h"

#include <cstdio>

namespace dp {
namespace {

// Warns about a texture that was found but could not be made: the quoted
// line on standard output, the reason on standard error.
void warnLoadFailure(const std::string& name, const std::string& reason) {
    // Standard output is flushed straight after the quoted line, so it is not held in the buffer
    // behind the standard error detail that follows.
    std::printf("Error loading texture (%s)\n", name.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "demoplayer: texture \"%s\": %s\n", name.c_str(),
                 reason.empty() ? "the image could not be used" : reason.c_str());
}

// Shared by the three file loaders. Without a database or a device it returns an empty handle and
// prints nothing. When load returns false, the message is chosen only by whether `missing` came
// back empty.
template <class Handle, class Handler> Handle loadThroughDatabase(Runtime& rt, const std::string& name, Handler& handler) {
    Handle handle;
    if (!rt.database || !rt.device)
        return handle;
    // Read before loading: a name already cached that still yields no object was warned about on
    // its first load, so the failure warning below fires only on that first attempt.
    const bool cached = rt.database->isLoaded(name);
    std::string missing;
    if (!rt.database->load(name, handler, handle, 0, missing)) {
        // The handle stays empty, as for a picture that cannot be used; a
        // maker still wants to hear about the typo in the name.
        std::fprintf(stderr, "demoplayer: texture \"%s\": %s\n", name.c_str(),
                     missing.empty() ? "already loaded as another kind of texture" : "missing from the data set, or empty");
    } else if (!cached && !handle.object) {
        // The handler's lastError is the reason shown; an empty one falls back to the generic text
        // in warnLoadFailure.
        warnLoadFailure(name, handler.lastError);
    }
    return handle;
}

// Sizes a script may ask for: positive and within the device's limits.
bool checkSize(Runtime& rt, const char* what, int32_t width, int32_t height) {
    // The limits stay at 4096 x 4096 when there is no device, when the caps query fails, or when
    // the device reports a limit of zero.
    D3DCAPS9 caps{};
    UINT maxW = 4096, maxH = 4096;
    if (rt.device && SUCCEEDED(rt.device->GetDeviceCaps(&caps))) {
        if (caps.MaxTextureWidth)
            maxW = caps.MaxTextureWidth;
        if (caps.MaxTextureHeight)
            maxH = caps.MaxTextureHeight;
    }
    // Both sides must be at least 1 and within the limits. With 4096 x 4096, (4096, 4096) passes,
    // while (8192, 64) and (512, 0) are refused with the message below.
    if (width > 0 && height > 0 && UINT(width) <= maxW && UINT(height) <= maxH)
        return true;
    std::fprintf(stderr, "demoplayer: %s(%d, %d): size outside 1..%u x 1..%u, no texture made\n", what, width, height,
                 maxW, maxH);
    return false;
}

} // namespace

// Each of the three file loaders points its handler at the one loadScratch kept in TextureState,
// so successive loads share that scratch. `dynamic` goes only to this handler's constructor.
TextureHandle createTextureFromFile(Runtime& rt, const std::string& name, bool dynamic) {
    RZDataHandler_Texture handler(rt.device, dynamic);
    handler.scratch = &rt.get<TextureState>().loadScratch;
    return loadThroughDatabase<TextureHandle>(rt, name, handler);
}

CubeTextureHandle createCubeTextureFromFile(Runtime& rt, const std::string& name) {
    RZDataHandler_CubeTexture handler(rt.device);
    handler.scratch = &rt.get<TextureState>().loadScratch;
    return loadThroughDatabase<CubeTextureHandle>(rt, name, handler);
}

VolumeTextureHandle createVolumeTextureFromFile(Runtime& rt, const std::string& name) {
    RZDataHandler_VolumeTexture handler(rt.device);
    handler.scratch = &rt.get<TextureState>().loadScratch;
    return loadThroughDatabase<VolumeTextureHandle>(rt, name, handler);
}

// Levels 0 asks D3DX for a full mip chain. The managed pool keeps a system-memory copy that
// Direct3D restores itself.
TextureHandle createTexture(Runtime& rt, int32_t width, int32_t height) {
    TextureHandle handle;
    if (!rt.device || !checkSize(rt, "createTexture", width, height))
        return handle;
    IDirect3DTexture9* texture = nullptr;
    D3DXCreateTexture(rt.device, UINT(width), UINT(height), 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &texture);
    bindCreated(rt, handle, texture);
    return handle;
}

TextureHandle createRenderTarget(Runtime& rt, int32_t width, int32_t height, bool mipmapped) {
    TextureHandle handle;
    if (!rt.device)
        return handle;
    // Only the width is compared with the screen.
    if (width > rt.screenWidth) {
        // The height is replaced along with the width: (4000, 100) on a 1920 x 1080 screen becomes
        // 1920 x 1080. A height larger than the screen with a width in range is kept.
        width = rt.screenWidth;
        height = rt.screenHeight;
    }
    if (!checkSize(rt, mipmapped ? "createMipmappedRenderTarget" : "createRenderTarget", width, height))
        return handle;
    // A single level in the default pool, as render targets need. With mipmapping, the lower
    // levels are generated automatically from level 0.
    const DWORD usage = D3DUSAGE_RENDERTARGET | (mipmapped ? D3DUSAGE_AUTOGENMIPMAP : 0);
    IDirect3DTexture9* texture = nullptr;
    D3DXCreateTexture(rt.device, UINT(width), UINT(height), 1, usage, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, &texture);
    bindCreated(rt, handle, texture);
    return handle;
}

// A linear search over every pool record. A hit needs key, width, height and mipmapped all equal.
// mipmapped is compared as the int given, so 1 and 2 make separate records although both create a
// mipmapped target.
TextureHandle getCommonRenderTarget(Runtime& rt, int32_t key, int32_t mipmapped, int32_t width, int32_t height) {
    TextureState& state = rt.get<TextureState>();
    for (const RenderTargetRecord& r : state.renderTargetPool)
        if (r.key == key && r.width == width && r.height == height && r.mipmapped == mipmapped)
            return r.target;
    RenderTargetRecord record;
    record.width = width;
    record.height = height;
    record.key = key;
    record.mipmapped = mipmapped;
    record.target = createRenderTarget(rt, width, height, mipmapped != 0);
    // A failed request is remembered too, so it warns once and not every frame.
    state.renderTargetPool.push_back(record);
    return record.target;
}

CubeTextureHandle createCubeTexture(Runtime& rt, int32_t edge) {
    CubeTextureHandle handle;
    if (!rt.device || !checkSize(rt, "createCubeTexture", edge, edge))
        return handle;
    IDirect3DCubeTexture9* texture = nullptr;
    D3DXCreateCubeTexture(rt.device, UINT(edge), 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &texture);
    bindCreated(rt, handle, texture);
    return handle;
}

CubeTextureHandle createCubeRenderTarget(Runtime& rt, int32_t edge) {
    CubeTextureHandle handle;
    if (!rt.device)
        return handle;
    // The edge is clamped to the screen width only; the screen height is never consulted.
    if (edge > rt.screenWidth)
        edge = rt.screenWidth;
    if (!checkSize(rt, "createCubeRenderTarget", edge, edge))
        return handle;
    IDirect3DCubeTexture9* texture = nullptr;
    D3DXCreateCubeTexture(rt.device, UINT(edge), 1, D3DUSAGE_RENDERTARGET, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, &texture);
    bindCreated(rt, handle, texture);
    return handle;
}

namespace {

// An unknown id gives an empty handle and prints the warning on every call. The message names
// registerSharedTexture for all three registries.
template <class Handle> Handle getShared(const std::map<std::string, Handle>& registry, const std::string& id) {
    const auto it = registry.find(id);
    if (it != registry.end())
        return it->second;
    std::printf("WARNING registerSharedTexture - unknown id: %s\n", id.c_str());
    std::fflush(stdout);
    return Handle();
}

} // namespace

// Assignment replaces any earlier handle under the id. Storing an empty handle still makes the id
// known, so later gets return it without a warning.
void setSharedTexture(Runtime& rt, const std::string& id, const TextureHandle& texture) {
    rt.get<TextureState>().sharedTextures[id] = texture;
}
TextureHandle getSharedTexture(Runtime& rt, const std::string& id) {
    return getShared(rt.get<TextureState>().sharedTextures, id);
}
void setSharedVolumeTexture(Runtime& rt, const std::string& id, const VolumeTextureHandle& texture) {
    rt.get<TextureState>().sharedVolumeTextures[id] = texture;
}
VolumeTextureHandle getSharedVolumeTexture(Runtime& rt, const std::string& id) {
    return getShared(rt.get<TextureState>().sharedVolumeTextures, id);
}
void setSharedCubeTexture(Runtime& rt, const std::string& id, const CubeTextureHandle& texture) {
    rt.get<TextureState>().sharedCubeTextures[id] = texture;
}
CubeTextureHandle getSharedCubeTexture(Runtime& rt, const std::string& id) {
    return getShared(rt.get<TextureState>().sharedCubeTextures, id);
}

} // namespace dp
