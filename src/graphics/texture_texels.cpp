// fill, noise and blur: CPU work on the locked level 0 of a 32-bit texture.
#include "core/runtime.h"
#include "graphics/texture_blur.h"
#include "graphics/texture_fill.h"
#include "graphics/texture_noise.h"
#include "graphics/texture_ops.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "script/script_host.h"
#include "scriptapi/vector_n.h"

namespace dp {
namespace {

bool isFourByteFormat(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8B8G8R8 || f == D3DFMT_X8B8G8R8;
}

// Level 0 locked for the duration of a scope; `bits` stays null when the
// texture is empty, not a 32-bit format, or cannot be locked.
struct LockedLevel0 {
    IDirect3DTexture9* texture = nullptr;
    uint8_t* bits = nullptr;
    size_t pitch = 0;
    UINT width = 0, height = 0;

    LockedLevel0(IDirect3DTexture9* t, DWORD flags) {
        D3DSURFACE_DESC desc{};
        if (!t || FAILED(t->GetLevelDesc(0, &desc)) || !isFourByteFormat(desc.Format))
            return;
        D3DLOCKED_RECT lr{};
        HRESULT hr = t->LockRect(0, &lr, nullptr, flags);
        if (FAILED(hr) && flags != 0) // D3DLOCK_DISCARD is refused for textures that are not dynamic
            hr = t->LockRect(0, &lr, nullptr, 0);
        if (FAILED(hr) || !lr.pBits || lr.Pitch < 0)
            return;
        texture = t;
        bits = static_cast<uint8_t*>(lr.pBits);
        pitch = size_t(lr.Pitch);
        width = desc.Width;
        height = desc.Height;
    }
    LockedLevel0(const LockedLevel0&) = delete;
    LockedLevel0& operator=(const LockedLevel0&) = delete;
    ~LockedLevel0() { unlock(); }
    void unlock() {
        if (texture)
            texture->UnlockRect(0);
        texture = nullptr;
    }
};

// After level 0 changed: the device rebuilds automatic mipmaps; textures
// with a plain mip chain get their lower levels rebuilt here, since the
// device leaves those alone.
void regenerateMips(IDirect3DTexture9* texture) {
    texture->GenerateMipSubLevels();
    D3DSURFACE_DESC desc{};
    if (texture->GetLevelCount() > 1 && SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
        !(desc.Usage & D3DUSAGE_AUTOGENMIPMAP))
        D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT);
}

} // namespace

void fillTexture(Runtime& rt, const TextureHandle& texture, const std::string& scriplet, const std::string& function) {
    LockedLevel0 level(texture.object, 0);
    if (!level.bits)
        return;
    const size_t count = size_t(level.width) * level.height * 4;
    VectorN values(int32_t(count > size_t(INT32_MAX) ? 0 : count));
    if (rt.scriptHost)
        callScripletFunctionWithData(*rt.scriptHost, function, scriplet, &values, int(level.width),
                                     int(level.height));
    // The script may have resized the vector: what is missing reads as 0.
    const float* floats = values.items.data();
    std::vector<float> padded;
    if (values.items.size() < count) {
        padded = values.items;
        padded.resize(count, 0.0f);
        floats = padded.data();
    }
    packFillTexels(floats, level.bits, level.pitch, level.width, level.height);
    level.unlock();
    regenerateMips(texture.object);
}

void noiseTexture(const TextureHandle& texture, float period, float octaves) {
    LockedLevel0 level(texture.object, D3DLOCK_DISCARD);
    if (!level.bits)
        return;
    fillTileableNoise(level.bits, level.pitch, level.width, level.height, period, octaves);
    level.unlock();
    regenerateMips(texture.object);
}

void blurTexture(const TextureHandle& texture, float horizontal, float vertical, int32_t wrap) {
    if (!texture.object || (!(horizontal > 0.0f) && !(vertical > 0.0f)))
        return;
    LockedLevel0 level(texture.object, 0);
    if (!level.bits)
        return;
    blurTexels(level.bits, level.pitch, level.width, level.height, horizontal, vertical, wrap != 0);
    level.unlock();
    regenerateMips(texture.object);
}

} // namespace dp
