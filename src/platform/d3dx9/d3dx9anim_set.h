#pragma once
// Keyframed animation sets read from .x files. Each animation drives one
// frame with scale, rotation and translation keys; a pose at a time lerps
// scale and translation, slerps rotation, holds the first key before it and
// the last after it, and takes a component without keys from the frame's
// own matrix. Rotation keys are stored conjugated in files: the pose uses
// (-x, -y, -z, w). Matrix keys (types 3 and 4) are split into the three.

#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/xfile/xfile_model.h"

#include <string>
#include <vector>

struct ID3DXAnimationSet : IUnknown {
    virtual const char* GetName() = 0;
    // Seconds: the last key's time over the ticks per second.
    virtual double GetPeriod() = 0;
    // The position within the period (sets loop).
    virtual double GetPeriodicPosition(double Position) = 0;
    virtual UINT GetNumAnimations() = 0;
    virtual HRESULT GetAnimationNameByIndex(UINT Index, const char** ppName) = 0;
    virtual HRESULT GetAnimationIndexByName(const char* pName, UINT* pIndex) = 0;
    virtual HRESULT GetSRT(double PeriodicPosition, UINT Animation, D3DXVECTOR3* pScale,
                           D3DXQUATERNION* pRotation, D3DXVECTOR3* pTranslation) = 0;
};

namespace dp {

// AnimTicksPerSecond of the document, 4800 when it has none.
double ticksPerSecond(const xfile::Document& doc);

// Every AnimationSet of the document in file order (new references for the
// caller). False, with a reason and nothing returned, when a key list does
// not fit its type.
bool readAnimationSets(const xfile::Document& doc, std::vector<ID3DXAnimationSet*>& out, std::string& error);

} // namespace dp
