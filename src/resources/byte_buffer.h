#pragma once
// A growable, uninitialised byte buffer (malloc/realloc, so growing a large
// buffer usually moves pages instead of copying bytes). Used where data of
// untrusted size arrives piece by piece: capacity follows the bytes that
// actually arrived, never a size claimed by a header.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace dp {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        ByteBuffer(std::move(other)).swap(*this);
        return *this;
    }
    ~ByteBuffer() { std::free(data_); }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    // Makes room for at least `capacity` bytes. False when memory runs out.
    bool reserve(size_t capacity) {
        if (capacity <= capacity_) return true;
        void* grown = std::realloc(data_, capacity);
        if (!grown) return false;
        data_ = static_cast<uint8_t*>(grown);
        capacity_ = capacity;
        return true;
    }

    // Size within the current capacity (bytes past the old size are whatever
    // the caller wrote there).
    void setSize(size_t size) { size_ = size <= capacity_ ? size : capacity_; }

    void clear() { size_ = 0; }

    // Gives the memory back to the allocator, keeping nothing.
    void release() {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Trims spare capacity (after a buffer has reached its final size).
    void shrinkToFit() {
        if (size_ == capacity_ || size_ == 0) return;
        if (void* shrunk = std::realloc(data_, size_)) {
            data_ = static_cast<uint8_t*>(shrunk);
            capacity_ = size_;
        }
    }

    void swap(ByteBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace dp
