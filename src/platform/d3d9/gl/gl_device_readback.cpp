// Reading the back buffer through a pair of pixel buffer objects: the copy
// of frame k is queued on the GL when it is drawn and mapped one frame
// later, so the GL (a GPU, or llvmpipe's rasteriser threads) finishes and
// copies frame k while the caller already builds frame k + 1, instead of
// the caller waiting for both inside a synchronous glReadPixels.

#include <cstring>

#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {
namespace {

// A wait long enough for any frame; a GL that needs more is treated as lost.
constexpr GLuint64 kReadWaitNanoseconds = 10'000'000'000ull;

}  // namespace

bool GlDevice::startBackBufferRead() {
    if (!backBuffer_ || readsQueued_ == readSlots_.size()) return false;
    const int w = static_cast<int>(backBuffer_->width), h = static_cast<int>(backBuffer_->height);
    PixelReadSlot& slot = readSlots_[(readFirst_ + readsQueued_) % readSlots_.size()];
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    GLuint fbo = framebufferFor(backBuffer_, nullptr);  // issues any held draw first
    if (!slot.buffer) glGenBuffers(1, &slot.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    if (slot.bytes != bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
        slot.bytes = bytes;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Later client-memory reads (readBackBuffer, locks) must not land in it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    otherGlCalls_ += 6;
    targetDirty_ = true;
    slot.width = w;
    slot.height = h;
    slot.opaque = backBuffer_->format != D3DFMT_A8R8G8B8;
    if (glGetError() != GL_NO_ERROR || !slot.fence) {
        if (slot.fence) glDeleteSync(slot.fence);
        slot.fence = nullptr;
        return false;
    }
    ++readsQueued_;
    return true;
}

bool GlDevice::finishBackBufferRead(std::vector<uint8_t>& rgba, int* width, int* height) {
    if (readsQueued_ == 0) return false;
    PixelReadSlot& slot = readSlots_[readFirst_];
    readFirst_ = (readFirst_ + 1) % readSlots_.size();
    --readsQueued_;
    flushBatch();
    GLenum waited = glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, kReadWaitNanoseconds);
    glDeleteSync(slot.fence);
    slot.fence = nullptr;
    if (waited != GL_ALREADY_SIGNALED && waited != GL_CONDITION_SATISFIED) return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    const auto* mapped = static_cast<const uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(slot.bytes), GL_MAP_READ_BIT));
    bool ok = mapped != nullptr;
    if (ok) {
        rgba.resize(slot.bytes);
        std::memcpy(rgba.data(), mapped, slot.bytes);
        ok = glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    otherGlCalls_ += 5;
    if (!ok || glGetError() != GL_NO_ERROR) return false;
    // Formats without alpha report opaque pixels.
    if (slot.opaque)
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    if (width) *width = slot.width;
    if (height) *height = slot.height;
    return true;
}

void GlDevice::releaseReadSlots() {
    for (PixelReadSlot& slot : readSlots_) {
        if (slot.fence) glDeleteSync(slot.fence);
        if (slot.buffer) glDeleteBuffers(1, &slot.buffer);
        slot = PixelReadSlot{};
    }
    readFirst_ = readsQueued_ = 0;
}

}  // namespace dp::gl
