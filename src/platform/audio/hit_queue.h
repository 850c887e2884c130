#pragma once
// Note-ons on their way from the mixer to the main thread: a bounded ring
// with one producer (the mixer, on the audio thread when a device plays) and
// one consumer (the engine's update on the main thread). No locks; a full
// ring drops the hit and counts it.

#include "platform/audio/channel_source.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace dp::audio {

struct QueuedHit {
    uint32_t channel = 0; // the channel's handle
    NoteHit hit;
};

class HitQueue {
public:
    static constexpr size_t kCapacity = 4096;

    bool push(const QueuedHit& item) {
        size_t tail = tail_.load(std::memory_order_relaxed);
        size_t head = head_.load(std::memory_order_acquire);
        if (tail - head >= kCapacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        items_[tail % kCapacity] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // The oldest item, if any, without taking it.
    const QueuedHit* front() const {
        size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return nullptr;
        return &items_[head % kCapacity];
    }
    void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::array<QueuedHit, kCapacity> items_{};
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
};

} // namespace dp::audio
