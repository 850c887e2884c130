#pragma once
// Drawing through pass 0 of an effect, for the sprite, billboard and font
// code. Those callers do not know the effect type: they see this small
// interface, which the effect record implements by forwarding to its update
// routines and to ID3DXEffect.
//
//   {
//       EffectPassScope pass(device, effect);   // effect may be null
//       device->DrawPrimitiveUP(...);           // with or without the effect
//   }                                           // EndPass, End

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

namespace dp {

class EffectPassTarget {
public:
    // The view-level automatic parameters (view, projection and their
    // products) from the device's current transforms.
    virtual void updateViewParameters() = 0;
    // The world-level automatic parameters for this world matrix.
    virtual void updateWorldParameters(const D3DXMATRIX& world) = 0;
    virtual HRESULT begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT beginPass(UINT pass) = 0;
    virtual HRESULT endPass() = 0;
    virtual HRESULT end() = 0;

protected:
    ~EffectPassTarget() = default;
};

// On entry: the view- and world-level updates (the world is the device's
// current world transform), Begin(&passes, 0), BeginPass(0). On leaving:
// EndPass(), End(); bound textures are left to the effect's owner. With no
// effect, or when Begin or BeginPass fails, the scope is inactive and the
// caller draws as if there were no effect.
class EffectPassScope {
public:
    EffectPassScope(IDirect3DDevice9* device, EffectPassTarget* effect);
    ~EffectPassScope();
    EffectPassScope(const EffectPassScope&) = delete;
    EffectPassScope& operator=(const EffectPassScope&) = delete;

    bool active() const { return effect_ != nullptr; }

private:
    EffectPassTarget* effect_ = nullptr; // null unless both begins succeeded
};

} // namespace dp
