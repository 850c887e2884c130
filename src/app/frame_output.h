#pragma once
// Screenshots at given demo times, the capture of every frame as PNG files,
// and the frames of a video: each frame is read back from the device on the
// main thread after it is drawn, then encoded and written by one worker
// thread (FrameWorker) while the next frames render.

#include "app/frame_loop.h"
#include "app/frame_worker.h"
#include "app/player_options.h"
#include "platform/os/rgba_image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dp {

// Reads the device's back buffer (RGBA, top row first).
using BackBufferReader = std::function<bool(IDirect3DDevice9*, RgbaImage&)>;
// The read-back in two steps, so that copying a frame out overlaps drawing
// the next (pixel buffer objects on the GL device): `start` queues a copy of
// the frame drawn now, false when it cannot; `finish` delivers the oldest
// queued copy.
struct QueuedBackBufferReads {
    std::function<bool(IDirect3DDevice9*)> start;
    BackBufferReader finish;
};
// Takes one frame of a video; false with a reason. Runs on the worker.
using VideoFrameSink = std::function<bool(const RgbaImage&, std::string& error)>;

// Writes an opaque PNG (the back buffer has no alpha), making the parent
// directories first; complete or not there at all. False on failure.
bool writePng(const std::string& path, const RgbaImage& image);

class FrameOutput {
public:
    // Frames that may wait for the worker: enough to ride out a slow frame,
    // few enough that memory stays small at 4K.
    static constexpr size_t kQueuedFrames = 3;

    FrameOutput(std::vector<ScreenshotRequest> screenshots, std::string captureDir, BackBufferReader reader,
                VideoFrameSink video = {});
    ~FrameOutput();

    // A screenshot is taken from the first frame whose demo time has reached
    // its time; capture saves every frame as DIR/frame_NNNNNN.png; a video
    // gets every frame. After a failure nothing more is saved.
    void frameDrawn(IDirect3DDevice9* device, const FrameInfo& frame);

    // Reads frames through queued copies: a frame's copy is collected when
    // the next frame has been drawn (or at finish()), so the device must
    // still exist at finish(). A start that fails switches back to the
    // reader given at construction for that frame and every later one; the
    // frames stay in order.
    void useQueuedReads(QueuedBackBufferReads reads) { queuedReads_ = std::move(reads); }

    bool wantsFrames() const { return !captureDir_.empty() || !pending_.empty() || video_; }

    // Waits for the frames still queued. written() and failed() are final
    // after it.
    void finish();

    // A frame could not be read back or written: one line went to standard
    // error and the output stopped (the player ends the run with exit 1).
    bool failed();

    // Files written so far, in order (complete after finish()).
    const std::vector<std::string>& written() const { return written_; }
    // Screenshots whose time no frame reached.
    std::vector<std::string> problems() const;

    // For tests and the benchmark: the most frames that waited at once.
    size_t mostQueued() const { return worker_ ? worker_->mostQueued() : 0; }

private:
    void stop(const std::string& line);
    // Collects the copy queued for an earlier frame and hands it on.
    void deliverFrameInFlight();
    void queueForWriting(QueuedFrame frame);
    bool writeFrame(const QueuedFrame& frame, std::string& error); // on the worker

    std::vector<ScreenshotRequest> pending_;
    std::string captureDir_;
    BackBufferReader reader_;
    VideoFrameSink video_;
    QueuedBackBufferReads queuedReads_;
    // The frame whose copy is queued on the device, with its files.
    struct FrameInFlight {
        QueuedFrame frame;
        int64_t index = 0;
    };
    std::optional<FrameInFlight> inFlight_;
    IDirect3DDevice9* device_ = nullptr;
    std::vector<std::string> written_; // appended by the worker only
    bool stopped_ = false;
    std::unique_ptr<FrameWorker> worker_;
};

} // namespace dp
