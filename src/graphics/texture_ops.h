#pragma once
// The texture operations of the scripting interface, on plain handles so
// that they can be called and tested without a script engine. Every
// operation does nothing on an empty handle (queries leave their outputs
// unchanged).

#include "graphics/texture_handles.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstdint>
#include <string>

namespace dp {

class Runtime;

// ---- Creation ----
TextureHandle createTextureFromFile(Runtime& rt, const std::string& name, bool dynamic);
CubeTextureHandle createCubeTextureFromFile(Runtime& rt, const std::string& name);
VolumeTextureHandle createVolumeTextureFromFile(Runtime& rt, const std::string& name);
// Full mip chain, managed pool, D3DX's default format.
TextureHandle createTexture(Runtime& rt, int32_t width, int32_t height);
// One level, render-target usage (plus automatic mipmaps when asked),
// default pool. A width above the screen width makes the target screen-sized.
TextureHandle createRenderTarget(Runtime& rt, int32_t width, int32_t height, bool mipmapped);
TextureHandle getCommonRenderTarget(Runtime& rt, int32_t key, int32_t mipmapped, int32_t width, int32_t height);
CubeTextureHandle createCubeTexture(Runtime& rt, int32_t edge);
CubeTextureHandle createCubeRenderTarget(Runtime& rt, int32_t edge);

// ---- Shared registries ----
void setSharedTexture(Runtime& rt, const std::string& id, const TextureHandle& texture);
TextureHandle getSharedTexture(Runtime& rt, const std::string& id);
void setSharedVolumeTexture(Runtime& rt, const std::string& id, const VolumeTextureHandle& texture);
VolumeTextureHandle getSharedVolumeTexture(Runtime& rt, const std::string& id);
void setSharedCubeTexture(Runtime& rt, const std::string& id, const CubeTextureHandle& texture);
CubeTextureHandle getSharedCubeTexture(Runtime& rt, const std::string& id);

// ---- Device settings ----
void getRenderTargetSize(Runtime& rt, int32_t& width, int32_t& height);
void setSamplerFilter(Runtime& rt, int32_t sampler, int32_t kind);
void setSamplerRepeatStyle(Runtime& rt, int32_t sampler, int32_t mode);
void setCurrentTexture(Runtime& rt, const TextureHandle& texture, int32_t stage);
void removeCurrentTexture(Runtime& rt, int32_t stage);

// ---- Texel operations (level 0 of 32-bit textures) ----
void fillTexture(Runtime& rt, const TextureHandle& texture, const std::string& scriplet, const std::string& function);
void noiseTexture(const TextureHandle& texture, float period, float octaves);
void blurTexture(const TextureHandle& texture, float horizontal, float vertical, int32_t wrap);

// ---- Drawing and copies ----
// The clear colour of renderToTexture: alpha 255 and the low 8 bits of each
// of red, green and blue times 255, truncated toward zero.
uint32_t renderToTextureClearColour(const D3DXCOLOR& colour);
void renderToTexture(Runtime& rt, const TextureHandle& texture, const std::string& scriplet,
                     const std::string& function, const D3DXCOLOR& colour);
void renderOverlay(Runtime& rt, const TextureHandle& texture, int32_t x, int32_t y);
void renderOverlayForVertexShader(Runtime& rt, const TextureHandle& texture);
void renderScaledOverlay(Runtime& rt, const TextureHandle& texture, float cx, float cy, float sx, float sy);
void copyFromBackBuffer(Runtime& rt, const TextureHandle& texture);
void copyTexture(Runtime& rt, const TextureHandle& source, const TextureHandle& destination);
void getTextureSize(const TextureHandle& texture, int32_t& width, int32_t& height);

} // namespace dp
