#pragma once
// The handle types behind the script types texture, volumeTexture,
// cubeTexture and arrayTexture. Other graphics code (effects, fonts,
// post-processing) takes these types as arguments.

#include "platform/d3d9/d3d9.h"
#include "resources/rz_smart_pointer.h"

#include <vector>

namespace dp {

using TextureHandle = RZSmartPointer<IDirect3DTexture9, DXReleaseDestruct<IDirect3DTexture9>>;
using VolumeTextureHandle = RZSmartPointer<IDirect3DVolumeTexture9, DXReleaseDestruct<IDirect3DVolumeTexture9>>;
using CubeTextureHandle = RZSmartPointer<IDirect3DCubeTexture9, DXReleaseDestruct<IDirect3DCubeTexture9>>;

// arrayTexture: a growable sequence of texture handles; copying it shares
// every element's texture.
struct ArrayTexture {
    std::vector<TextureHandle> items;
};

} // namespace dp
