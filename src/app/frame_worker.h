#pragma once
// Frames leave the frame loop through a small bounded queue to one worker
// thread that encodes and writes them in order (PNG files, the video pipe).
// The loop blocks only while the queue is full, so memory stays bounded
// (a few frames, even at 4K) and the encoding runs beside the rendering on
// the other core. The worker is the only thread that touches the outputs.
//
// After the first failure the worker writes nothing more: later frames are
// refused at push(), and finish() reports the failure, so no frame is lost
// without a word.

#include "platform/os/rgba_image.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dp {

struct QueuedFrame {
    RgbaImage image;
    std::vector<std::string> files; // PNG files to write, in order
    bool toVideo = false;           // also hand it to the video sink
};

class FrameWorker {
public:
    // Writes one frame; false with a one-line reason. Runs on the worker.
    using Writer = std::function<bool(const QueuedFrame&, std::string& error)>;

    FrameWorker(size_t capacity, Writer writer);
    ~FrameWorker(); // waits for the queued frames
    FrameWorker(const FrameWorker&) = delete;
    FrameWorker& operator=(const FrameWorker&) = delete;

    // A picture buffer to read the next frame into: one the worker is done
    // with when there is one, so buffers are not allocated per frame.
    RgbaImage takeBuffer();

    // Queues a frame, waiting while the queue is full. False (the frame not
    // taken) once a write has failed.
    bool push(QueuedFrame frame);

    // Waits until every queued frame is written. False with the reason of
    // the first failure.
    bool finish(std::string& error);

    bool failed() const;
    // The most frames that were ever waiting at once (at most the capacity).
    size_t mostQueued() const;

private:
    void run();

    const size_t capacity_;
    Writer writer_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedFrame> queue_;
    std::vector<RgbaImage> spare_;
    size_t mostQueued_ = 0;
    bool busy_ = false;     // the worker holds a frame
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};

} // namespace dp
