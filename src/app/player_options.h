#pragma once
// What the command line asks of the player.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dp {

struct ScreenshotRequest {
    double time = 0.0; // demo time in seconds
    std::string file;  // PNG file to write
};

struct PlayerOptions {
    // The data source text (one argument); empty means "demo.dat".
    std::string dataset;

    // Setup choices; unset ones keep the dialog's defaults.
    std::optional<bool> fullScreen;
    std::optional<int32_t> width, height;
    std::optional<int32_t> bitsPerPixel;
    bool noVsync = false;
    bool noDialog = false;
    bool headless = false; // no window, no dialog; implies noDialog

    // Clock and run length.
    std::optional<double> fps; // fixed step: frame k at k / fps seconds
    double startSeconds = 0.0; // seek before the first frame
    std::optional<double> durationSeconds;
    std::optional<int64_t> frames;

    // Output.
    std::vector<ScreenshotRequest> screenshots;
    std::string captureDir;
    std::string videoFile; // an MP4 of the frames and the sound, made by ffmpeg
    std::string logFile;

    // Where compiled shaders are kept between runs; empty: the user's cache
    // directory ($XDG_CACHE_HOME/demoplayer/shaders).
    std::string shaderCacheDir;
    bool noShaderCache = false;

    bool check = false;               // compile every scriplet and report
    double scriptTimeoutSeconds = 5.0; // per entry-point call; 0: no limit
    std::optional<uint32_t> seed;      // random generator seed for scripts

    // Maker mode: keys for pause, seeks, steps, loop and screenshots, and
    // the overlay; --watch (directory mode only) adds live reload.
    bool tool = false;
    bool watch = false; // implies tool
};

} // namespace dp
