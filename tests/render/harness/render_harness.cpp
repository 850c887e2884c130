/*
 * Test harness for the render tests. It creates a headless GL-backed D3D9 device that renders off
 * screen, and reads its back buffer into an RGBA Image. It also compares colours within a
 * per-channel tolerance and checks pictures against reference PNGs through stb_image.
 * matchesGolden either writes the reference, when DP_UPDATE_GOLDEN starts with '1', or compares
 * pixel by pixel. On a mismatch it writes the actual picture and a red-marked diff under
 * render-out in the working directory.
 */
#include "render/harness/render_harness.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/d3d9/gl/gl_device_api.h"

namespace dp::render {

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Every channel, alpha included, must differ by at most t; with t = 1, 64 vs 65 passes and 64 vs
// 66 fails.
bool near(const Rgba& a, const Rgba& b, int t) {
    return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t &&
           std::abs(a.a - b.a) <= t;
}

::testing::AssertionResult pixelNear(const Rgba& actual, const Rgba& expected, int tolerance) {
    if (near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// Out-of-range coordinates give transparent black instead of reading past the buffer. Rows are
// packed at width * 4 bytes, and the index is computed in size_t.
Rgba Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgba(0, 0, 0, 0);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return Rgba(p[0], p[1], p[2], p[3]);
}

// When depth is requested, the auto depth-stencil is D24S8. On failure device_ is left null, so
// capture() and the destructor skip it, and error_ holds what createGlDevice reported.
OffscreenDevice::OffscreenDevice(int width, int height, bool depth, D3DFORMAT backBuffer) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.BackBufferFormat = backBuffer;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    dp::gl::GlDeviceOptions options;
    options.headless = true;
    if (dp::gl::createGlDevice(pp, options, &device_, &error_) != D3D_OK) device_ = nullptr;
}

OffscreenDevice::~OffscreenDevice() {
    if (device_) device_->Release();
}

// With no device the Image is returned as default-constructed, without any read-back.
Image OffscreenDevice::capture() const {
    Image img;
    if (device_) dp::gl::readBackBuffer(device_, img.rgba, &img.width, &img.height);
    return img;
}

// Writes four channels with a stride of width * 4; stb reports failure as 0.
bool writePng(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

bool readPng(const std::string& path, Image& image) {
    int w = 0, h = 0, n = 0;
    // Asking stb for 4 channels converts any file layout to RGBA, whatever n says the file had.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return false;
    image.width = w;
    image.height = h;
    // The pixels are copied into the Image before the stb buffer is freed.
    image.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

::testing::AssertionResult matchesGolden(const Image& image, const std::string& name, int tolerance) {
    namespace fs = std::filesystem;
    // DP_GOLDEN_DIR comes from the build, as a compile-time definition.
    const fs::path golden = fs::path(DP_GOLDEN_DIR) / (name + ".png");
    const char* update = std::getenv("DP_UPDATE_GOLDEN");
    // Update mode writes the current picture as the reference and reports success without
    // comparing anything.
    if (update && *update == '1') {
        fs::create_directories(golden.parent_path());
        if (!writePng(golden.string(), image))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess() << "reference written: " << golden;
    }
    Image ref;
    if (!readPng(golden.string(), ref))
        return ::testing::AssertionFailure() << "no reference picture " << golden
                                             << " (run with DP_UPDATE_GOLDEN=1 to make it, then look at it)";
    // A size mismatch fails before the pixel loop, which assumes both pictures share one layout.
    if (ref.width != image.width || ref.height != image.height)
        return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height << " differs from the reference "
                                             << ref.width << "x" << ref.height;
    Image diff = image;
    int bad = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgba a = image.at(x, y), b = ref.at(x, y);
            uint8_t* d = &diff.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            if (near(a, b, tolerance)) {
                // Matching pixels become grey at a twelfth of the colour sum (white gives 765 / 12
                // = 63), so mismatches drawn in full red stand out.
                d[0] = d[1] = d[2] = static_cast<uint8_t>((a.r + a.g + a.b) / 12);  // dim copy for context
                d[3] = 255;
            } else {
                d[0] = 255;
                d[1] = d[2] = 0;
                d[3] = 255;
                // Only the first mismatch's position is kept, and the failure message reports it.
                if (bad++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    if (bad == 0) return ::testing::AssertionSuccess();
    // Output goes under the current working directory; failures to write these files are not
    // reported.
    const fs::path out = fs::current_path() / "render-out";
    fs::create_directories(out);
    const fs::path actualPath = out / (name + ".actual.png"), diffPath = out / (name + ".diff.png");
    writePng(actualPath.string(), image);
    writePng(diffPath.string(), diff);
    return ::testing::AssertionFailure() << bad << " pixels differ from " << golden << " by more than " << tolerance
                                         << " (first at " << firstX << "," << firstY << ": " << image.at(firstX, firstY)
                                         << " vs " << ref.at(firstX, firstY) << "); actual: " << actualPath
                                         << ", diff: " << diffPath;
}

}  // namespace dp::render
