// Drawing a skinned mesh: advance the animation to the given time, combine
// the frame matrices under the device's world, then draw every container;
// skinned ones per bone combination with the device's vertex blending.
#include "core/runtime.h"
#include "graphics/skinned_mesh.h"
#include "scene/state_tracker.h"

#include <climits>
#include <cmath>

namespace dp {

namespace {

// The animation step for time t (seconds), with L the time of the previous
// draw and p the period of the set on track 0:
//   t <= 0      -t is a fraction of a cycle: to the start of the next cycle,
//               then on to (-t) * p; L becomes (-t) * p;
//   0 < t < L   time went back: to the next cycle's start, then on to t;
//   t >= L      on by t - L (in single precision).
// No step at all for a period that is not positive, or a time that is not
// finite: L mod 0 is NaN and would stop the clock for good.
void advanceAnimation(CSkinMesh9& mesh, float t) {
    ID3DXAnimationSet* set = nullptr;
    if (FAILED(mesh.animationController->GetTrackAnimationSet(0, &set)) || !set)
        return;
    const double p = set->GetPeriod();
    set->Release();
    if (!(p > 0.0) || !std::isfinite(p) || !std::isfinite(t))
        return;
    const float last = mesh.lastTime;
    if (t <= 0.0f) {
        const double target = double(-t) * p;
        mesh.animationController->AdvanceTime(p - std::fmod(double(last), p) + target, nullptr);
        mesh.lastTime = float(target);
    } else if (t < last) {
        mesh.animationController->AdvanceTime(p - std::fmod(double(last), p) + double(t), nullptr);
        mesh.lastTime = t;
    } else {
        const float step = t - last;
        mesh.animationController->AdvanceTime(double(step), nullptr);
        mesh.lastTime = t;
    }
}

void combineFrames(SkinFrame* root, const D3DXMATRIX& world) {
    struct Item {
        SkinFrame* frame;
        const D3DXMATRIX* parent;
    };
    std::vector<Item> stack;
    if (root)
        stack.push_back({root, &world});
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        D3DXMatrixMultiply(&item.frame->combinedTransform, &item.frame->TransformationMatrix, item.parent);
        if (item.frame->pFrameSibling)
            stack.push_back({static_cast<SkinFrame*>(item.frame->pFrameSibling), item.parent});
        if (item.frame->pFrameFirstChild)
            stack.push_back({static_cast<SkinFrame*>(item.frame->pFrameFirstChild), &item.frame->combinedTransform});
    }
}

class ContainerDrawer {
public:
    ContainerDrawer(CSkinMesh9& mesh, IDirect3DDevice9* device) : mesh_(mesh), device_(device) {}

    void draw(SkinMeshContainer& c, const SkinFrame& frame) {
        if (!c.MeshData.pMesh)
            return;
        if (!c.pSkinInfo) {
            device_->SetTransform(D3DTS_WORLD, &frame.combinedTransform);
            for (DWORD i = 0; i < c.NumMaterials; ++i) {
                setMaterial(c, i);
                c.MeshData.pMesh->DrawSubset(i);
            }
            return;
        }
        if (!c.linked() || !c.combinations())
            return;
        lastAttribute_ = UINT_MAX;
        const DWORD limit = mesh_.caps.MaxVertexBlendMatrices;
        for (DWORD i = 0; i < c.boneCombinationCount; ++i)
            if (lastSlot(c, i) + 1 <= limit)
                drawCombination(c, i);
        if (c.hardwareCombinationCount < c.boneCombinationCount) {
            device_->SetSoftwareVertexProcessing(TRUE);
            for (DWORD i = c.hardwareCombinationCount; i < c.boneCombinationCount; ++i)
                if (lastSlot(c, i) + 1 > limit)
                    drawCombination(c, i);
            device_->SetSoftwareVertexProcessing(FALSE);
        }
        device_->SetRenderState(D3DRS_VERTEXBLEND, 0);
    }

private:
    // The highest slot holding a bone (0 when none does).
    static DWORD lastSlot(const SkinMeshContainer& c, DWORD combination) {
        const D3DXBONECOMBINATION& r = c.combinations()[combination];
        DWORD k = 0;
        for (DWORD s = 0; s < c.maxFaceInfluences; ++s)
            if (r.BoneId[s] != UINT_MAX)
                k = s;
        return k;
    }

    void drawCombination(SkinMeshContainer& c, DWORD i) {
        const D3DXBONECOMBINATION& r = c.combinations()[i];
        const DWORD k = lastSlot(c, i);
        // A bone id beyond the skin's bones would read past its matrices.
        for (DWORD s = 0; s <= k && s < c.maxFaceInfluences; ++s)
            if (r.BoneId[s] != UINT_MAX && r.BoneId[s] >= c.boneOffsets.size())
                return;
        for (DWORD s = 0; s <= k && s < c.maxFaceInfluences; ++s) {
            const DWORD id = r.BoneId[s];
            if (id == UINT_MAX)
                continue;
            D3DXMATRIX m;
            D3DXMatrixMultiply(&m, &c.boneOffsets[id], c.boneMatrixPointers[id]);
            device_->SetTransform(D3DTS_WORLDMATRIX(s), &m);
        }
        device_->SetRenderState(D3DRS_VERTEXBLEND, k);
        if (r.AttribId != lastAttribute_) {
            lastAttribute_ = r.AttribId;
            if (r.AttribId < c.NumMaterials)
                setMaterial(c, r.AttribId);
        }
        c.MeshData.pMesh->DrawSubset(i);
    }

    void setMaterial(const SkinMeshContainer& c, DWORD i) {
        if (!mesh_.overloadMaterial)
            device_->SetMaterial(&c.pMaterials[i].MatD3D);
        if (!mesh_.overloadTexture)
            device_->SetTexture(0, i < c.textures.size() ? c.textures[i] : nullptr);
    }

    CSkinMesh9& mesh_;
    IDirect3DDevice9* device_;
    DWORD lastAttribute_ = UINT_MAX;
};

} // namespace

void CSkinMesh9::draw(Runtime& rt, float t) {
    if (!device)
        return;
    dp::setTrackedRenderState(rt, D3DRS_NORMALIZENORMALS, TRUE);
    D3DXMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    if (animationController)
        advanceAnimation(*this, t);
    combineFrames(frameRoot, world);
    ContainerDrawer drawer(*this, device);
    dp::forEachFrameSiblingsFirst(frameRoot, [&](D3DXFRAME* frame) {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            drawer.draw(*static_cast<SkinMeshContainer*>(c), *static_cast<SkinFrame*>(frame));
    });
}

} // namespace dp
