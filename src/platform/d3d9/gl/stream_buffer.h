#pragma once
// The streaming ring buffer behind every draw from user memory
// (DrawPrimitiveUP, DrawIndexedPrimitiveUP). One GL buffer lives for the
// whole device; data is appended, and each block starts at a multiple of the
// vertex stride so that the draw can address it with a first-vertex (or base
// vertex) number while the vertex layout keeps pointing at offset 0.
//
// Where the driver offers persistent mapping the buffer stays mapped and a
// fence per quarter keeps the CPU from overwriting data the GPU still reads.
// Otherwise the buffer is orphaned when it wraps and written with
// unsynchronised mapping.

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>

namespace dp::gl {

class StreamBuffer {
public:
    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    void init(size_t capacity, bool allowPersistent);
    // Copies `bytes` bytes to the ring at an offset that is a multiple of
    // `alignment` and returns that offset. Blocks larger than the ring grow
    // it. Leaves the buffer bound to GL_ARRAY_BUFFER in the fallback path only.
    size_t upload(const void* data, size_t bytes, size_t alignment);
    GLuint buffer() const { return buffer_; }
    bool persistent() const { return mapped_ != nullptr; }
    size_t capacity() const { return capacity_; }
    // Number of times the ring wrapped (or orphaned); for the benchmark notes.
    uint64_t wraps() const { return wraps_; }
    // Frees the GL buffer (the context must still be current).
    void release() { destroy(); }

private:
    static constexpr int kSegments = 4;
    void create(size_t capacity);
    void destroy();
    void waitSegment(int segment);

    GLuint buffer_ = 0;
    uint8_t* mapped_ = nullptr;
    size_t capacity_ = 0;
    size_t head_ = 0;
    bool allowPersistent_ = true;
    GLsync fences_[kSegments] = {};
    uint64_t wraps_ = 0;
};

}  // namespace dp::gl
