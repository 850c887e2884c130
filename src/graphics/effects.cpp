// Effects as scripts see them: loading through the resource database, the
// automatic transform parameters, begin, and the texture bookkeeping.
#include "graphics/effects.h"

#include "core/runtime.h"
#include "resources/rz_database.h"

#include <cstdio>

// The object is cleared first so a failure returns nothing. A size of 0 or less is passed as 0,
// and an unnamed resource is called "effect" in the messages. compileFailed tells
// createEffectFromFile that data existed but did not compile. On success a new EffectData holds
// the effect and is returned through object.
bool RZDataHandler_Effect::load(const void* data, int32_t size, void*& object, std::string& error) {
    object = nullptr;
    ID3DXEffect* effect = nullptr;
    std::string messages;
    const HRESULT hr = dp::createEffect(device, data, size > 0 ? size_t(size) : 0,
                                        resourceName.empty() ? "effect" : resourceName, &effect, &messages, shaders);
    if (FAILED(hr) || !effect) {
        compileFailed = true;
        error += "Effect compilation error\n--------------\n" + messages + "\n--------------";
        return false;
    }
    auto* d = new dp::EffectData;
    d->effect = effect;
    object = d;
    return true;
}

namespace dp {

namespace {
// The device an effect was made for (no reference kept).
IDirect3DDevice9* deviceOf(ID3DXEffect* effect) {
    // GetDevice adds a reference, which is dropped at once: the pointer is returned without one.
    // If GetDevice fails the result is null, and both update functions then do nothing.
    IDirect3DDevice9* device = nullptr;
    if (effect && SUCCEEDED(effect->GetDevice(&device)) && device)
        device->Release();
    return device;
}
} // namespace

void EffectData::updateViewParameters() { dp::updateViewParameters(deviceOf(effect), *this); }
void EffectData::updateWorldParameters(const D3DXMATRIX& world) {
    dp::updateWorldParameters(deviceOf(effect), *this, world);
}
HRESULT EffectData::begin(UINT* passes, DWORD flags) {
    // With no effect, passes is set to 0 and the call fails, so EffectPassScope ends up inactive.
    if (!effect) {
        if (passes)
            *passes = 0;
        return D3DERR_INVALIDCALL;
    }
    return effect->Begin(passes, flags);
}

EffectHandle createEffectFromFile(Runtime& rt, const std::string& name) {
    EffectHandle handle;
    if (!rt.database || !rt.device)
        return handle;
    RZDataHandler_Effect handler(rt.device);
    handler.resourceName = name;
    handler.shaders = &rt.get<EffectState>().shaders;
    std::string error;
    // Flags 0 request a shared load; on failure the handle stays empty.
    if (!rt.database->load(name, handler, handle, 0, error)) {
        // A broken or missing file asked for every frame is reported once.
        if (rt.get<EffectState>().reported.insert(name).second) {
            if (handler.compileFailed)
                std::fprintf(stderr, "demoplayer: effect \"%s\": does not compile\n%s\n", name.c_str(),
                             error.c_str());
            else
                std::fprintf(stderr, "demoplayer: effect \"%s\": missing from the data set, or empty\n",
                             name.c_str());
        }
    }
    return handle;
}

void updateViewParameters(IDirect3DDevice9* device, EffectData& d) {
    ID3DXEffect* e = d.effect;
    if (!e || !device)
        return;
    device->GetTransform(D3DTS_VIEW, &d.view);
    device->GetTransform(D3DTS_PROJECTION, &d.projection);
    // The handles are looked up again on every view update, and the world update only reads them.
    // Until this has run once, they are null and the world update sets nothing.
    d.hWorldViewProjection = e->GetParameterByName(nullptr, "WorldViewProjection");
    d.hWorld = e->GetParameterByName(nullptr, "world");
    d.hWorldInverseTranspose = e->GetParameterByName(nullptr, "worldInverseTranspose");
    d.hWorldView = e->GetParameterBySemantic(nullptr, "WORLDVIEW");
    // The upper-case semantic wins when the effect declares both spellings.
    if (!d.hWorldView)
        d.hWorldView = e->GetParameterBySemantic(nullptr, "WorldView");
    d.hWorldViewProjectionSemantic = e->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION");
    d.hWorldViewInverse = e->GetParameterBySemantic(nullptr, "WorldViewInverse");
    d.hWorldSemantic = e->GetParameterBySemantic(nullptr, "WORLD");

    // The view-level matrices are computed once here and set for every matching parameter.
    // ViewInverse is matched both by name and by semantic.
    D3DXMATRIX inverseView, viewProjection;
    D3DXMatrixInverse(&inverseView, nullptr, &d.view);
    D3DXMatrixMultiply(&viewProjection, &d.view, &d.projection);
    if (D3DXHANDLE h = e->GetParameterByName(nullptr, "ViewInverse"))
        e->SetMatrix(h, &inverseView);
    if (D3DXHANDLE h = e->GetParameterBySemantic(nullptr, "View"))
        e->SetMatrix(h, &d.view);
    if (D3DXHANDLE h = e->GetParameterBySemantic(nullptr, "ViewProjection"))
        e->SetMatrix(h, &viewProjection);
    if (D3DXHANDLE h = e->GetParameterBySemantic(nullptr, "ViewInverse"))
        e->SetMatrix(h, &inverseView);
    if (D3DXHANDLE h = e->GetParameterBySemantic(nullptr, "PROJECTION"))
        e->SetMatrix(h, &d.projection);
}

void updateWorldParameters(IDirect3DDevice9* device, EffectData& d, const D3DXMATRIX& world) {
    ID3DXEffect* e = d.effect;
    if (!e || !device)
        return;
    // The view is read again but the projection is not: a projection changed since the last view
    // update reaches the world matrices only after updateViewParameters runs again.
    device->GetTransform(D3DTS_VIEW, &d.view);
    D3DXMATRIX worldView, worldViewProjection, worldViewInverse, worldInverse, worldInverseTranspose;
    // Row-vector order: world, then view, then projection, so worldViewProjection = world * view *
    // projection.
    D3DXMatrixMultiply(&worldView, &world, &d.view);
    D3DXMatrixMultiply(&worldViewProjection, &worldView, &d.projection);
    D3DXMatrixInverse(&worldViewInverse, nullptr, &worldView);
    D3DXMatrixInverse(&worldInverse, nullptr, &world);
    // The transposed inverse of the world matrix, for transforming normals.
    D3DXMatrixTranspose(&worldInverseTranspose, &worldInverse);
    if (d.hWorldViewProjection)
        e->SetMatrix(d.hWorldViewProjection, &worldViewProjection);
    if (d.hWorldViewInverse)
        e->SetMatrix(d.hWorldViewInverse, &worldViewInverse);
    if (d.hWorld)
        e->SetMatrix(d.hWorld, &world);
    if (d.hWorldInverseTranspose)
        e->SetMatrix(d.hWorldInverseTranspose, &worldInverseTranspose);
    if (d.hWorldView)
        e->SetMatrix(d.hWorldView, &worldView);
    if (d.hWorldViewProjectionSemantic)
        e->SetMatrix(d.hWorldViewProjectionSemantic, &worldViewProjection);
    if (d.hWorldSemantic)
        e->SetMatrix(d.hWorldSemantic, &world);
}

int beginEffect(IDirect3DDevice9* device, EffectData* d, unsigned& passes, int flags) {
    // An empty handle: no passes, so a script's pass loop does not run.
    passes = 0;
    if (!d || !d->effect || !device)
        return 0;
    updateViewParameters(device, *d);
    D3DXMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    updateWorldParameters(device, *d, world);
    UINT count = 0;
    const HRESULT hr = d->effect->Begin(&count, DWORD(flags));
    // Failure reports 0 passes whatever Begin wrote to count; the HRESULT is returned cast to int.
    passes = FAILED(hr) ? 0 : count;
    return int(hr);
}

void setEffectTexture(EffectData* d, const std::string& name, IDirect3DBaseTexture9* texture) {
    if (!d || !d->effect || !texture)
        return;
    // Unknown parameter names are ignored and never remembered, so the cleanup only meets names
    // that existed.
    D3DXHANDLE h = d->effect->GetParameterByName(nullptr, name.c_str());
    if (!h)
        return;
    d->effect->SetTexture(h, texture);
    // A linear scan keeps the names unique: a texture bound every frame stays one entry.
    for (const std::string& n : d->boundTextures)
        if (n == name)
            return;
    d->boundTextures.push_back(name);
}

void cleanupEffectTextures(EffectData* d) {
    if (!d || !d->effect)
        return;
    for (const std::string& n : d->boundTextures)
        d->effect->SetTexture(d->effect->GetParameterByName(nullptr, n.c_str()), nullptr);
    d->boundTextures.clear();
}

} // namespace dp
