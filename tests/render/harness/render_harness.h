#pragma once
// Golden-image harness for render tests.
//
//   dp::render::OffscreenDevice dev;            // 128 x 128 headless GL device
//   ASSERT_TRUE(dev.ok()) << dev.error();
//   ... draw with dev.device() ...
//   dp::render::Image img = dev.capture();      // top row first, RGBA
//   EXPECT_EQ(img.at(0, 0), dp::render::Rgba(255, 0, 0));   // hand-computed key pixels
//   EXPECT_TRUE(dp::render::matchesGolden(img, "xyzrhw_quad"));
//
// matchesGolden compares with tests/render/golden/<name>.png channel by
// channel within a tolerance; on a mismatch it writes <name>.actual.png and
// <name>.diff.png into render-out/ under the working directory and names
// them in the failure message. With DP_UPDATE_GOLDEN=1 in the environment it
// writes the reference instead (look at it before committing it).

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace dp::render {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr Rgba() = default;
    constexpr Rgba(int r_, int g_, int b_, int a_ = 255)
        : r(static_cast<uint8_t>(r_)), g(static_cast<uint8_t>(g_)), b(static_cast<uint8_t>(b_)),
          a(static_cast<uint8_t>(a_)) {}
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c);

// True when every channel differs by at most `tolerance`.
bool near(const Rgba& a, const Rgba& b, int tolerance);
::testing::AssertionResult pixelNear(const Rgba& actual, const Rgba& expected, int tolerance);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    Rgba at(int x, int y) const;
};

class OffscreenDevice {
public:
    explicit OffscreenDevice(int width = 128, int height = 128, bool depth = true,
                             D3DFORMAT backBuffer = D3DFMT_X8R8G8B8);
    ~OffscreenDevice();
    OffscreenDevice(const OffscreenDevice&) = delete;
    OffscreenDevice& operator=(const OffscreenDevice&) = delete;

    bool ok() const { return device_ != nullptr; }
    const std::string& error() const { return error_; }
    IDirect3DDevice9* device() const { return device_; }
    IDirect3DDevice9* operator->() const { return device_; }
    // Reads the back buffer.
    Image capture() const;

private:
    IDirect3DDevice9* device_ = nullptr;
    std::string error_;
};

// Compares with the reference PNG; see the header comment.
::testing::AssertionResult matchesGolden(const Image& image, const std::string& name, int tolerance = 2);

// PNG helpers (RGBA, top row first).
bool writePng(const std::string& path, const Image& image);
bool readPng(const std::string& path, Image& image);

}  // namespace dp::render
