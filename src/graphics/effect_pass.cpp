#include "graphics/effect_pass.h"

namespace dp {

EffectPassScope::EffectPassScope(IDirect3DDevice9* device, EffectPassTarget* effect) {
    if (!effect)
        return;
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    if (device)
        device->GetTransform(D3DTS_WORLD, &world);
    effect->updateViewParameters();
    effect->updateWorldParameters(world);
    UINT passes = 0;
    if (FAILED(effect->begin(&passes, 0)))
        return;
    // A technique without passes (or a failing pass) must still be ended.
    if (passes == 0 || FAILED(effect->beginPass(0))) {
        effect->end();
        return;
    }
    effect_ = effect;
}

EffectPassScope::~EffectPassScope() {
    if (!effect_)
        return;
    effect_->endPass();
    effect_->end();
}

} // namespace dp
