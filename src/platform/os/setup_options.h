#pragma once
// The choices the setup dialog (or the command line) makes before the
// window and the device exist.

#include <array>
#include <cstdint>

namespace dp {

struct SetupOptions {
    int32_t width = 800;
    int32_t height = 600;
    int32_t bitsPerPixel = 32; // 16 or 32: chooses the back-buffer format
    bool fullScreen = true;
    bool vSync = true;
    bool pixelShaders = true; // reported to scripts as a quality setting
    bool fullDetail = true;   // when false scripts are told to reduce detail
};

struct VideoMode {
    const char* text;
    int32_t width;
    int32_t height;
};

// The dialog's mode list, in the order it shows them (it does not sort).
inline constexpr std::array<VideoMode, 11> kVideoModes{{
    {"320x200", 320, 200},
    {"320x240", 320, 240},
    {"640x480", 640, 480},
    {"800x600", 800, 600},
    {"1024x768", 1024, 768},
    {"1280x720", 1280, 720},
    {"1280x960", 1280, 960},
    {"1280x1024", 1280, 1024},
    {"1440x900", 1440, 900},
    {"1600x1200", 1600, 1200},
    {"1680x1050", 1680, 1050},
}};

// The entry selected when the dialog opens ("800x600").
inline constexpr int kDefaultVideoModeIndex = 3;

} // namespace dp
