/*
 * Gathers what must be saved from each frame (due screenshots, capture files, video) into a
 * QueuedFrame on the main thread and hands it to a FrameWorker, whose callback writeFrame writes
 * the PNGs and feeds the video sink. Pixels come from reader_ at once or, with queued reads, from
 * a copy started now and collected one frame later through inFlight_. deliverFrameInFlight
 * therefore runs before any newer frame is queued, which keeps the frames in order. A failed read,
 * push or write calls stop once, and from then on nothing more is saved.
 */
#include "app/frame_output.h"

#include "app/png_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace dp {
namespace {
// Frames are at float demo times; a request for 2.0 must match a frame at
// 1.9999999.
constexpr double kTimeTolerance = 0.0005;
} // namespace

bool writePng(const std::string& path, const RgbaImage& image) {
    std::string ignored;
    return writePngFile(path, image, ignored);
}

FrameOutput::FrameOutput(std::vector<ScreenshotRequest> screenshots, std::string captureDir,
                         BackBufferReader reader, VideoFrameSink video)
    : pending_(std::move(screenshots)), captureDir_(std::move(captureDir)), reader_(std::move(reader)),
      video_(std::move(video)) {
    // Sorted so frameDrawn only tests the front; stable so that equal times keep their
    // command-line order.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const ScreenshotRequest& a, const ScreenshotRequest& b) { return a.time < b.time; });
    // With nothing wanted no worker exists; frameDrawn then returns early because the frame has no
    // files and no video.
    if (wantsFrames())
        worker_ = std::make_unique<FrameWorker>(
            kQueuedFrames, [this](const QueuedFrame& frame, std::string& error) { return writeFrame(frame, error); });
}

FrameOutput::~FrameOutput() { finish(); }

bool FrameOutput::writeFrame(const QueuedFrame& frame, std::string& error) {
    for (const std::string& path : frame.files) {
        std::string reason;
        if (!writePngFile(path, frame.image, reason)) {
            error = "could not save " + path + " (" + reason + ")";
            return false;
        }
        // Appended on the worker thread.
        written_.push_back(path);
    }
    if (frame.toVideo && video_) {
        std::string reason;
        if (!video_(frame.image, reason)) {
            error = "could not add a frame to the video (" + reason + ")";
            return false;
        }
    }
    return true;
}

void FrameOutput::stop(const std::string& line) {
    if (stopped_) return;
    stopped_ = true;
    std::fprintf(stderr, "demoplayer: %s; no further frames are saved\n", line.c_str());
}

bool FrameOutput::failed() {
    // On the first worker failure, finish collects its message for the single stderr line.
    if (!stopped_ && worker_ && worker_->failed()) {
        std::string error;
        worker_->finish(error);
        stop(error);
    }
    return stopped_;
}

void FrameOutput::frameDrawn(IDirect3DDevice9* device, const FrameInfo& frame) {
    if (failed()) return;
    device_ = device;
    QueuedFrame queued;
    // A request for 2.0 is taken by a frame at 1.9996, since 1.9996 + 0.0005 >= 2.0. Every request
    // due by now goes into this one frame.
    while (!pending_.empty() && static_cast<double>(frame.demoTime) + kTimeTolerance >= pending_.front().time) {
        queued.files.push_back(pending_.front().file);
        pending_.erase(pending_.begin());
    }
    if (!captureDir_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame.index));
        queued.files.push_back((std::filesystem::path(captureDir_) / name).string());
    }
    queued.toVideo = static_cast<bool>(video_);
    // Nothing to save from this frame, but an earlier copy may still be waiting.
    if (queued.files.empty() && !queued.toVideo) {
        deliverFrameInFlight();
        return;
    }

    if (queuedReads_.start && queuedReads_.finish) {
        if (queuedReads_.start(device)) {
            // The previous frame's copy was made while this one was drawn.
            deliverFrameInFlight();
            inFlight_ = FrameInFlight{std::move(queued), frame.index};
            return;
        }
        deliverFrameInFlight();
        // A failed start turns queued reads off for the rest of the run.
        queuedReads_ = {};
    }
    deliverFrameInFlight();
    if (stopped_) return;
    // The image buffer comes from the worker.
    queued.image = worker_->takeBuffer();
    if (!reader_ || !reader_(device, queued.image)) {
        stop("could not read frame " + std::to_string(frame.index) + " back from the device");
        return;
    }
    queueForWriting(std::move(queued));
}

void FrameOutput::deliverFrameInFlight() {
    if (!inFlight_) return;
    FrameInFlight copy = std::move(*inFlight_);
    inFlight_.reset();
    if (failed()) return;
    copy.frame.image = worker_->takeBuffer();
    if (!queuedReads_.finish(device_, copy.frame.image)) {
        stop("could not read frame " + std::to_string(copy.index) + " back from the device");
        return;
    }
    queueForWriting(std::move(copy.frame));
}

void FrameOutput::queueForWriting(QueuedFrame frame) {
    if (!worker_->push(std::move(frame))) failed();
}

void FrameOutput::finish() {
    if (!worker_) return;
    deliverFrameInFlight();
    std::string error;
    // Waits for the queued frames; a write error is reported once through stop.
    if (!worker_->finish(error)) stop(error);
}

std::vector<std::string> FrameOutput::problems() const {
    std::vector<std::string> problems;
    for (const ScreenshotRequest& request : pending_) {
        char text[64];
        // %g prints 2.5 as "2.5" and 2 as "2".
        std::snprintf(text, sizeof text, "%g", request.time);
        problems.push_back("no frame reached demo time " + std::string(text) + " for " + request.file);
    }
    return problems;
}

} // namespace dp
