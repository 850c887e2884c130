/*
 * An animation controller built over a frame hierarchy and a list of animation sets whose
 * references it takes over. Track 0 plays one set, the last one at construction or any held set
 * chosen later; choosing it resolves each animation's name to a frame once. AdvanceTime moves the
 * clock, asks the set for scale, rotation and translation at the periodic position, and writes the
 * composed matrix into each resolved frame. The frames are not owned and must outlive the
 * controller.
 */
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3d9/ref_counted.h"

#include <atomic>
#include <cmath>

namespace dp {
namespace {

class AnimationController final : public dp::RefCounted<ID3DXAnimationController> {
public:
    AnimationController(D3DXFRAME* root, std::vector<ID3DXAnimationSet*> sets) : root_(root), sets_(std::move(sets)) {
        if (!sets_.empty())
            play(sets_.back());
    }
    UINT GetNumAnimationSets() override { return UINT(sets_.size()); }
    HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** out) override {
        if (!out || index >= sets_.size())
            return D3DERR_INVALIDCALL;
        // The caller gets its own reference; the controller keeps the one it holds.
        sets_[index]->AddRef();
        *out = sets_[index];
        return D3D_OK;
    }
    HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** out) override {
        if (!out || track != 0)
            return D3DERR_INVALIDCALL;
        *out = track0_;
        if (track0_)
            track0_->AddRef();
        return D3D_OK;
    }
    HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) override {
        if (track != 0)
            return D3DERR_INVALIDCALL;
        // Only a set the controller already holds is accepted, so track0_ always points at a
        // reference released in the destructor and needs no AddRef of its own.
        for (ID3DXAnimationSet* s : sets_)
            if (s == set) {
                play(set);
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    HRESULT AdvanceTime(double step, void*) override {
        // The sum is checked too, because a finite step can still overflow the clock to infinity.
        if (!std::isfinite(step) || !std::isfinite(time_ + step))
            return D3DERR_INVALIDCALL;
        time_ += step;
        // Without a set the clock still advances; no frame is touched.
        if (!track0_)
            return D3D_OK;
        const double position = track0_->GetPeriodicPosition(time_);
        for (size_t i = 0; i < targets_.size(); ++i) {
            // Animations whose names matched no frame are skipped.
            if (!targets_[i])
                continue;
            D3DXVECTOR3 s, t;
            D3DXQUATERNION r;
            // A failed sample leaves that frame's previous matrix in place.
            if (FAILED(track0_->GetSRT(position, UINT(i), &s, &r, &t)))
                continue;
            D3DXMATRIX scale, rotation, translation;
            D3DXMatrixScaling(&scale, s.x, s.y, s.z);
            D3DXMatrixRotationQuaternion(&rotation, &r);
            D3DXMatrixTranslation(&translation, t.x, t.y, t.z);
            // With row vectors this applies scale first, then rotation, then translation.
            targets_[i]->TransformationMatrix = scale * rotation * translation;
        }
        return D3D_OK;
    }
    HRESULT ResetTime() override {
        // Only the clock resets; frames keep their last pose until the next AdvanceTime.
        time_ = 0;
        return D3D_OK;
    }
    double GetTime() override { return time_; }

private:
    ~AnimationController() override {
        // track0_ is one of these, so it is not released separately.
        for (ID3DXAnimationSet* s : sets_)
            s->Release();
    }
    // Track 0 plays `set`: its animations resolved to frames once.
    void play(ID3DXAnimationSet* set) {
        track0_ = set;
        // targets_ is indexed like the set's animations, matching the index AdvanceTime passes to
        // GetSRT.
        targets_.assign(set->GetNumAnimations(), nullptr);
        for (UINT i = 0; i < set->GetNumAnimations(); ++i) {
            const char* name = nullptr;
            // A failed name lookup leaves the slot null, and D3DXFrameFind also returns null for a
            // null name.
            if (SUCCEEDED(set->GetAnimationNameByIndex(i, &name)))
                targets_[i] = D3DXFrameFind(root_, name);
        }
    }

    D3DXFRAME* root_;
    std::vector<ID3DXAnimationSet*> sets_;
    ID3DXAnimationSet* track0_ = nullptr;
    std::vector<D3DXFRAME*> targets_;
    double time_ = 0;
};

} // namespace

HRESULT createAnimationController(D3DXFRAME* root, std::vector<ID3DXAnimationSet*> sets,
                                  ID3DXAnimationController** out) {
    if (!out) {
        // Ownership of the sets was handed over, so they are released even when the call is
        // refused.
        for (ID3DXAnimationSet* s : sets)
            s->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = new AnimationController(root, std::move(sets));
    return D3D_OK;
}

} // namespace dp
