// The loading screen: the exact device calls (trace device) and what it
// looks like at 0.55 with and without the loader pictures (GL, golden).
#include "app/loading_screen.h"
#include "app/player.h"
#include "fixture.h"
#include "graphics/texture_handlers.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/key_state.h"
#include "render/harness/render_harness.h"
#include "resources/rz_database.h"

#include <gtest/gtest.h>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceRecord;
using dp::createTraceDevice;
using dp::createTraceDirect3D9;

namespace {

// Loads "loader.jpg" / "loader_bar.jpg" from a directory through the
// filesystem database and the texture handler, as the player does.
dp::TextureLoader loaderFrom(RZDatabase& database, IDirect3DDevice9* device, const std::string& dir) {
    // The database is captured by reference and must outlive the returned loader; each test keeps
    // both in the same scope.
    return [&database, device, dir](const std::string& name, dp::TextureHandle& handle) {
        // A fresh texture handler for each picture, bound to the given device.
        RZDataHandler_Texture handler(device, false);
        std::string missing;
        database.load(dir + "/" + name, handler, handle, 0, missing);
    };
}

TEST(LoadingScreen, ClearColourDarkensFromWhiteToBlack) {
    EXPECT_EQ(dp::LoadingScreen::clearColour(0.0f), 0xFFFFFFFFu);
    // The grey level is truncated, so 114.75 becomes 114 (0x72).
    EXPECT_EQ(dp::LoadingScreen::clearColour(0.55f), 0xFF727272u);  // 255 * 0.45 = 114.75
    EXPECT_EQ(dp::LoadingScreen::clearColour(1.0f), 0xFF000000u);
}

TEST(LoadingScreen, BarQuadIsCroppedNotSqueezed) {
    dp::ScreenVertex v[4];
    // At 0.55 on an 800-pixel width, the right edge is 440 and the right u is 0.55. The bar
    // picture is cut at 55 % rather than stretched.
    dp::LoadingScreen::quad(0.55f, 800, 600, v);
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[1].x, 440.0f);
    EXPECT_FLOAT_EQ(v[1].u, 0.55f);
    EXPECT_FLOAT_EQ(v[2].y, 600.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    EXPECT_FLOAT_EQ(v[3].x, 440.0f);
    EXPECT_FLOAT_EQ(v[3].u, 0.55f);
    for (const dp::ScreenVertex& vertex : v) {
        // z 0 and rhw 1 make these screen-space vertices.
        EXPECT_EQ(vertex.z, 0.0f);
        EXPECT_EQ(vertex.rhw, 1.0f);
    }
}

TEST(LoadingScreen, DeviceCallsOfOneFrame) {
    e2e::DataSetDir dir("loading-trace");
    dir.writePicture("loader.jpg", 32, 16);
    dir.writePicture("loader_bar.jpg", 32, 16);
    TraceDevice* device = createTraceDevice(320, 240);
    {
        RZDatabaseFilesystem database;
        dp::FixedKeyState keys(false);
        dp::LoadingScreen screen(device, keys);
        screen.init(loaderFrom(database, device, dir.path()));
        EXPECT_EQ(screen.backBufferWidth(), 320);
        EXPECT_EQ(screen.backBufferHeight(), 240);
        ASSERT_TRUE(screen.hasLoader());
        ASSERT_TRUE(screen.hasLoaderBar());
        // Drops init's texture calls so only the calls of one draw remain.
        device->log().clear();
        screen.draw(0.55f);

        const TraceRecord* clear = device->log().last(TraceCall::Clear);
        ASSERT_NE(clear, nullptr);
        // The arguments are flags, colour and depth: target and depth are cleared to the 0.55 grey
        // and depth 1.0.
        EXPECT_EQ(clear->u(2), static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
        EXPECT_EQ(clear->u(3), 0xFF727272u);
        EXPECT_FLOAT_EQ(clear->f(4), 1.0f);
        auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
        ASSERT_EQ(draws.size(), 2u);
        for (const TraceRecord* draw : draws) {
            // 0x104 is D3DFVF_XYZRHW | D3DFVF_TEX1: four position floats plus two texture floats,
            // 24 bytes per vertex.
            EXPECT_EQ(draw->fvf, 0x104u);
            EXPECT_EQ(draw->vertexStride, 24u);
            EXPECT_EQ(draw->u(0), static_cast<DWORD>(D3DPT_TRIANGLESTRIP));
            // Two triangles in a strip make each quad.
            EXPECT_EQ(draw->u(1), 2u);
            ASSERT_NE(draw->state, nullptr);
            EXPECT_FALSE(draw->state->renderStates[D3DRS_ZENABLE]);
            EXPECT_FALSE(draw->state->renderStates[D3DRS_ZWRITEENABLE]);
            EXPECT_EQ(draw->state->renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_NONE));
        }
        // vertexAt<float>(3, 0) is vertex 3's x and byte offset 16 its u. The bar's right edge is
        // 0.55 * 320 = 176.
        EXPECT_FLOAT_EQ(draws[0]->vertexAt<float>(3, 0), 320.0f);  // loader: whole width
        EXPECT_FLOAT_EQ(draws[1]->vertexAt<float>(3, 0), 176.0f);  // bar: 55 %
        EXPECT_FLOAT_EQ(draws[1]->vertexAt<float>(3, 16), 0.55f);
        // The device is left with depth writes on but depth testing off after the draw.
        EXPECT_EQ(device->state().renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(TRUE));
        EXPECT_EQ(device->state().renderStates[D3DRS_ZENABLE], static_cast<DWORD>(FALSE));
        auto names = device->log().names(false);
        EXPECT_EQ(names.front(), "BeginScene");
        EXPECT_EQ(names.back(), "Present");
    }
    // Released after the block, so the screen is destroyed before the test drops the device.
    device->Release();
}

TEST(LoadingScreen, MissingPicturesDrawNothingButTheClear) {
    TraceDevice* device = createTraceDevice(64, 48);
    {
        RZDatabaseFilesystem database;
        dp::FixedKeyState keys(false);
        dp::LoadingScreen screen(device, keys);
        // No pictures load from a missing directory, so the frame is only clear and Present.
        screen.init(loaderFrom(database, device, "/nonexistent-dir"));
        EXPECT_FALSE(screen.hasLoader());
        screen.draw(0.1f);
        EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);
        EXPECT_EQ(device->log().count(TraceCall::Present), 1u);
    }
    device->Release();
}

TEST(LoadingScreen, EscapeHeldCancelsWithoutDrawing) {
    TraceDevice* device = createTraceDevice(64, 48);
    {
        dp::FixedKeyState keys(true);
        dp::LoadingScreen screen(device, keys);
        device->log().clear();
        // With Escape held, draw returns false before any device call.
        EXPECT_FALSE(screen.draw(0.5f));
        EXPECT_TRUE(device->log().names(false).empty());
    }
    device->Release();
}

// Escape held from the n-th poll on.
class EscapeFromPoll final : public dp::KeyState {
public:
    explicit EscapeFromPoll(int n) : n_(n) {}
    // Counts polls; with n = 1 the very first poll already reports Escape.
    bool escapeDown() override { return ++polls_ >= n_; }

private:
    int n_;
    int polls_ = 0;
};

// Escape during loading ends the whole player with code 1 through its
// ordered teardown: no frame is played and the device is released.
TEST(LoadingScreen, EscapeEndsThePlayerThroughItsTeardown) {
    e2e::DataSetDir dir("loading-cancel");
    dir.writePicture("data/splash.jpg", 20, 10);
    // Two scenes, a and b, both compiled from scene.as.
    dir.write("data/main.demo", "3\n1\n2\na scene.as 0 -1 0 0 0\nb scene.as 0 -1 0 0 0\n0\n");
    dir.write("data/scene.as", "void render(float t) { }\n");
    std::string archive = dir.file("demo.dat");
    ASSERT_TRUE(dir.pack("data", archive));
    struct Case {
        int escapePoll;
        size_t loadingFrames;
    };
    // The first poll is the empty bar before the scriplets compile; the
    // second is the first scene's step.
    for (Case c : {Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.escapePoll);
        dp::PlayerOptions options;
        options.dataset = archive;
        options.noDialog = true;
        options.fps = 10.0;
        options.frames = 3;
        EscapeFromPoll keys(c.escapePoll);
        dp::PlayerServices services;
        services.keys = &keys;
        services.createDirect3D = [](bool) -> IDirect3D9* { return createTraceDirect3D9(); };
        TraceDevice* device = nullptr;
        services.deviceCreated = [&device](IDirect3DDevice9* made) {
            device = static_cast<TraceDevice*>(made);
            device->AddRef();  // kept for the test after the player lets go
        };
        // Escape during loading makes the player return 1.
        EXPECT_EQ(dp::runPlayer(options, services), 1);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->log().count(TraceCall::Present), c.loadingFrames);
        // Release returning 0 shows the test's reference was the last one left.
        EXPECT_EQ(device->Release(), 0u);  // the player released its reference
    }
}

// Drawn by the OpenGL backend and read back.
TEST(LoadingScreenGolden, AtFiftyFivePercent) {
    e2e::DataSetDir dir("loading-gl");
    dir.writePicture("loader.jpg", 64, 48);
    // The bar picture: one flat colour, so the boundary is easy to see.
    dir.write("loader_bar.jpg", e2e::jpegBytes(1, 1));
    for (bool pictures : {false, true}) {
        // At 160 pixels wide the bar ends at 0.55 * 160 = 88.
        dp::render::OffscreenDevice gl(160, 120);
        ASSERT_TRUE(gl.ok()) << gl.error();
        RZDatabaseFilesystem database;
        dp::FixedKeyState keys(false);
        dp::LoadingScreen screen(gl.device(), keys);
        screen.init(loaderFrom(database, gl.device(), pictures ? dir.path() : "/nonexistent-dir"));
        screen.draw(0.55f);
        dp::render::Image image = gl.capture();
        ASSERT_EQ(image.width, 160);
        if (!pictures) {
            // Nothing but the clear: grey 114 everywhere.
            for (int y = 0; y < 120; y += 17)
                for (int x = 0; x < 160; x += 13)
                    EXPECT_TRUE(dp::render::pixelNear(image.at(x, y), dp::render::Rgba(114, 114, 114), 1));
            EXPECT_TRUE(dp::render::matchesGolden(image, "app_loading_055_plain"));
        } else {
            // Left of 88 px the bar picture, right of it the loader picture.
            dp::render::Rgba bar = image.at(40, 60);
            // (80, 10) lies left of 88 and must match the bar colour; (150, 110) lies right of it
            // and must differ by more than 20.
            EXPECT_TRUE(dp::render::pixelNear(image.at(80, 10), bar, 6));
            EXPECT_FALSE(dp::render::pixelNear(image.at(150, 110), bar, 20));
            EXPECT_TRUE(dp::render::matchesGolden(image, "app_loading_055_pictures"));
        }
    }
}

} // namespace
