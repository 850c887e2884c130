#pragma once
// The streaming ring behind every draw from user memory (DrawPrimitiveUP,
// DrawIndexedPrimitiveUP): a ring of small GL buffers ("chunks") that lives
// for the whole device. Data is appended to the current chunk, each block at
// a multiple of the vertex stride, so a draw addresses it with a first-vertex
// (or base vertex) number while the vertex layout points at offset 0.
//
// Why a few chunks rather than one buffer: a batch of draws must lie in one
// buffer, and a fence (which on Mesa's llvmpipe flushes the binned scene to
// the rasteriser threads) is only needed when the ring leaves a chunk, so
// chunks of 64 KiB keep both batches long and fences rare (about one per
// 900 small triangles).
//
// Where the driver offers persistent mapping every chunk stays mapped and a
// fence placed when the ring leaves a chunk keeps the CPU from overwriting
// it while the GPU may still read it. Otherwise a chunk is orphaned when the
// ring comes back to it and written with unsynchronised mapping.
//
// The device may hold back the draw of the latest blocks (a batch); the hook
// given to setBeforeSync runs before the ring fences, moves to another chunk
// or replaces its buffers, so that every draw reading the ring has been
// issued first.

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp::gl {

class StreamBuffer {
public:
    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // `chunkCount` (at least two) chunks of `chunkBytes`.
    void init(size_t chunkBytes, int chunkCount, bool allowPersistent);
    void setBeforeSync(void (*hook)(void*), void* context) {
        beforeSync_ = hook;
        hookContext_ = context;
    }
    // Makes sure the next `bytes` bytes (with alignment slack) land in one
    // chunk: moves on to the next chunk (or grows them all) when they would
    // not fit in what is left of the current one.
    void reserve(size_t bytes);
    // Copies `bytes` bytes to the current chunk at an offset that is a
    // multiple of `alignment` and returns that offset; buffer() names the
    // chunk afterwards. Leaves a GL buffer bound to GL_ARRAY_BUFFER.
    size_t upload(const void* data, size_t bytes, size_t alignment);
    GLuint buffer() const { return chunks_.empty() ? 0 : chunks_[current_].buffer; }
    bool persistent() const { return persistent_; }
    size_t chunkBytes() const { return chunkBytes_; }
    // Moves when the chunks are replaced (they grew): vertex arrays that
    // name the old buffers must go.
    uint64_t generation() const { return generation_; }
    // The buffers of the chunks (current generation).
    std::vector<GLuint> buffers() const;
    // Number of times the ring moved to another chunk; for the notes.
    uint64_t switches() const { return switches_; }
    // Frees the GL buffers (the context must still be current).
    void release() { destroy(); }

private:
    struct Chunk {
        GLuint buffer = 0;
        uint8_t* mapped = nullptr;
        GLsync fence = nullptr;  // placed when the ring left the chunk
    };
    void create(size_t chunkBytes);
    void destroy();
    void nextChunk();
    void beforeSync() {
        if (beforeSync_) beforeSync_(hookContext_);
    }

    std::vector<Chunk> chunks_;
    int chunkCount_ = 0;
    size_t chunkBytes_ = 0;
    int current_ = 0;
    size_t head_ = 0;
    bool allowPersistent_ = true;
    bool persistent_ = false;
    uint64_t switches_ = 0;
    uint64_t generation_ = 0;
    void (*beforeSync_)(void*) = nullptr;
    void* hookContext_ = nullptr;
};

}  // namespace dp::gl
