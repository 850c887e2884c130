/*
 * Hands frames from a producing thread to one worker thread through a deque bounded by capacity_,
 * with all shared state guarded by mutex_ and every change announced on the single condition
 * variable changed_. push() blocks while the queue is full, run() pops frames in order and calls
 * the writer outside the lock, and finish() waits until the queue is empty and no frame is in
 * hand. Written images go back to spare_ so takeBuffer() can reuse them.
 */
#include "app/frame_worker.h"

#include <utility>

namespace dp {

FrameWorker::FrameWorker(size_t capacity, Writer writer)
    : capacity_(capacity > 0 ? capacity : 1), writer_(std::move(writer)), thread_([this] { run(); }) {}

FrameWorker::~FrameWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

RgbaImage FrameWorker::takeBuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return {};
    RgbaImage buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

bool FrameWorker::push(QueuedFrame frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || queue_.size() < capacity_; });
    if (failed_) return false;
    queue_.push_back(std::move(frame));
    if (queue_.size() > mostQueued_) mostQueued_ = queue_.size();
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool FrameWorker::finish(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || (queue_.empty() && !busy_); });
    if (failed_) error = error_;
    return !failed_;
}

bool FrameWorker::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

size_t FrameWorker::mostQueued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostQueued_;
}

void FrameWorker::run() {
    for (;;) {
        QueuedFrame frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, nothing left
            frame = std::move(queue_.front());
            queue_.pop_front();
            // Set before the lock drops, so finish() cannot see an empty queue while this frame is
            // still being written.
            busy_ = true;
        }
        changed_.notify_all();
        std::string error;
        bool written = writer_(frame, error);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            if (!written && !failed_) {
                failed_ = true;
                error_ = error;
                queue_.clear(); // nothing after a failure is written
            }
            // Keep the buffer for a later frame (as many as can be in flight).
            if (spare_.size() < capacity_ + 1) spare_.push_back(std::move(frame.image));
        }
        changed_.notify_all();
    }
}

} // namespace dp
