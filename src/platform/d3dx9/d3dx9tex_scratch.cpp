/*
 * Keeps large loader buffers for reuse. Each allocation carries a 16-byte Header naming its owning
 * scratch (null for the plain C heap) and its usable capacity, so scratchFree and scratchRealloc
 * can route any buffer by that header alone. ScratchScope sets a thread-local current scratch, and
 * while one is set scratchMalloc sends requests of at least kMinKeptBytes to it.
 * TextureLoadScratch also holds one system-memory texture for the next load of the same shape.
 */
#include "platform/d3dx9/d3dx9tex_scratch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dp {
namespace {

// Every buffer starts with this header; the caller's bytes follow it and
// keep malloc's 16-byte alignment.
struct alignas(16) Header {
    TextureLoadScratch* owner; // null: plain C heap
    size_t capacity;           // bytes usable after the header
};
static_assert(sizeof(Header) == 16);

// Set only by ScratchScope, which restores the previous value when it ends, so nested scopes
// unwind in order.
thread_local TextureLoadScratch* currentScratch = nullptr;

Header* headerOf(void* p) { return reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - sizeof(Header)); }
void* bytesOf(Header* h) { return reinterpret_cast<unsigned char*>(h) + sizeof(Header); }

void* plainMalloc(size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(Header))
        return nullptr;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (!h)
        return nullptr;
    h->owner = nullptr;
    h->capacity = bytes;
    return bytesOf(h);
}

} // namespace

ScratchScope::ScratchScope(TextureLoadScratch* scratch) : previous_(currentScratch) { currentScratch = scratch; }
ScratchScope::~ScratchScope() { currentScratch = previous_; }

TextureLoadScratch::~TextureLoadScratch() { trim(); }

void TextureLoadScratch::trim() {
    releaseDeviceObjects();
    for (const Block& b : free_)
        std::free(b.header);
    free_.clear();
    keptBytes_ = 0;
}

void* TextureLoadScratch::take(size_t bytes) {
    // Best fit among the kept buffers, else a new one rounded up to 64 KiB
    // so that sizes close to each other share buffers.
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->capacity >= bytes && (best == free_.end() || it->capacity < best->capacity))
            best = it;
    Header* h = nullptr;
    if (best != free_.end()) {
        h = static_cast<Header*>(best->header);
        // The chosen block leaves the kept total and the list; the last block fills its slot, so
        // list order is not kept.
        keptBytes_ -= best->capacity;
        *best = free_.back();
        free_.pop_back();
    } else {
        constexpr size_t kGrain = size_t(64) << 10;
        if (bytes > SIZE_MAX - sizeof(Header) - kGrain)
            return nullptr;
        // Rounds up to whole 64 KiB grains: a 200 KiB request gets 256 KiB, so later requests near
        // that size can reuse it.
        const size_t capacity = (bytes + kGrain - 1) / kGrain * kGrain;
        h = static_cast<Header*>(std::malloc(sizeof(Header) + capacity));
        if (!h)
            return nullptr;
        h->owner = this;
        h->capacity = capacity;
    }
    return bytesOf(h);
}

void TextureLoadScratch::give(void* header, size_t capacity) {
    // A returned buffer that would push the kept total past kMaxKeptBytes is freed at once instead
    // of kept.
    if (keptBytes_ + capacity > kMaxKeptBytes) {
        std::free(header);
        return;
    }
    free_.push_back({header, capacity});
    keptBytes_ += capacity;
}

IDirect3DTexture9* TextureLoadScratch::takeTwin(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                                                D3DFORMAT format) {
    // Only an exact match on device, size, level count and format is handed out; otherwise the
    // kept twin stays.
    if (!twin_ || device != twinDevice_ || width != twinWidth_ || height != twinHeight_ || levels != twinLevels_ ||
        format != twinFormat_)
        return nullptr;
    IDirect3DTexture9* t = twin_;
    twin_ = nullptr;
    return t;
}

void TextureLoadScratch::keepTwin(IDirect3DDevice9* device, IDirect3DTexture9* twin, UINT width, UINT height,
                                  UINT levels, D3DFORMAT format) {
    if (!twin)
        return;
    // The limit is on level-0 area: 2048 x 2048 and 4096 x 1024 are kept, 4096 x 2048 is released.
    // Only one twin is held, so the previous one is released before the new one replaces it.
    if (uint64_t(width) * height > kMaxTwinTexels) {
        twin->Release();
        return;
    }
    releaseDeviceObjects();
    twin_ = twin;
    twinDevice_ = device;
    twinWidth_ = width;
    twinHeight_ = height;
    twinLevels_ = levels;
    twinFormat_ = format;
}

void TextureLoadScratch::releaseDeviceObjects() {
    if (twin_)
        twin_->Release();
    twin_ = nullptr;
    twinDevice_ = nullptr;
}

void* scratchMalloc(size_t bytes) {
    TextureLoadScratch* scratch = currentScratch;
    // Small requests, or any outside a scope, get an exact-size plain buffer whose header owner is
    // null.
    if (!scratch || bytes < TextureLoadScratch::kMinKeptBytes)
        return plainMalloc(bytes);
    return scratch->take(bytes);
}

void scratchFree(void* p) {
    if (!p)
        return;
    Header* h = headerOf(p);
    if (h->owner)
        h->owner->give(h, h->capacity);
    else
        std::free(h);
}

void* scratchRealloc(void* p, size_t oldBytes, size_t newBytes) {
    if (!p)
        return scratchMalloc(newBytes);
    Header* h = headerOf(p);
    // Shrinking a scratch buffer keeps it in place with its old capacity; a plain buffer is kept
    // only at exactly its size, otherwise it goes through std::realloc and its capacity is
    // updated.
    if (newBytes <= h->capacity && (h->owner || newBytes == h->capacity))
        return p;
    if (!h->owner && (!currentScratch || newBytes < TextureLoadScratch::kMinKeptBytes)) {
        if (newBytes > SIZE_MAX - sizeof(Header))
            return nullptr;
        auto* grown = static_cast<Header*>(std::realloc(h, sizeof(Header) + newBytes));
        if (!grown)
            return nullptr;
        grown->capacity = newBytes;
        return bytesOf(grown);
    }
    void* q = scratchMalloc(newBytes);
    if (!q)
        return nullptr;
    // Copies no more than the old contents, the new size or the old capacity allow; e.g. a 100 KiB
    // plain buffer grown to 300 KiB inside a scope moves into a 320 KiB scratch buffer with 100
    // KiB copied.
    std::memcpy(q, p, std::min({oldBytes, newBytes, h->capacity}));
    scratchFree(p);
    return q;
}

} // namespace dp
