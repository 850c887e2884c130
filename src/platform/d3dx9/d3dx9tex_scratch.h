#pragma once
// Memory the texture loaders keep from one load to the next.
//
// Decoding a large picture, keying it and building its mip levels touches
// many megabytes of temporary buffers. Handed back to the C heap after every
// load they are often returned to the kernel, and every page of the next
// load's buffers then faults in afresh, which on some machines costs more
// than the decoding itself. A TextureLoadScratch keeps those buffers (up to a
// cap) and hands them out again; it also keeps the system-memory copy through
// which a default-pool texture is filled, for the next texture of the same
// shape. One scratch serves one thread at a time.

#include "platform/d3d9/d3d9.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp {

class TextureLoadScratch {
public:
    // Buffers smaller than this come from the C heap, which reuses them well.
    static constexpr size_t kMinKeptBytes = size_t(128) << 10;
    // Free buffers kept beyond this are handed back to the C heap.
    static constexpr size_t kMaxKeptBytes = size_t(64) << 20;
    // Twins up to this many texels on level 0 are kept (a 2048 x 2048
    // A8R8G8B8 twin with its mip chain is about 21 MB).
    static constexpr uint64_t kMaxTwinTexels = uint64_t(2048) * 2048;

    TextureLoadScratch() = default;
    ~TextureLoadScratch();
    TextureLoadScratch(const TextureLoadScratch&) = delete;
    TextureLoadScratch& operator=(const TextureLoadScratch&) = delete;

    // The kept system-memory texture if it has exactly this shape (the caller
    // takes over the reference), else null.
    IDirect3DTexture9* takeTwin(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, D3DFORMAT format);
    // Keeps `twin` (takes over the caller's reference) for the next load, or
    // releases it when it is too large to keep.
    void keepTwin(IDirect3DDevice9* device, IDirect3DTexture9* twin, UINT width, UINT height, UINT levels,
                  D3DFORMAT format);
    // Releases the kept twin (e.g. before the device goes).
    void releaseDeviceObjects();
    // Hands every kept buffer and the twin back (e.g. once the loading is
    // over); later loads start afresh.
    void trim();

    // Free buffers held for the next load, in bytes.
    size_t keptBytes() const { return keptBytes_; }

private:
    friend void* scratchMalloc(size_t);
    friend void scratchFree(void*);
    struct Block {
        void* header;
        size_t capacity;
    };
    void* take(size_t bytes);
    void give(void* header, size_t capacity);

    std::vector<Block> free_;
    size_t keptBytes_ = 0;

    IDirect3DTexture9* twin_ = nullptr;
    IDirect3DDevice9* twinDevice_ = nullptr;
    UINT twinWidth_ = 0, twinHeight_ = 0, twinLevels_ = 0;
    D3DFORMAT twinFormat_ = D3DFMT_UNKNOWN;
};

// While a scope is alive, scratchMalloc on this thread draws large buffers
// from `scratch` (null: the C heap). Scopes nest; the previous one returns.
class ScratchScope {
public:
    explicit ScratchScope(TextureLoadScratch* scratch);
    ~ScratchScope();
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

private:
    TextureLoadScratch* previous_;
};

// malloc / realloc / free for loader buffers (the image decoders' included).
// A buffer remembers where it came from, so it may be freed or grown outside
// the scope that made it, as long as its scratch still exists.
void* scratchMalloc(size_t bytes);
void* scratchRealloc(void* p, size_t oldBytes, size_t newBytes);
void scratchFree(void* p);

} // namespace dp
