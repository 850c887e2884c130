#pragma once
// Texel memory for the loaders. Unlike std::vector it is not zero-filled, it
// comes from scratchMalloc (kept between loads inside a ScratchScope) and it
// can take over the decoder's own buffer, so a decoded picture reaches the
// texture without being copied through fresh allocations (on some machines
// every newly touched page costs more than the decoding itself).

#include "platform/d3dx9/d3dx9tex_scratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace dp {

class TexelBuffer {
public:
    using Release = void (*)(void*);

    TexelBuffer() = default;
    explicit TexelBuffer(size_t n) { resize(n); }
    ~TexelBuffer() { reset(); }

    TexelBuffer(TexelBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          release_(std::exchange(other.release_, scratchFree)) {}
    TexelBuffer& operator=(TexelBuffer&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            release_ = std::exchange(other.release_, scratchFree);
        }
        return *this;
    }
    TexelBuffer(const TexelBuffer& other) { *this = other; }
    TexelBuffer& operator=(const TexelBuffer& other) {
        if (this != &other) {
            resize(other.size_);
            if (size_)
                std::memcpy(data_, other.data_, size_);
        }
        return *this;
    }

    // Takes over `bytes` bytes at `data`, freed later with `release`.
    void adopt(uint8_t* data, size_t bytes, Release release) {
        reset();
        data_ = data;
        size_ = bytes;
        release_ = release;
    }

    // New contents are not initialised.
    void resize(size_t n) {
        if (n == size_)
            return;
        if (release_ != scratchFree) { // adopted memory: move into our own
            TexelBuffer fresh(n);
            if (size_)
                std::memcpy(fresh.data_, data_, n < size_ ? n : size_);
            *this = std::move(fresh);
            return;
        }
        void* p = scratchRealloc(data_, size_, n ? n : 1);
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<uint8_t*>(p);
        size_ = n;
    }
    void clear() { reset(); }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    const uint8_t& operator[](size_t i) const { return data_[i]; }
    std::vector<uint8_t> toVector() const { return std::vector<uint8_t>(data_, data_ + size_); }

private:
    void reset() {
        if (data_)
            release_(data_);
        data_ = nullptr;
        size_ = 0;
        release_ = scratchFree;
    }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    Release release_ = scratchFree;
};

} // namespace dp
