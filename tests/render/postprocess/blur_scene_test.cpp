// The blur on the OpenGL backend. A 128 x 128 picture, grey 200 on the left
// half and black on the right, blurred with createBlur(128, 128, 1): the
// steps are 2 and 3 pixels, so every sample falls half way between two
// texels. The expected row is worked out by a loop over the 17 draws the way
// Direct3D maps them: pixel i of a quad shifted by d samples the texture at
// i - d - 0.5 texels (bilinear, clamped), and each blend is stored in 8 bits.
#include "core/runtime.h"
#include "graphics/post_process.h"
#include "graphics/texture_ops.h"
#include "render/harness/render_harness.h"
#include "scene/state_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dp::render {
namespace {

constexpr int size = 128;

using Row = std::vector<double>;

// The row of the first texture after one execution, from the row it starts
// with. Vertical shifts change nothing away from the top and bottom edges
// (every row is the same) but their samples are still half a texel left.
Row modelBlur(const Row& picture, double k) {
    struct Draw {
        double dx;
        double weight;
        int change;
    };
    const Draw draws[17] = {{0, 0.3, 0},   {2, 0.6, 0},   {-2, 0.6, 0},  {4, 0.45, -1}, {-4, 0.45, 0}, {3, 0.6, -2},
                            {-3, 0.6, 0},  {6, 0.45, -2}, {-6, 0.45, 0}, {0, 0.6, -1},  {0, 0.6, 0},   {0, 0.45, -2},
                            {0, 0.45, 0},  {0, 0.6, -2},  {0, 0.6, 0},   {0, 0.45, -1}, {0, 0.45, 0}};
    Row a = picture, b(size, 0.0); // b starts cleared
    Row* source = &a;
    Row* target = &b;
    for (const Draw& d : draws) {
        if (d.change == -1)
            source = &b, target = &a;
        if (d.change == -2)
            source = &a, target = &b;
        const double alpha = double(int(float(d.weight) * float(k) * 255.0f) & 0xFF) / 255.0;
        Row out = *target;
        for (int i = 0; i < size; ++i) {
            if (i < d.dx || i >= size + d.dx)
                continue; // outside the shifted quad
            const double s = i - d.dx - 0.5;
            const int j = int(std::floor(s));
            const double f = s - j;
            auto texel = [&](int t) { return (*source)[size_t(std::clamp(t, 0, size - 1))]; };
            const double sample = texel(j) * (1 - f) + texel(j + 1) * f;
            out[size_t(i)] = std::round(sample * alpha + (*target)[size_t(i)] * (1 - alpha));
        }
        *target = out;
    }
    return a;
}

class BlurScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        rt.screenWidth = size;
        rt.screenHeight = size;
        createTrackers(rt);
        captureRenderStates(rt);
        blur = createBlur(rt, size, size, 1.0);
        a = createRenderTarget(rt, size, size, false);
        b = createRenderTarget(rt, size, size, false);
        ASSERT_TRUE(blur && a && b);
    }
    void TearDown() override { rt.device = nullptr; }

    // Draws the two halves and blurs them into A with strength k.
    void blurTheHalves(float k) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        const D3DRECT left{0, 0, size / 2, size};
        dev->Clear(1, &left, D3DCLEAR_TARGET, 0xFFC8C8C8, 1.0f, 0);
        dev->BeginScene();
        executePostProcess(rt, *blur.object, a, b, k);
        dev->EndScene();
    }
    // A read back through a system-memory surface: the red channel per pixel.
    std::vector<int> readFirst() {
        std::vector<int> out(size_t(size * size), -1);
        IDirect3DSurface9 *level = nullptr, *memory = nullptr;
        a.object->GetSurfaceLevel(0, &level);
        D3DSURFACE_DESC desc{};
        level->GetDesc(&desc);
        dev->CreateOffscreenPlainSurface(size, size, desc.Format, D3DPOOL_SYSTEMMEM, &memory, nullptr);
        EXPECT_EQ(dev->GetRenderTargetData(level, memory), D3D_OK);
        D3DLOCKED_RECT lr{};
        if (memory->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    out[size_t(y * size + x)] =
                        int((static_cast<const DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] >> 16) & 0xFF);
            memory->UnlockRect();
        }
        memory->Release();
        level->Release();
        return out;
    }

    OffscreenDevice dev{size, size};
    dp::Runtime rt;
    PostProcessHandle blur;
    TextureHandle a, b;
};

TEST_F(BlurScene, TheHalvesBlurAsDirect3DMapsTheQuads) {
    blurTheHalves(1.0f);
    const std::vector<int> got = readFirst();

    Row picture(size, 0.0);
    std::fill(picture.begin(), picture.begin() + size / 2, 200.0);
    const Row want = modelBlur(picture, 1.0);
    // A flat picture darkens by 8 %: 17 blends of 8-bit values.
    EXPECT_NEAR(want[20], 184.0, 0.5);
    EXPECT_EQ(want[120], 0.0);

    // Away from every edge each row is the model's row, to half a pixel
    // along the row and two levels: the renderer rounds each 8-bit blend
    // and its filter weights its own way (the flat grey comes out 185 where
    // the model, rounding to nearest, says 184), and 17 blends add that up.
    EXPECT_NEAR(got[size_t(64 * size + 20)], 184, 1);
    for (int y = 8; y < size - 8; ++y)
        for (int x = 8; x < size - 8; ++x) {
            const double left = (want[size_t(x - 1)] + want[size_t(x)]) / 2;
            const double right = (want[size_t(x)] + want[size_t(x + 1)]) / 2;
            const double lo = std::min({left, right, want[size_t(x)]}) - 2;
            const double hi = std::max({left, right, want[size_t(x)]}) + 2;
            const int v = got[size_t(y * size + x)];
            ASSERT_TRUE(v >= lo && v <= hi) << "pixel " << x << ", " << y << ": " << v << ", model " << want[size_t(x)];
        }
    for (int x = 88; x < size; ++x)
        EXPECT_EQ(got[size_t(64 * size + x)], 0) << "column " << x; // the black stays black

    // Across the step the row never rises, and crosses half height where
    // the model does (within half a pixel).
    const int* row = &got[size_t(64 * size)];
    for (int x = 9; x < size - 8; ++x)
        EXPECT_LE(row[x], row[x - 1]) << "column " << x;
    auto crossing = [](auto at, double half) {
        for (int x = 9; x < size - 8; ++x)
            if (at(x) < half)
                return x - 1 + (at(x - 1) - half) / (at(x - 1) - at(x));
        return -1.0;
    };
    const double half = want[20] / 2;
    const double gotCross = crossing([&](int x) { return double(row[x]); }, half);
    const double wantCross = crossing([&](int x) { return want[size_t(x)]; }, half);
    EXPECT_NEAR(gotCross, wantCross, 0.5);

    // The blurred picture as the scene would lay it over the screen.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    renderOverlay(rt, a, 0, 0);
    dev->EndScene();
    EXPECT_TRUE(matchesGolden(dev.capture(), "postprocess_blur_halves", 1));
}

TEST_F(BlurScene, StrengthZeroLeavesThePictureAsItWas) {
    blurTheHalves(0.0f);
    const std::vector<int> got = readFirst();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(got[size_t(y * size + x)], x < size / 2 ? 200 : 0) << "pixel " << x << ", " << y;
}

} // namespace
} // namespace dp::render
