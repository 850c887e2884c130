#include "platform/d3d9/gl/stream_buffer.h"

#include <algorithm>
#include <cstring>

namespace dp::gl {

StreamBuffer::~StreamBuffer() { destroy(); }

void StreamBuffer::init(size_t chunkBytes, int chunkCount, bool allowPersistent) {
    allowPersistent_ = allowPersistent;
    chunkCount_ = std::max(chunkCount, 2);
    create(chunkBytes);
}

void StreamBuffer::create(size_t chunkBytes) {
    destroy();
    ++generation_;
    chunkBytes_ = chunkBytes;
    current_ = 0;
    head_ = 0;
    persistent_ = allowPersistent_ && (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    chunks_.assign(static_cast<size_t>(chunkCount_), Chunk{});
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    for (Chunk& c : chunks_) {
        glGenBuffers(1, &c.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
        if (persistent_) {
            glBufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunkBytes), nullptr, flags);
            c.mapped = static_cast<uint8_t*>(
                glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(chunkBytes), flags));
            if (!c.mapped) {  // storage is immutable: start again with plain buffers
                destroy();
                allowPersistent_ = false;
                create(chunkBytes);
                return;
            }
        } else {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunkBytes), nullptr, GL_STREAM_DRAW);
        }
    }
}

void StreamBuffer::destroy() {
    for (Chunk& c : chunks_) {
        if (c.fence) glDeleteSync(c.fence);
        if (c.buffer) {
            if (c.mapped) {
                glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
            glDeleteBuffers(1, &c.buffer);
        }
    }
    chunks_.clear();
}

std::vector<GLuint> StreamBuffer::buffers() const {
    std::vector<GLuint> out;
    for (const Chunk& c : chunks_) out.push_back(c.buffer);
    return out;
}

void StreamBuffer::nextChunk() {
    beforeSync();
    ++switches_;
    Chunk& left = chunks_[static_cast<size_t>(current_)];
    if (persistent_ && !left.fence) left.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    current_ = (current_ + 1) % chunkCount_;
    head_ = 0;
    Chunk& next = chunks_[static_cast<size_t>(current_)];
    if (persistent_) {
        if (next.fence) {
            // Flush once, then wait: the GPU is at most a ring behind.
            GLenum r = glClientWaitSync(next.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
            while (r == GL_TIMEOUT_EXPIRED) r = glClientWaitSync(next.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            glDeleteSync(next.fence);
            next.fence = nullptr;
        }
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, next.buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunkBytes_), nullptr, GL_STREAM_DRAW);
    }
}

void StreamBuffer::reserve(size_t bytes) {
    if (bytes > chunkBytes_) {
        size_t grown = chunkBytes_ * 2;
        while (grown < bytes) grown *= 2;
        beforeSync();
        create(grown);
        return;
    }
    if (head_ + bytes > chunkBytes_) nextChunk();
}

size_t StreamBuffer::upload(const void* data, size_t bytes, size_t alignment) {
    if (alignment == 0) alignment = 1;
    reserve(bytes + alignment);
    const size_t offset = (head_ + alignment - 1) / alignment * alignment;
    Chunk& c = chunks_[static_cast<size_t>(current_)];
    if (c.mapped) {
        std::memcpy(c.mapped + offset, data, bytes);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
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
