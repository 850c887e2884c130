#pragma once
// Screenshots at given demo times and the capture of every frame, as PNG
// files read back from the device after a frame is drawn.

#include "app/frame_loop.h"
#include "app/player_options.h"
#include "platform/os/rgba_image.h"

#include <functional>
#include <string>
#include <vector>

namespace dp {

// Reads the device's back buffer (RGBA, top row first).
using BackBufferReader = std::function<bool(IDirect3DDevice9*, RgbaImage&)>;

// Writes an opaque PNG (alpha forced to 255: the back buffer has none),
// making the parent directories first. False on failure.
bool writePng(const std::string& path, const RgbaImage& image);

class FrameOutput {
public:
    FrameOutput(std::vector<ScreenshotRequest> screenshots, std::string captureDir, BackBufferReader reader);

    // A screenshot is taken from the first frame whose demo time has reached
    // its time; capture saves every frame as DIR/frame_NNNNNN.png.
    void frameDrawn(IDirect3DDevice9* device, const FrameInfo& frame);

    bool wantsFrames() const { return !captureDir_.empty() || !pending_.empty(); }

    // Files written so far, in order.
    const std::vector<std::string>& written() const { return written_; }
    // Screenshots whose time no frame reached, and files that failed.
    std::vector<std::string> problems() const;

private:
    bool save(IDirect3DDevice9* device, const std::string& path);

    std::vector<ScreenshotRequest> pending_;
    std::string captureDir_;
    BackBufferReader reader_;
    std::vector<std::string> written_;
    std::vector<std::string> failed_;
};

} // namespace dp
