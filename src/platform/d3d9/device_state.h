#pragma once
// The Direct3D 9 rulebook both backends share: the device state a program
// sets and reads back, the limits, and the rules of every Set* and Get* of
// that state. A backend's Set* calls the rule, which validates and stores
// once; the backend then reacts to what changed (the GL device marks its
// program key and uniform groups dirty, the trace device has already logged
// the call). Get* answers from here, so both backends answer alike.
//
// Bound objects are held with one reference each while they are bound
// (releaseBindings gives them back). Render targets and the depth-stencil
// surface are not here: each backend keeps its own, with the limit below.

#include <array>
#include <map>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace dp {

// --- limits ----------------------------------------------------------------------------------
constexpr DWORD kTextureStages = 8;
constexpr DWORD kPixelSamplers = 16;
// Sampler slots: pixel samplers 0..15, then D3DDMAPSAMPLER and
// D3DVERTEXTEXTURESAMPLER0..3 (stored and read back; neither backend
// samples them).
constexpr DWORD kSamplerSlots = 21;
constexpr DWORD kStreams = 4;
constexpr DWORD kRenderTargets = 4;
constexpr DWORD kClipPlanes = 6;
constexpr DWORD kWorldMatrices = 256;
constexpr DWORD kTextureTransforms = 8;
constexpr DWORD kMaxActiveLights = 8;
// The largest point the GL device draws (D3DCAPS9::MaxPointSize).
constexpr float kMaxPointSize = 64.0f;
constexpr UINT kVertexShaderFloatRegisters = 256;
constexpr UINT kPixelShaderFloatRegisters = 224;
constexpr UINT kIntRegisters = 16;
constexpr UINT kBoolRegisters = 16;

// Sampler number (0..15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0..3) to a
// slot below kSamplerSlots, or -1 for a number Direct3D rejects.
inline int samplerSlot(DWORD sampler) {
    if (sampler < kPixelSamplers) return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(kPixelSamplers + sampler - D3DDMAPSAMPLER);
    return -1;
}

// --- matrices ----------------------------------------------------------------------------------
D3DMATRIX matrixIdentity();
// Row-major 4x4 product r = a * b (row vectors: a is applied first), the
// one matrix product of the Direct3D layer. r may not alias a or b. Inline:
// the GL device multiplies world by view for every draw whose world changed.
inline void matrixProduct(const float* a, const float* b, float* r) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
}
inline D3DMATRIX matrixProduct(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    matrixProduct(&a.m[0][0], &b.m[0][0], &r.m[0][0]);
    return r;
}

// Direct3D's light when LightEnable names a light that was never set: a
// white directional light shining along +z.
D3DLIGHT9 defaultLight();
// SetLight's checks: a known type, a range not below zero, a direction for
// the lights that have one, and spot angles with 0 <= Theta <= Phi.
bool validLight(const D3DLIGHT9& light);

// What a Set* did: refused (result is the error), or stored, and then
// whether the state differs from before.
struct StateChange {
    HRESULT result = D3D_OK;
    bool changed = false;
};

struct VertexStream {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

struct LightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
    uint64_t enableOrder = 0;  // when it was last enabled; the earliest eight enabled are the active ones
};

struct DeviceState {
    std::array<DWORD, D3DRS_COUNT_LIMIT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT_LIMIT>, kTextureStages> stageStates{};
    std::array<std::array<DWORD, D3DSAMP_COUNT_LIMIT>, kSamplerSlots> samplerStates{};
    std::array<IDirect3DBaseTexture9*, kSamplerSlots> textures{};

    D3DMATRIX view = matrixIdentity();
    D3DMATRIX projection = matrixIdentity();
    std::array<D3DMATRIX, kTextureTransforms> textureTransforms{};
    std::array<D3DMATRIX, kWorldMatrices> world{};
    // Lights by index: those set with SetLight or enabled with LightEnable.
    std::map<DWORD, LightSlot> lights;
    uint64_t lightEnableCounter = 0;
    D3DMATERIAL9 material{};

    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    std::array<VertexStream, kStreams> streams{};
    IDirect3DIndexBuffer9* indices = nullptr;

    D3DVIEWPORT9 viewport{};
    RECT scissorRect{};
    std::array<std::array<float, 4>, kClipPlanes> clipPlanes{};

    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::vector<float> vertexConstantsF = std::vector<float>(kVertexShaderFloatRegisters * 4);
    std::vector<float> pixelConstantsF = std::vector<float>(kPixelShaderFloatRegisters * 4);
    std::vector<INT> vertexConstantsI = std::vector<INT>(kIntRegisters * 4);
    std::vector<INT> pixelConstantsI = std::vector<INT>(kIntRegisters * 4);
    std::vector<BOOL> vertexConstantsB = std::vector<BOOL>(kBoolRegisters);
    std::vector<BOOL> pixelConstantsB = std::vector<BOOL>(kBoolRegisters);

    bool inScene = false;
    BOOL softwareVertexProcessing = FALSE;

    // --- reading, for tests and the backends ---
    DWORD renderState(D3DRENDERSTATETYPE s) const { return s < D3DRS_COUNT_LIMIT ? renderStates[s] : 0; }
    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t) const {
        return stage < kTextureStages && t < D3DTSS_COUNT_LIMIT ? stageStates[stage][t] : 0;
    }
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE t) const {
        const int slot = samplerSlot(sampler);
        return slot >= 0 && t < D3DSAMP_COUNT_LIMIT ? samplerStates[static_cast<DWORD>(slot)][t] : 0;
    }
    IDirect3DBaseTexture9* texture(DWORD sampler) const {
        const int slot = samplerSlot(sampler);
        return slot >= 0 ? textures[static_cast<DWORD>(slot)] : nullptr;
    }
    // The matrix of a transform state, identity for a number that names none.
    D3DMATRIX transform(DWORD t) const {
        const D3DMATRIX* m = const_cast<DeviceState*>(this)->transformSlot(t);
        return m ? *m : matrixIdentity();
    }
    // Where a transform state lives, or null for a number that names none.
    D3DMATRIX* transformSlot(DWORD t) {
        if (t == D3DTS_VIEW) return &view;
        if (t == D3DTS_PROJECTION) return &projection;
        if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &textureTransforms[t - D3DTS_TEXTURE0];
        if (t >= 256 && t < 256 + kWorldMatrices) return &world[t - 256];
        return nullptr;
    }
    const LightSlot* light(DWORD index) const {
        auto it = lights.find(index);
        return it == lights.end() ? nullptr : &it->second;
    }

    // --- life ---
    // Direct3D 9's values after device creation and after Reset: every
    // render, stage and sampler state, identity transforms, no lights, a
    // viewport and scissor rectangle over the whole back buffer, zero
    // constants. Bound objects are left as they are (see releaseBindings).
    void setDefaults(UINT backBufferWidth, UINT backBufferHeight, bool hasDepthBuffer);
    // Gives back every bound texture, stream, index buffer, declaration and
    // shader, leaving the slots null.
    void releaseBindings();

    // --- the rules ---
    StateChange setRenderState(D3DRENDERSTATETYPE s, DWORD value) {
        if (s >= D3DRS_COUNT_LIMIT) return {D3DERR_INVALIDCALL, false};
        if (renderStates[s] == value) return {};
        renderStates[s] = value;
        return {D3D_OK, true};
    }
    HRESULT getRenderState(D3DRENDERSTATETYPE s, DWORD* value) const {
        if (!value || s >= D3DRS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
        *value = renderStates[s];
        return D3D_OK;
    }
    StateChange setStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD value) {
        if (stage >= kTextureStages || t >= D3DTSS_COUNT_LIMIT) return {D3DERR_INVALIDCALL, false};
        if (stageStates[stage][t] == value) return {};
        stageStates[stage][t] = value;
        return {D3D_OK, true};
    }
    HRESULT getStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* value) const {
        if (!value || stage >= kTextureStages || t >= D3DTSS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
        *value = stageStates[stage][t];
        return D3D_OK;
    }
    StateChange setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE t, DWORD value) {
        const int slot = samplerSlot(sampler);
        if (slot < 0 || t >= D3DSAMP_COUNT_LIMIT) return {D3DERR_INVALIDCALL, false};
        DWORD& stored = samplerStates[static_cast<DWORD>(slot)][t];
        if (stored == value) return {};
        stored = value;
        return {D3D_OK, true};
    }
    HRESULT getSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE t, DWORD* value) const {
        const int slot = samplerSlot(sampler);
        if (!value || slot < 0 || t >= D3DSAMP_COUNT_LIMIT) return D3DERR_INVALIDCALL;
        *value = samplerStates[static_cast<DWORD>(slot)][t];
        return D3D_OK;
    }
    StateChange setTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
        const int slot = samplerSlot(sampler);
        if (slot < 0) return {D3DERR_INVALIDCALL, false};
        return {D3D_OK, rebind(textures[static_cast<DWORD>(slot)], texture)};
    }
    HRESULT getTexture(DWORD sampler, IDirect3DBaseTexture9** out) const {
        const int slot = samplerSlot(sampler);
        if (!out || slot < 0) return D3DERR_INVALIDCALL;
        return handOut(textures[static_cast<DWORD>(slot)], out);
    }

    StateChange setTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
        D3DMATRIX* slot = transformSlot(t);
        if (!m || !slot) return {D3DERR_INVALIDCALL, false};
        *slot = *m;
        return {D3D_OK, true};
    }
    HRESULT getTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) const {
        const D3DMATRIX* slot = const_cast<DeviceState*>(this)->transformSlot(t);
        if (!m || !slot) return D3DERR_INVALIDCALL;
        *m = *slot;
        return D3D_OK;
    }
    // The given matrix is applied first: current = M * current.
    StateChange multiplyTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
        D3DMATRIX* slot = transformSlot(t);
        if (!m || !slot) return {D3DERR_INVALIDCALL, false};
        *slot = matrixProduct(*m, *slot);
        return {D3D_OK, true};
    }

    // The viewport must be non-empty and lie inside render target 0, whose
    // size the backend passes.
    StateChange setViewport(const D3DVIEWPORT9* vp, UINT targetWidth, UINT targetHeight);
    HRESULT getViewport(D3DVIEWPORT9* vp) const { return copyOut(viewport, vp); }
    StateChange setScissorRect(const RECT* r) { return copyIn(scissorRect, r); }
    HRESULT getScissorRect(RECT* r) const { return copyOut(scissorRect, r); }
    StateChange setMaterial(const D3DMATERIAL9* m) { return copyIn(material, m); }
    HRESULT getMaterial(D3DMATERIAL9* m) const { return copyOut(material, m); }

    StateChange setLight(DWORD index, const D3DLIGHT9* l);
    HRESULT getLight(DWORD index, D3DLIGHT9* l) const;
    // Enabling a light never set gives it the default light first. Changed
    // when the light's enabled flag flipped.
    StateChange lightEnable(DWORD index, BOOL enable);
    // Direct3D reports an enabled light as 128 (nonzero), not TRUE.
    HRESULT getLightEnable(DWORD index, BOOL* enable) const;

    StateChange setClipPlane(DWORD index, const float* plane);
    HRESULT getClipPlane(DWORD index, float* plane) const;

    HRESULT beginScene() {
        if (inScene) return D3DERR_INVALIDCALL;
        inScene = true;
        return D3D_OK;
    }
    HRESULT endScene() {
        if (!inScene) return D3DERR_INVALIDCALL;
        inScene = false;
        return D3D_OK;
    }
    StateChange setSoftwareVertexProcessing(BOOL software) {
        const BOOL v = software ? TRUE : FALSE;
        const bool changed = v != softwareVertexProcessing;
        softwareVertexProcessing = v;
        return {D3D_OK, changed};
    }

    // A declaration replaces the FVF, an FVF the declaration.
    StateChange setVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
        const bool fvfChanged = fvf != 0;
        fvf = 0;
        return {D3D_OK, rebind(vertexDeclaration, decl) || fvfChanged};
    }
    HRESULT getVertexDeclaration(IDirect3DVertexDeclaration9** out) const {
        return out ? handOut(vertexDeclaration, out) : D3DERR_INVALIDCALL;
    }
    StateChange setFVF(DWORD value) {
        const bool changed = rebind<IDirect3DVertexDeclaration9>(vertexDeclaration, nullptr) || fvf != value;
        fvf = value;
        return {D3D_OK, changed};
    }
    HRESULT getFVF(DWORD* out) const { return copyOut(fvf, out); }
    StateChange setStreamSource(UINT n, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
        if (n >= kStreams) return {D3DERR_INVALIDCALL, false};
        VertexStream& s = streams[n];
        bool changed = rebind(s.buffer, buffer) || s.offset != offset || s.stride != stride;
        s.offset = offset;
        s.stride = stride;
        return {D3D_OK, changed};
    }
    HRESULT getStreamSource(UINT n, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) const {
        if (n >= kStreams || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
        *offset = streams[n].offset;
        *stride = streams[n].stride;
        return handOut(streams[n].buffer, buffer);
    }
    StateChange setIndices(IDirect3DIndexBuffer9* ib) { return {D3D_OK, rebind(indices, ib)}; }
    HRESULT getIndices(IDirect3DIndexBuffer9** out) const { return out ? handOut(indices, out) : D3DERR_INVALIDCALL; }
    StateChange setVertexShader(IDirect3DVertexShader9* s) { return {D3D_OK, rebind(vertexShader, s)}; }
    HRESULT getVertexShader(IDirect3DVertexShader9** out) const {
        return out ? handOut(vertexShader, out) : D3DERR_INVALIDCALL;
    }
    StateChange setPixelShader(IDirect3DPixelShader9* s) { return {D3D_OK, rebind(pixelShader, s)}; }
    HRESULT getPixelShader(IDirect3DPixelShader9** out) const {
        return out ? handOut(pixelShader, out) : D3DERR_INVALIDCALL;
    }

    // Constant registers: `count` registers of `width` values from `start`,
    // refused when the range passes the end of the register file.
    template <class T>
    static StateChange setConstants(std::vector<T>& file, UINT width, UINT start, const T* data, UINT count) {
        if (!data || !registersFit(file, start, count, width)) return {D3DERR_INVALIDCALL, false};
        std::copy(data, data + static_cast<size_t>(count) * width, file.begin() + static_cast<ptrdiff_t>(start) * width);
        return {D3D_OK, true};
    }
    template <class T>
    static HRESULT getConstants(const std::vector<T>& file, UINT width, UINT start, T* data, UINT count) {
        if (!data || !registersFit(file, start, count, width)) return D3DERR_INVALIDCALL;
        const auto first = file.begin() + static_cast<ptrdiff_t>(start) * width;
        std::copy(first, first + static_cast<ptrdiff_t>(count) * width, data);
        return D3D_OK;
    }

    // Replaces a bound object, moving the state's reference. True when the
    // object differs from the one bound before.
    template <class T> static bool rebind(T*& slot, T* object) {
        if (slot == object) return false;
        if (object) object->AddRef();
        if (slot) slot->Release();
        slot = object;
        return true;
    }

    template <class T> static bool registersFit(const std::vector<T>& file, UINT start, UINT count, UINT width) {
        return (static_cast<unsigned long long>(start) + count) * width <= file.size();
    }

private:
    template <class T> static HRESULT handOut(T* bound, T** out) {
        *out = bound;
        if (bound) bound->AddRef();
        return D3D_OK;
    }
    template <class T> static StateChange copyIn(T& stored, const T* value) {
        if (!value) return {D3DERR_INVALIDCALL, false};
        stored = *value;
        return {D3D_OK, true};
    }
    template <class T> static HRESULT copyOut(const T& stored, T* out) {
        if (!out) return D3DERR_INVALIDCALL;
        *out = stored;
        return D3D_OK;
    }
};

// The capabilities both backends report: what the OpenGL device draws (a
// shader model 3 device with eight lights, four blend matrices, four
// streams, one user clip plane and 8192-texel textures). maxAnisotropy is
// the GL context's; the trace device reports 16.
D3DCAPS9 deviceCaps(float maxAnisotropy = 16.0f);

}  // namespace dp
