#pragma once
// The script type `effect`: a compiled effect file with the automatic
// transform parameters that every draw feeds it, and the names of the
// texture parameters scripts bound so that they can be unbound after drawing.
// Other drawing code (vertex buffers, billboards, meshes) runs passes through
// updateViewParameters / updateWorldParameters and the effect's own
// Begin/BeginPass/EndPass/End.

#include "graphics/effect_pass.h"
#include "graphics/texture_handles.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/fx_shader_cache.h"
#include "resources/rz_data_handler.h"
#include "resources/rz_smart_pointer.h"

#include <set>
#include <string>
#include <vector>

namespace dp {

class Runtime;

// Also the target of EffectPassScope: the sprite, billboard and font code
// draw through pass 0 of an effect without knowing this type.
struct EffectData final : EffectPassTarget {
    ID3DXEffect* effect = nullptr;          // owned, released on destruction
    std::vector<std::string> boundTextures; // texture parameters bound by scripts, first-bound order
    D3DXHANDLE hWorldViewProjection = nullptr;
    D3DXHANDLE hWorld = nullptr;
    D3DXHANDLE hWorldInverseTranspose = nullptr;
    D3DXHANDLE hWorldView = nullptr;
    D3DXHANDLE hWorldViewProjectionSemantic = nullptr;
    D3DXHANDLE hWorldViewInverse = nullptr;
    D3DXHANDLE hWorldSemantic = nullptr;
    D3DXMATRIX view{};
    D3DXMATRIX projection{};

    // Room for the names of a typical effect, so binding textures every
    // frame never reallocates the list.
    EffectData() { boundTextures.reserve(16); }
    ~EffectData() {
        if (effect)
            effect->Release();
    }
    EffectData(const EffectData&) = delete;
    EffectData& operator=(const EffectData&) = delete;

    // EffectPassTarget, on the effect's own device.
    void updateViewParameters() override;
    void updateWorldParameters(const D3DXMATRIX& world) override;
    HRESULT begin(UINT* passes, DWORD flags) override;
    HRESULT beginPass(UINT pass) override { return effect ? effect->BeginPass(pass) : D3DERR_INVALIDCALL; }
    HRESULT endPass() override { return effect ? effect->EndPass() : D3DERR_INVALIDCALL; }
    HRESULT end() override { return effect ? effect->End() : D3DERR_INVALIDCALL; }
};

using EffectHandle = RZSmartPointer<EffectData, DeleteDestruct<EffectData>>;

} // namespace dp

// Compiles effect files from the resource database into EffectData.
class RZDataHandler_Effect : public RZDataHandler {
public:
    explicit RZDataHandler_Effect(IDirect3DDevice9* device) : device(device) {}

    IDirect3DDevice9* device;
    std::string text; // kept for the interface; load does not use it
    // Not part of the interface: the resource's name for the compiler's
    // messages, whether load ran and failed (as against a missing file), and
    // the runtime's shader cache (may be null).
    std::string resourceName;
    bool compileFailed = false;
    dp::fx::ShaderCache* shaders = nullptr;

    // On failure appends "Effect compilation error\n--------------\n", the
    // compiler's messages and "\n--------------" to `error`.
    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};

namespace dp {

// Per-runtime effect state: files already reported, so a broken file asked
// for every frame is reported once, and the compiled shaders of this
// runtime (on disk too when the player gives the cache a directory).
struct EffectState {
    std::set<std::string> reported;
    fx::ShaderCache shaders;
};

EffectHandle createEffectFromFile(Runtime& rt, const std::string& name);

// The view-level update: reads the device's view and projection and sets the
// view-dependent parameters; looks the automatic handles up again.
void updateViewParameters(IDirect3DDevice9* device, EffectData& data);
// The world-level update for world matrix W (reads the view again).
void updateWorldParameters(IDirect3DDevice9* device, EffectData& data, const D3DXMATRIX& world);

// begin(passes, flags): both updates (world from the device), then Begin.
// passes is 0 unless Begin succeeds.
int beginEffect(IDirect3DDevice9* device, EffectData* data, unsigned& passes, int flags);

// Binds a texture parameter and remembers its name; an empty texture changes nothing.
void setEffectTexture(EffectData* data, const std::string& name, IDirect3DBaseTexture9* texture);
// Unbinds every remembered texture parameter and forgets the names.
void cleanupEffectTextures(EffectData* data);

// Bakes a texture from a texture-shader function of a loose file.
TextureHandle generateProceduralTextureFromFile(Runtime& rt, const std::string& file, const std::string& function,
                                                int width, int height);

} // namespace dp
