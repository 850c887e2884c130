#include "platform/d3d9/gl/stream_buffer.h"

#include <cstring>

namespace dp::gl {

StreamBuffer::~StreamBuffer() { destroy(); }

void StreamBuffer::init(size_t capacity, bool allowPersistent) {
    allowPersistent_ = allowPersistent;
    create(capacity);
}

void StreamBuffer::create(size_t capacity) {
    destroy();
    capacity_ = capacity;
    head_ = 0;
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    bool storage = allowPersistent_ && (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    if (storage) {
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glBufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, flags);
        mapped_ = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(capacity), flags));
    }
    if (!mapped_) {
        if (storage) {  // storage is immutable; start again with a plain buffer
            glDeleteBuffers(1, &buffer_);
            glGenBuffers(1, &buffer_);
            glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
}

void StreamBuffer::destroy() {
    for (GLsync& f : fences_) {
        if (f) glDeleteSync(f);
        f = nullptr;
    }
    if (buffer_) {
        if (mapped_) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer_);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        glDeleteBuffers(1, &buffer_);
    }
    buffer_ = 0;
    mapped_ = nullptr;
}

void StreamBuffer::waitSegment(int segment) {
    GLsync& f = fences_[segment];
    if (!f) return;
    // Flush once, then wait: the GPU is at most one ring behind.
    GLenum r = glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    while (r == GL_TIMEOUT_EXPIRED) r = glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    glDeleteSync(f);
    f = nullptr;
}

size_t StreamBuffer::upload(const void* data, size_t bytes, size_t alignment) {
    if (alignment == 0) alignment = 1;
    if (bytes + alignment > capacity_) {
        size_t grown = capacity_ * 2;
        while (grown < bytes + alignment) grown *= 2;
        create(grown);
    }
    size_t offset = (head_ + alignment - 1) / alignment * alignment;
    const size_t segSize = capacity_ / kSegments;
    if (offset + bytes > capacity_) {
        ++wraps_;
        if (mapped_) {
            // Fence the segment we are leaving, then reuse from the start.
            int last = static_cast<int>((head_ ? head_ - 1 : 0) / segSize);
            if (last >= kSegments) last = kSegments - 1;
            if (!fences_[last]) fences_[last] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            waitSegment(0);
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, buffer_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
        }
        offset = 0;
        head_ = 0;
    }
    if (mapped_) {
        // Entering new segments: fence the ones left behind, wait for the
        // ones about to be overwritten.
        int from = static_cast<int>(head_ / segSize);
        int to = static_cast<int>((offset + bytes - 1) / segSize);
        if (to >= kSegments) to = kSegments - 1;
        if (from >= kSegments) from = kSegments - 1;
        for (int s = from + 1; s <= to; ++s) {
            if (!fences_[s - 1]) fences_[s - 1] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            waitSegment(s);
        }
        if (head_ == 0) waitSegment(0);
        std::memcpy(mapped_ + offset, data, bytes);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        void* p = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (p) {
            std::memcpy(p, data, bytes);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
        }
    }
    head_ = offset + bytes;
    return offset;
}

}  // namespace dp::gl
