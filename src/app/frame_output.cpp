#include "app/frame_output.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace dp {
namespace {
// Frames are at float demo times; a request for 2.0 must match a frame at
// 1.9999999.
constexpr double kTimeTolerance = 0.0005;
} // namespace

bool writePng(const std::string& path, const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return false;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
    std::vector<uint8_t> opaque(image.pixels.begin(),
                                image.pixels.begin() + static_cast<long>(image.width) * image.height * 4);
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, opaque.data(), image.width * 4) != 0;
}

FrameOutput::FrameOutput(std::vector<ScreenshotRequest> screenshots, std::string captureDir,
                         BackBufferReader reader)
    : pending_(std::move(screenshots)), captureDir_(std::move(captureDir)), reader_(std::move(reader)) {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const ScreenshotRequest& a, const ScreenshotRequest& b) { return a.time < b.time; });
}

bool FrameOutput::save(IDirect3DDevice9* device, const std::string& path) {
    RgbaImage image;
    if (!reader_ || !reader_(device, image) || !writePng(path, image)) {
        failed_.push_back(path);
        std::fprintf(stderr, "demoplayer: could not save %s\n", path.c_str());
        return false;
    }
    written_.push_back(path);
    return true;
}

void FrameOutput::frameDrawn(IDirect3DDevice9* device, const FrameInfo& frame) {
    while (!pending_.empty() && static_cast<double>(frame.demoTime) + kTimeTolerance >= pending_.front().time) {
        save(device, pending_.front().file);
        pending_.erase(pending_.begin());
    }
    if (!captureDir_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame.index));
        save(device, (std::filesystem::path(captureDir_) / name).string());
    }
}

std::vector<std::string> FrameOutput::problems() const {
    std::vector<std::string> problems;
    for (const ScreenshotRequest& request : pending_) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", request.time);
        problems.push_back("no frame reached demo time " + std::string(text) + " for " + request.file);
    }
    for (const std::string& path : failed_)
        problems.push_back("could not save " + path);
    return problems;
}

} // namespace dp
