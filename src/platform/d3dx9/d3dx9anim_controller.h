#pragma once
// The animation controller: one track (track 0: enabled, speed 1, weight 1)
// playing one animation set onto the frames of a hierarchy. AdvanceTime
// moves the clock and writes scale * rotation * translation of every
// animated frame into its TransformationMatrix; frames no animation names
// keep theirs.

#include "platform/d3dx9/d3dx9anim.h"
#include "platform/d3dx9/d3dx9anim_set.h"

#include <vector>

struct ID3DXAnimationController : IUnknown {
    virtual UINT GetNumAnimationSets() = 0;
    virtual HRESULT GetAnimationSet(UINT Index, ID3DXAnimationSet** ppAnimationSet) = 0;
    // Track 0 only; the set gets a new reference.
    virtual HRESULT GetTrackAnimationSet(UINT Track, ID3DXAnimationSet** ppAnimSet) = 0;
    virtual HRESULT SetTrackAnimationSet(UINT Track, ID3DXAnimationSet* pAnimSet) = 0;
    // A non-finite step is refused (the clock would never recover).
    virtual HRESULT AdvanceTime(double TimeDelta, void* pCallbackHandler) = 0;
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;
};

namespace dp {

// A controller over the hierarchy at `root` with `sets` (references taken
// over). Track 0 plays the last set, the one D3DX puts there as far as we
// know (it numbers a file's sets in reverse).
HRESULT createAnimationController(D3DXFRAME* root, std::vector<ID3DXAnimationSet*> sets,
                                  ID3DXAnimationController** out);

} // namespace dp
