// Fonts through the trace device: loading from a loose-file data set made
// here, the layouts' quads worked out by hand, the text frame, and what the
// draws leave alone.
#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "graphics/mini_font.h"
#include "graphics/texture_font.h"
#include "platform/d3d9/trace/trace_device.h"
#include "resources/rz_database.h"
#include "scene/camera_state.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceRecord;
using dp::createTraceDevice;

namespace {

// size 16, pads 2 x 2, a 64 x 64 texture. 'A': 8 x 16 texels drawn (w and h
// less the pads), yOffset 4, so g = 16 - 4 - 2 = 10: x -0.5 ... 0.5 about
// the cursor, y from (-10 - 16) / 16 = -1.625 to (16 - 10) / 16 = 0.375.
// 'B' is 12 wide (x -0.75 ... 0.75), at texel x 16. Code 200 at (32, 32).
dp::MiniFontDescription testFont(bool withCaret) {
    dp::MiniFontDescription f;
    f.size = 16;
    f.padX = 2;
    f.padY = 2;
    f.textureWidth = 64;
    f.textureHeight = 64;
    auto glyph = [&](int code, int x, int y, int width) {
        dp::FontGlyph& g = f.glyphs[size_t(code)];
        g.present = true;
        g.x = x;
        g.y = y;
        g.width = width;
        g.height = 18;
        g.yOffset = 4;
    };
    glyph('A', 0, 0, 10);
    glyph('B', 16, 0, 14);
    glyph(200, 32, 32, 10);
    if (withCaret)
        glyph('^', 48, 0, 6);
    return f;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createTraceDevice(320, 240);
        dir = std::filesystem::temp_directory_path() /
              ("dp-fonts-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        rt->database = &database;
        const auto png = fixtures::encodePng(64, 64, fixtures::solid(64, 64, {255, 255, 255, 255}));
        write("glyphs.png", std::string(png.begin(), png.end()));
        for (bool caret : {false, true}) {
            dp::MiniFontDescription f = testFont(caret);
            f.textureName = path("glyphs.png");
            write(caret ? "caret.mini" : "plain.mini", dp::writeMiniFont(f));
        }
    }
    void TearDown() override {
        rt.reset();
        device->Release();
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    dp::FontHandle load(const std::string& name) { return dp::createFontFromFile(*rt, path(name)); }

    struct Quad {
        float x0, x1, y0, y1; // top-left and bottom-right corners
    };
    // The quads drawn since the log was cleared, from their corners.
    std::vector<Quad> quads() const {
        std::vector<Quad> out;
        for (const TraceRecord* r : device->log().filter(TraceCall::DrawPrimitiveUP)) {
            EXPECT_EQ(r->u(0), DWORD(D3DPT_TRIANGLESTRIP));
            EXPECT_EQ(r->u(1), 2u);
            EXPECT_EQ(r->fvf, DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
            const D3DVECTOR tl = r->position(0), tr = r->position(1), bl = r->position(2), br = r->position(3);
            EXPECT_EQ(tl.y, tr.y);
            EXPECT_EQ(bl.y, br.y);
            EXPECT_EQ(tl.x, bl.x);
            EXPECT_EQ(tr.x, br.x);
            EXPECT_EQ(tl.z, 0.0f);
            out.push_back({tl.x, br.x, tl.y, br.y});
        }
        return out;
    }

    RZDatabaseFilesystem database;
    TraceDevice* device = nullptr;
    std::filesystem::path dir;
    std::unique_ptr<dp::Runtime> rt;
};

// The quads of each layout, by hand. Glyph tops are 1.625 above the line,
// bottoms 0.375 below it; each glyph advances 1.2 times its width.
TEST_F(FontTest, LayoutsPlaceEachGlyphAsWorkedOutByHand) {
    dp::FontHandle plain = load("plain");
    dp::FontHandle caret = load("caret");
    ASSERT_TRUE(plain && caret);
    const D3DXVECTOR3 at(0, 0, 0);
    using Draw = std::function<void()>;
    const float T = -1.625f, Bm = 0.375f; // top and bottom on the first line
    struct Case {
        const char* what;
        Draw draw;
        std::vector<Quad> want;
    };
    const dp::TextureFont& p = *plain.object;
    const dp::TextureFont& c = *caret.object;
    const Case cases[] = {
        {"AB", [&] { dp::drawString(*rt, p, at, 1, "AB"); }, {{-0.5f, 0.5f, T, Bm}, {0.45f, 1.95f, T, Bm}}},
        {"a space without a glyph is 1.2 * 0.3",
         [&] { dp::drawString(*rt, p, at, 1, "A B"); },
         {{-0.5f, 0.5f, T, Bm}, {0.81f, 2.31f, T, Bm}}},
        {"^ without a glyph is a space",
         [&] { dp::drawString(*rt, p, at, 1, "A^B"); },
         {{-0.5f, 0.5f, T, Bm}, {0.81f, 2.31f, T, Bm}}},
        {"^ with a glyph breaks the line",
         [&] { dp::drawString(*rt, c, at, 1, "A^B"); },
         {{-0.5f, 0.5f, T, Bm}, {-0.75f, 0.75f, T + 2, Bm + 2}}},
        {"a line feed always breaks",
         [&] { dp::drawString(*rt, p, at, 1, "A\nB"); },
         {{-0.5f, 0.5f, T, Bm}, {-0.75f, 0.75f, T + 2, Bm + 2}}},
        {"fixed with advance 0 and spacing 0 is drawString",
         [&] { dp::drawStringFixed(*rt, p, at, 1, 0, 0, "A\nB"); },
         {{-0.5f, 0.5f, T, Bm}, {-0.75f, 0.75f, T + 2, Bm + 2}}},
        {"fixed advance 0.5, spacing 3",
         [&] { dp::drawStringFixed(*rt, p, at, 1, 0.5f, 3, "AB C\nA"); },
         {{-0.5f, 0.5f, T, Bm}, {-0.15f, 1.35f, T, Bm}, {-0.5f, 0.5f, T + 3, Bm + 3}}},
        {"bytes above 127 are glyphs 128 to 255",
         [&] { dp::drawString(*rt, p, at, 1, "\xC8"); },
         {{-0.5f, 0.5f, T, Bm}}},
        // Block from (1, 0.5), 2 wide, 3 high: a line holds two A (the
        // cursor passes 1 + 2 after the second), the third line starts at
        // y 4.5, below the block's height 3, and is not drawn.
        {"block wraps and stops",
         [&] { dp::drawTextBlock(*rt, p, at, {1, 0.5f, 0}, {2, 3, 0}, 1, 0, 0, "AAAAAA"); },
         {{0.5f, 1.5f, T + 0.5f, Bm + 0.5f},
          {1.7f, 2.7f, T + 0.5f, Bm + 0.5f},
          {0.5f, 1.5f, T + 2.5f, Bm + 2.5f},
          {1.7f, 2.7f, T + 2.5f, Bm + 2.5f}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        device->log().clear();
        k.draw();
        const std::vector<Quad> got = quads();
        ASSERT_EQ(got.size(), k.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x0, k.want[i].x0, 1e-5f) << i;
            EXPECT_NEAR(got[i].x1, k.want[i].x1, 1e-5f) << i;
            EXPECT_NEAR(got[i].y0, k.want[i].y0, 1e-5f) << i;
            EXPECT_NEAR(got[i].y1, k.want[i].y1, 1e-5f) << i;
        }
    }
}

TEST_F(FontTest, TextureWindowsComeFromTheGlyphRecords) {
    dp::FontHandle plain = load("plain");
    ASSERT_TRUE(plain);
    dp::drawString(*rt, *plain.object, {0, 0, 0}, 1, "B\xC8");
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 2u);
    // B: u 16/64 ... 28/64, v 0 ... 16/64; code 200: u 32/64 ... 40/64, v 32/64 ... 48/64.
    const float want[2][4] = {{0.25f, 0.4375f, 0.0f, 0.25f}, {0.5f, 0.625f, 0.5f, 0.75f}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(draws[i]->texCoord(0).u, want[i][0]) << i;
        EXPECT_EQ(draws[i]->texCoord(3).u, want[i][1]) << i;
        EXPECT_EQ(draws[i]->texCoord(0).v, want[i][2]) << i;
        EXPECT_EQ(draws[i]->texCoord(3).v, want[i][3]) << i;
        EXPECT_EQ(draws[i]->texCoord(1).v, want[i][2]) << i; // top right
        EXPECT_EQ(draws[i]->texCoord(2).u, want[i][0]) << i; // bottom left
    }
}

TEST_F(FontTest, TheCircleTurnsEachGlyphAndStopsAfterOneTurn) {
    dp::FontHandle plain = load("plain");
    ASSERT_TRUE(plain);
    // Radius 2 at size 1: each A (advance 1) turns 1.2 / 2 radians as an
    // arc, atan2(1.2, 2) = 0.5404; 12 fit before 6.2.
    dp::drawStringCircle(*rt, *plain.object, {0, 0, 0}, 1, 2, 0, std::string(20, 'A'));
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    EXPECT_EQ(draws.size(), 12u);
    ASSERT_GE(draws.size(), 2u);
    // The first at the top of the circle, upright: cursor (0, -2).
    const D3DVECTOR tl = draws[0]->position(0);
    EXPECT_NEAR(tl.x, -0.5f, 1e-5f);
    EXPECT_NEAR(tl.y, -2 - 1.625f, 1e-5f);
    // The second turned by t = atan2(1.2, 2) about its cursor (2 sin t, -2 cos t).
    const float t = std::atan2(1.2f, 2.0f);
    const float x = -0.5f, y = -1.625f;
    const D3DVECTOR tl2 = draws[1]->position(0);
    EXPECT_NEAR(tl2.x, x * std::cos(t) - y * std::sin(t) + 2 * std::sin(t), 1e-5f);
    EXPECT_NEAR(tl2.y, y * std::cos(t) + x * std::sin(t) - 2 * std::cos(t), 1e-5f);
    // A glyph-less space turns twice as far: atan2(2 * 1.2 * 0.3, 2).
    device->log().clear();
    dp::drawStringCircle(*rt, *plain.object, {0, 0, 0}, 1, 2, 0, " A");
    const auto spaced = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(spaced.size(), 1u);
    const float s = std::atan2(0.72f, 2.0f);
    EXPECT_NEAR(spaced[0]->position(0).x, x * std::cos(s) - y * std::sin(s) + 2 * std::sin(s), 1e-5f);
}

TEST_F(FontTest, DrawCharacterDrawsTheFirstGlyphFromTheCursor) {
    dp::FontHandle plain = load("plain");
    ASSERT_TRUE(plain);
    dp::drawCharacter(*rt, *plain.object, {0, 0, 0}, 1, "BA");
    std::vector<Quad> got = quads();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x0, 0.0f);
    EXPECT_EQ(got[0].x1, 1.5f);
    EXPECT_EQ(got[0].y0, -1.625f);
    // Nothing at all for an empty text or a first character without glyph.
    for (const char* text : {"", "CA"}) {
        device->log().clear();
        dp::drawCharacter(*rt, *plain.object, {0, 0, 0}, 1, text);
        EXPECT_TRUE(device->log().empty()) << text;
    }
}

// Camera at (0, 0, -10) looking at the origin, y up: f = (0, 0, -1),
// s = up x f = (-1, 0, 0), u = (0, 1, 0). The frame's rows are (-s), (-u),
// (f): (1, 0, 0), (0, -1, 0), (0, 0, -1); times size 2, moved to (1, 2, 3).
TEST_F(FontTest, TheTextFrameIsSetForTheDrawAndPutBack) {
    dp::FontHandle plain = load("plain");
    ASSERT_TRUE(plain);
    dp::CameraState& camera = rt->get<dp::CameraState>();
    camera.cameraEye = {0, 0, -10};
    camera.cameraTarget = {0, 0, 0};
    camera.cameraUp = {0, 1, 0};
    D3DMATRIX before{};
    before._11 = before._22 = before._33 = before._44 = 3.0f;
    device->SetTransform(D3DTS_WORLD, &before);
    // A quarter turn of the first fudge angle turns s and f about u:
    // s = (0, 0, 1), f = (-1, 0, 0); strings use it, drawCharacter does not.
    rt->get<dp::BillboardFudge>().first = 1.5707964f;

    const float plainFrame[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -2, 0, 1, 2, 3, 1};
    const float fudgedFrame[16] = {0, 0, -2, 0, 0, -2, 0, 0, -2, 0, 0, 0, 1, 2, 3, 1};
    struct Case {
        const char* what;
        std::function<void()> draw;
        const float* frame;
    };
    const Case cases[] = {
        {"drawCharacter", [&] { dp::drawCharacter(*rt, *plain.object, {1, 2, 3}, 2, "A"); }, plainFrame},
        {"drawString", [&] { dp::drawString(*rt, *plain.object, {1, 2, 3}, 2, "A"); }, fudgedFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->log().clear();
        c.draw();
        const auto sets = device->log().filter(TraceCall::SetTransform);
        ASSERT_EQ(sets.size(), 2u);
        const D3DMATRIX& world = sets[0]->get<D3DMATRIX>(1);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR((&world._11)[i], c.frame[i], 1e-6f) << i;
        // Read before, put back after the draw.
        const auto& records = device->log().records();
        EXPECT_EQ(records.front().call, TraceCall::GetTransform);
        EXPECT_EQ(records.back().call, TraceCall::SetTransform);
        const D3DMATRIX& restored = sets[1]->get<D3DMATRIX>(1);
        EXPECT_EQ(restored._11, 3.0f);
        EXPECT_EQ(restored._44, 3.0f);
        // The font texture stays on stage 0; no render or stage state.
        EXPECT_EQ(device->state().textures[0], static_cast<IDirect3DBaseTexture9*>(plain.object->texture.object));
        EXPECT_EQ(device->log().count(TraceCall::SetRenderState), 0u);
        EXPECT_EQ(device->log().count(TraceCall::SetTextureStageState), 0u);
        EXPECT_EQ(device->log().count(TraceCall::SetSamplerState), 0u);
    }
}

TEST_F(FontTest, TwoLoadsGiveOneFontAndFailuresAreNotKept) {
    dp::FontHandle a = load("plain");
    dp::FontHandle b = load("plain");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.object, b.object);
    EXPECT_EQ(*a.count, 3); // the cache's reference and two handles

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dp::FontHandle missing = load("nothing");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(missing);
    EXPECT_EQ(out, ""); // silent where scripts' output goes
    EXPECT_EQ(err, "demoplayer: font \"" + path("nothing.mini") + "\": missing from the data set\n");

    // A description whose texture is not there.
    dp::MiniFontDescription f = testFont(false);
    f.textureName = path("absent.png");
    write("notexture.mini", dp::writeMiniFont(f));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dp::FontHandle noTexture = load("notexture");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load font texture\n");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(noTexture);
    EXPECT_EQ(rt->get<dp::FontCache>().fonts.size(), 1u);

    // Damaged: one line naming the resource and what is missing.
    write("damaged.mini", "16 2 2\r\n0 0 64");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load("damaged"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demoplayer: font \"" + path("damaged.mini") + "\": missing the texture height; no font made\n");
}

// Runtime slots go in no fixed order; the cached fonts' count cells must
// outlive them (AddressSanitizer checks the writes).
TEST_F(FontTest, ARuntimeHoldingFontsDiesCleanly) {
    dp::FontHandle kept = load("plain");
    ASSERT_TRUE(kept);
    load("caret");
    kept.reset();
    rt.reset();
}

} // namespace
