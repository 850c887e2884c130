/*
 * Exercises the dp texture operations against a tracing device: creation and size limits, the
 * shared render-target pool, the shared registries, sampler states, render-to-texture, overlays,
 * copies, the texel operations noise, blur and fill, and loading from files through a filesystem
 * database. Each fixture builds a fresh Runtime bound to the fixture's device. Most tests record
 * the device log size before a call and then filter the records after that mark by call kind, so
 * the assertions see only the calls the operation under test made. A handle exposes an object
 * pointer, a shared count cell and an owns flag, and tests read *count to see how many holders
 * share one texture.
 */
#include "core/runtime.h"
#include "graphics/texture_ops.h"
#include "graphics/texture_state.h"
#include "resources/rz_database.h"
#include "texture_fixtures.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using dp::TraceCall;
using dp::TracePixels;
using dp::TraceRecord;
using dp::traceReadPixel;
using dp::tracePixels;

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

using namespace fixtures;

class TextureOpsTest : public TraceDeviceTest {
protected:
    void SetUp() override {
        TraceDeviceTest::SetUp();
        rt = std::make_unique<dp::Runtime>();
        // Binding the fixture's device means every texture call lands in the trace log.
        rt->device = device;
    }
    void TearDown() override {
        rt.reset(); // drops the pool and registries while the device lives
        TraceDeviceTest::TearDown();
    }
    // Reads the level-0 description; if GetLevelDesc fails, the result stays zeroed.
    static D3DSURFACE_DESC desc(const dp::TextureHandle& t) {
        D3DSURFACE_DESC d{};
        t.object->GetLevelDesc(0, &d);
        return d;
    }
    // Returns the matching records in log order, so index 0 is the first such call made after the
    // mark.
    std::vector<const TraceRecord*> after(size_t mark, TraceCall call) const {
        std::vector<const TraceRecord*> out;
        for (size_t i = mark; i < device->log().size(); ++i)
            if (device->log()[i].call == call)
                out.push_back(&device->log()[i]);
        return out;
    }

    std::unique_ptr<dp::Runtime> rt;
};

TEST_F(TextureOpsTest, RenderTargetSizeComparesOnlyTheWidthWithTheScreen) {
    struct Case {
        int w, h;
        UINT ew, eh;
    };
    // A width above the screen's makes the whole target screen-sized (2048 x 2048 and 801 x 50
    // both become 800 x 600), while a height above 600 is kept as long as the width fits (512 x
    // 1024).
    for (Case c : {Case{2048, 2048, 800, 600}, Case{512, 1024, 512, 1024}, Case{800, 50, 800, 50},
                   Case{801, 50, 800, 600}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        for (bool mipmapped : {false, true}) {
            dp::TextureHandle t = dp::createRenderTarget(*rt, c.w, c.h, mipmapped);
            ASSERT_TRUE(t);
            EXPECT_EQ(desc(t).Width, c.ew);
            EXPECT_EQ(desc(t).Height, c.eh);
            EXPECT_EQ(desc(t).Pool, D3DPOOL_DEFAULT);
            EXPECT_EQ(desc(t).Usage, D3DUSAGE_RENDERTARGET | (mipmapped ? D3DUSAGE_AUTOGENMIPMAP : 0u));
            // A freshly created target has exactly one holder, its handle, which owns it.
            EXPECT_EQ(*t.count, 1);
            EXPECT_TRUE(t.owns);
        }
    }
}

TEST_F(TextureOpsTest, CommonRenderTargetPoolIsKeyedOnTheRequestedValues) {
    // The pool key is all four requested values, so a change in any one of them gives a separate
    // target.
    dp::TextureHandle a = dp::getCommonRenderTarget(*rt, 1, 0, 256, 256);
    dp::TextureHandle b = dp::getCommonRenderTarget(*rt, 1, 0, 256, 256);
    dp::TextureHandle otherKey = dp::getCommonRenderTarget(*rt, 2, 0, 256, 256);
    dp::TextureHandle mipmapped = dp::getCommonRenderTarget(*rt, 1, 1, 256, 256);
    dp::TextureHandle otherSize = dp::getCommonRenderTarget(*rt, 1, 0, 256, 128);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.object, b.object);
    EXPECT_EQ(*a.count, 3); // pool record + two handles
    EXPECT_NE(otherKey.object, a.object);
    EXPECT_NE(mipmapped.object, a.object);
    EXPECT_NE(otherSize.object, a.object);
    EXPECT_EQ(desc(otherKey).Width, 256u);
    // The records keep the requested values, so an oversized request is
    // found again under its own numbers although its target is screen-sized.
    dp::TextureHandle big1 = dp::getCommonRenderTarget(*rt, 7, 0, 4000, 10);
    dp::TextureHandle big2 = dp::getCommonRenderTarget(*rt, 7, 0, 4000, 10);
    EXPECT_EQ(big1.object, big2.object);
    EXPECT_EQ(desc(big1).Width, 800u);
    // Five distinct keys: (1,0,256,256), (2,0,256,256), (1,1,256,256), (1,0,256,128) and
    // (7,0,4000,10); b and big2 reused existing records.
    EXPECT_EQ(rt->get<dp::TextureState>().renderTargetPool.size(), 5u);
}

TEST_F(TextureOpsTest, BadSizesGiveEmptyHandlesAndOneWarning) {
    struct Case {
        int w, h;
    };
    // The live-resource snapshot shows that failed creations leave nothing allocated on the
    // device.
    const long before = device->liveResourceCount();
    // Zero, negative and oversized values are tried in each dimension; each must give an empty
    // handle and exactly one line on stderr.
    for (Case c : {Case{0, 16}, Case{16, 0}, Case{-5, 16}, Case{16, -1}, Case{100000, 16}, Case{16, 100000}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dp::createTexture(*rt, c.w, c.h));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The stderr capture only keeps the cube warnings out of the test output; their lines are not
    // counted.
    for (int edge : {0, -3, 100000}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dp::createCubeTexture(*rt, edge)) << edge;
        testing::internal::GetCapturedStderr();
    }
    // A render target wider than the screen is clamped, but not a tall one.
    testing::internal::CaptureStderr();
    // A width of 512 is within the screen, so the oversized height is not clamped and the creation
    // fails, unlike the 2048-wide case above.
    EXPECT_FALSE(dp::createRenderTarget(*rt, 512, 100000, false));
    EXPECT_FALSE(dp::createRenderTarget(*rt, -1, 100, false));
    EXPECT_FALSE(dp::createCubeRenderTarget(*rt, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(device->liveResourceCount(), before);
}

TEST_F(TextureOpsTest, CreatedTexturesHaveAFullChainAndCubesTheirEdge) {
    dp::TextureHandle t = dp::createTexture(*rt, 64, 32);
    ASSERT_TRUE(t);
    // 64 x 32 gets levels 64, 32, 16, 8, 4, 2 and 1, so the longer side sets the count of 7.
    EXPECT_EQ(t.object->GetLevelCount(), 7u);
    EXPECT_EQ(desc(t).Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc(t).Format, D3DFMT_A8R8G8B8);
    dp::CubeTextureHandle cube = dp::createCubeTexture(*rt, 32);
    ASSERT_TRUE(cube);
    // The 32 edge gives the levels 32 down to 1, six in all.
    EXPECT_EQ(cube.object->GetLevelCount(), 6u);
    dp::CubeTextureHandle cubeTarget = dp::createCubeRenderTarget(*rt, 5000);
    ASSERT_TRUE(cubeTarget);
    D3DSURFACE_DESC d{};
    cubeTarget.object->GetLevelDesc(0, &d);
    // An edge of 5000 is clamped to the 800 screen width, and the cube target has a single level.
    EXPECT_EQ(d.Width, 800u);
    EXPECT_EQ(cubeTarget.object->GetLevelCount(), 1u);
}

TEST_F(TextureOpsTest, CountCellsAreReusedOnceTheirTextureIsGone) {
    const size_t cellsBefore = rt->countCells.size();
    // Each handle is destroyed at the end of its iteration, so its count cell becomes free for the
    // next creation; 50 cycles may grow the cell list by at most one.
    for (int i = 0; i < 50; ++i) {
        dp::TextureHandle t = dp::createTexture(*rt, 8, 8);
        ASSERT_TRUE(t);
    }
    EXPECT_LE(rt->countCells.size(), cellsBefore + 1);
}

TEST_F(TextureOpsTest, SharedRegistriesAreSeparateAndWarnOnUnknownIds) {
    dp::TextureHandle t = dp::createTexture(*rt, 4, 4);
    dp::setSharedTexture(*rt, "glow", t);
    EXPECT_EQ(dp::getSharedTexture(*rt, "glow").object, t.object);
    EXPECT_EQ(*t.count, 2); // the registry holds one reference

    struct Case {
        const char* what;
        std::function<bool()> emptyResult;
    };
    // Every miss prints the same warning with the requested id, even from the cube and volume
    // registries, whose message also names registerSharedTexture; either id is accepted because
    // the cases look up different ones.
    const Case cases[] = {
        {"cube registry does not see plain textures", [&] { return !dp::getSharedCubeTexture(*rt, "glow"); }},
        {"volume registry does not see plain textures", [&] { return !dp::getSharedVolumeTexture(*rt, "glow"); }},
        {"names are case-sensitive", [&] { return !dp::getSharedTexture(*rt, "Glow"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.emptyResult());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(out == "WARNING registerSharedTexture - unknown id: glow\n" ||
                    out == "WARNING registerSharedTexture - unknown id: Glow\n")
            << out;
    }
    // Setting again replaces the entry.
    dp::TextureHandle other = dp::createTexture(*rt, 4, 4);
    dp::setSharedTexture(*rt, "glow", other);
    EXPECT_EQ(dp::getSharedTexture(*rt, "glow").object, other.object);
    // Replacing the entry drops the registry's reference to t, leaving its own handle as the only
    // holder.
    EXPECT_EQ(*t.count, 1);
    dp::CubeTextureHandle cube = dp::createCubeTexture(*rt, 4);
    dp::setSharedCubeTexture(*rt, "sky", cube);
    EXPECT_EQ(dp::getSharedCubeTexture(*rt, "sky").object, cube.object);
}

TEST_F(TextureOpsTest, SamplerFilterKinds) {
    struct Case {
        int kind;
        DWORD filter;
        bool anisotropy;
    };
    // Kind 2 gives anisotropic filtering plus a fourth call setting MAXANISOTROPY to 7; 1 and -1
    // give linear; 0, 3 and -2 give point.
    for (Case c : {Case{2, D3DTEXF_ANISOTROPIC, true}, Case{1, D3DTEXF_LINEAR, false}, Case{-1, D3DTEXF_LINEAR, false},
                   Case{0, D3DTEXF_POINT, false}, Case{3, D3DTEXF_POINT, false}, Case{-2, D3DTEXF_POINT, false}}) {
        SCOPED_TRACE(c.kind);
        const size_t mark = device->log().size();
        dp::setSamplerFilter(*rt, 3, c.kind);
        const auto calls = after(mark, TraceCall::SetSamplerState);
        ASSERT_EQ(calls.size(), c.anisotropy ? 4u : 3u);
        const DWORD states[3] = {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};
        for (int i = 0; i < 3; ++i) {
            // The calls come in the order mag, min, mip, each aimed at sampler 3.
            EXPECT_EQ(calls[size_t(i)]->u(0), 3u);
            EXPECT_EQ(calls[size_t(i)]->u(1), states[i]);
            EXPECT_EQ(calls[size_t(i)]->u(2), c.filter);
        }
        if (c.anisotropy) {
            EXPECT_EQ(calls[3]->u(1), DWORD(D3DSAMP_MAXANISOTROPY));
            EXPECT_EQ(calls[3]->u(2), 7u);
        }
    }
}

TEST_F(TextureOpsTest, SamplerRepeatStyle) {
    // In Direct3D 9, 1, 2 and 3 are D3DTADDRESS_WRAP, MIRROR and CLAMP, so mode 0 shares mode 1's
    // wrap, and U and V always get the same mode.
    for (auto [mode, expected] : {std::pair{0, 1u}, std::pair{1, 1u}, std::pair{2, 2u}, std::pair{3, 3u}}) {
        const size_t mark = device->log().size();
        dp::setSamplerRepeatStyle(*rt, 1, mode);
        const auto calls = after(mark, TraceCall::SetSamplerState);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0]->u(1), DWORD(D3DSAMP_ADDRESSU));
        EXPECT_EQ(calls[1]->u(1), DWORD(D3DSAMP_ADDRESSV));
        EXPECT_EQ(calls[0]->u(2), expected);
        EXPECT_EQ(calls[1]->u(2), expected);
    }
}

TEST_F(TextureOpsTest, ClearColourOfRenderToTexture) {
    struct Case {
        D3DXCOLOR colour;
        uint32_t argb;
    };
    // Each channel becomes channel * 255 converted to an integer and masked to 8 bits, with the
    // top byte forced to 0xFF: 0.5 gives 127.5, truncated to 0x7F.
    const Case cases[] = {
        {D3DXCOLOR(1, 0.5f, 0, 0), 0xFFFF7F00u}, // alpha of the colour is ignored
        {D3DXCOLOR(0, 0, 0, 1), 0xFF000000u},
        {D3DXCOLOR(2, 0, 0, 1), 0xFFFE0000u},     // 510: low 8 bits
        {D3DXCOLOR(-1, 0, 0, 1), 0xFF010000u},    // -255: low 8 bits of the two's complement
        {D3DXCOLOR(NAN, 0, 1e30f, 1), 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dp::renderToTextureClearColour(c.colour), c.argb);
}

TEST_F(TextureOpsTest, RenderToTextureClearsDrawsAndRestoresTheTarget) {
    dp::TextureHandle target = dp::createRenderTarget(*rt, 64, 64, false);
    ASSERT_TRUE(target);
    IDirect3DSurface9* previous = nullptr;
    // GetRenderTarget adds a reference, which is why both surfaces are released at the end.
    device->GetRenderTarget(0, &previous);
    const size_t mark = device->log().size();
    dp::renderToTexture(*rt, target, "nobody", "nothing", D3DXCOLOR(1, 0.5f, 0, 1));
    const auto sets = after(mark, TraceCall::SetRenderTarget);
    ASSERT_EQ(sets.size(), 2u);
    // The first switch goes to the texture's surface, and the second restores the saved one.
    EXPECT_NE(sets[0]->object(1), previous);
    EXPECT_EQ(sets[1]->object(1), previous);
    const auto clears = after(mark, TraceCall::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->u(2), DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[0]->u(3), 0xFFFF7F00u);
    // The fifth argument is the depth clear value, 1.0.
    EXPECT_FLOAT_EQ(clears[0]->f(4), 1.0f);
    EXPECT_EQ(after(mark, TraceCall::BeginScene).size(), 1u);
    EXPECT_EQ(after(mark, TraceCall::EndScene).size(), 1u);
    // The cleared colour is in the texture.
    const TracePixels* px = tracePixels(target.object, 0);
    ASSERT_NE(px, nullptr);
    // The alpha byte is masked off; 0xFF7F00 is the RGB of (1, 0.5, 0) under the mapping tested
    // above.
    EXPECT_EQ(traceReadPixel(*px, 10, 10) & 0xFFFFFFu, 0xFF7F00u);
    IDirect3DSurface9* now = nullptr;
    device->GetRenderTarget(0, &now);
    EXPECT_EQ(now, previous);
    now->Release();
    previous->Release();
}

TEST_F(TextureOpsTest, RenderToTextureInsideASceneLeavesTheSceneOpen) {
    dp::TextureHandle target = dp::createRenderTarget(*rt, 32, 32, false);
    // With a scene already open, renderToTexture must neither end it nor open another; the test's
    // own EndScene succeeding proves the scene is still open.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    const size_t mark = device->log().size();
    dp::renderToTexture(*rt, target, "s", "f", D3DXCOLOR(0, 0, 0, 1));
    EXPECT_EQ(after(mark, TraceCall::EndScene).size(), 0u);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(TextureOpsTest, OverlayVertices) {
    dp::TextureHandle t = dp::createTexture(*rt, 16, 16);
    ASSERT_TRUE(t);
    struct Expected {
        float x, y, u, v;
    };
    struct Case {
        const char* what;
        std::function<void()> draw;
        DWORD fvf;
        UINT stride;
        Expected v[4];
    };
    // The screen size differs from the 800 x 600 render target, so the cases show which size each
    // function uses: renderOverlay spans the render target, and renderScaledOverlay scales by the
    // screen (0.5 * 640 = 320 wide, 1 * 480 = 480 high, top -0.5 * 480 = -240).
    rt->screenWidth = 640;
    rt->screenHeight = 480;
    const Case cases[] = {
        {"renderOverlay at (10, 20): the render target is 800 x 600",
         [&] { dp::renderOverlay(*rt, t, 10, 20); },
         D3DFVF_XYZRHW | D3DFVF_TEX1,
         24,
         {{10, 20, 0, 0}, {810, 20, 1, 0}, {10, 620, 0, 1}, {810, 620, 1, 1}}},
        {"renderScaledOverlay(0.25, -0.5, 0.5, 1) on a 640 x 480 screen",
         [&] { dp::renderScaledOverlay(*rt, t, 0.25f, -0.5f, 0.5f, 1.0f); },
         D3DFVF_XYZRHW | D3DFVF_TEX1,
         24,
         {{320, -240, 0, 0}, {640, -240, 1, 0}, {320, 240, 0, 1}, {640, 240, 1, 1}}},
        {"renderOverlayForVertexShader",
         [&] { dp::renderOverlayForVertexShader(*rt, t); },
         D3DFVF_XYZ | D3DFVF_TEX1,
         20,
         {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}}},
    };
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = device->log().size();
        c.draw();
        const auto draws = after(mark, TraceCall::DrawPrimitiveUP);
        ASSERT_EQ(draws.size(), 1u);
        const TraceRecord& d = *draws[0];
        EXPECT_EQ(d.u(0), DWORD(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(d.u(1), 2u);
        EXPECT_EQ(d.fvf, c.fvf);
        EXPECT_EQ(d.vertexStride, c.stride);
        // The texture coordinates are the last two floats: at 16 for x, y, z, rhw, u, v (stride
        // 24) and at 12 for x, y, z, u, v (stride 20).
        const UINT uvOffset = c.stride - 8;
        for (UINT i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(d.vertexAt<float>(i, 0), c.v[i].x) << i;
            EXPECT_FLOAT_EQ(d.vertexAt<float>(i, 4), c.v[i].y) << i;
            // z is 0 for every vertex.
            EXPECT_FLOAT_EQ(d.vertexAt<float>(i, 8), 0.0f) << i;
            if (c.stride == 24) {
                // Only the pre-transformed layout has an rhw field, which must be 1.
                EXPECT_FLOAT_EQ(d.vertexAt<float>(i, 12), 1.0f) << i;
            }
            EXPECT_FLOAT_EQ(d.vertexAt<float>(i, uvOffset), c.v[i].u) << i;
            EXPECT_FLOAT_EQ(d.vertexAt<float>(i, uvOffset + 4), c.v[i].v) << i;
        }
        // z writes off around the draw and back on after, texture on stage 0.
        const auto states = after(mark, TraceCall::SetRenderState);
        // Exactly two state changes are made: z writes are switched off, then back on; only the
        // second one's value is checked.
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0]->u(0), DWORD(D3DRS_ZWRITEENABLE));
        EXPECT_EQ(states[0]->u(1), 0u);
        EXPECT_EQ(states[1]->u(1), 1u);
        const auto textures = after(mark, TraceCall::SetTexture);
        ASSERT_EQ(textures.size(), 1u);
        EXPECT_EQ(textures[0]->u(0), 0u);
        EXPECT_EQ(textures[0]->object(1), static_cast<IUnknown*>(t.object));
    }
    device->EndScene();
}

TEST_F(TextureOpsTest, EmptyHandlesDoNothing) {
    dp::TextureHandle empty;
    // The negative sentinels show that getTextureSize leaves its outputs untouched for an empty
    // handle.
    int w = -7, h = -9;
    const size_t mark = device->log().size();
    dp::renderOverlay(*rt, empty, 0, 0);
    dp::renderScaledOverlay(*rt, empty, 0, 0, 1, 1);
    dp::renderOverlayForVertexShader(*rt, empty);
    dp::renderToTexture(*rt, empty, "a", "b", D3DXCOLOR(1, 1, 1, 1));
    dp::copyFromBackBuffer(*rt, empty);
    dp::copyTexture(*rt, empty, empty);
    dp::noiseTexture(empty, 4, 2);
    dp::blurTexture(empty, 3, 3, 1);
    dp::fillTexture(*rt, empty, "a", "b");
    dp::setCurrentTexture(*rt, empty, 0);
    dp::getTextureSize(empty, w, h);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -9);
    // No device call at all is made for an empty handle, whatever the operation.
    EXPECT_EQ(device->log().size(), mark);
}

TEST_F(TextureOpsTest, SizesAndBindings) {
    dp::TextureHandle t = dp::createTexture(*rt, 48, 16);
    int w = 0, h = 0;
    dp::getTextureSize(t, w, h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 16);
    // This is the 800 x 600 back buffer, not the screenWidth and screenHeight fields of the
    // runtime.
    dp::getRenderTargetSize(*rt, w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    dp::setCurrentTexture(*rt, t, 2);
    EXPECT_EQ(device->log().last(TraceCall::SetTexture)->object(1), static_cast<IUnknown*>(t.object));
    dp::removeCurrentTexture(*rt, 2);
    // Removing the texture binds null to the same stage.
    EXPECT_TRUE(device->log().last(TraceCall::SetTexture)->isNull(1));
}

TEST_F(TextureOpsTest, CopiesUseTheDeviceCopyCalls) {
    dp::TextureHandle target = dp::createRenderTarget(*rt, 64, 64, false);
    size_t mark = device->log().size();
    dp::copyFromBackBuffer(*rt, target);
    auto stretches = after(mark, TraceCall::StretchRect);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0]->result, D3D_OK);
    // The fifth argument of StretchRect is the filter, here linear.
    EXPECT_EQ(stretches[0]->u(4), DWORD(D3DTEXF_LINEAR));

    dp::TextureHandle a = dp::createTexture(*rt, 8, 8), b = dp::createTexture(*rt, 8, 8);
    mark = device->log().size();
    dp::copyTexture(*rt, a, b);
    EXPECT_EQ(after(mark, TraceCall::UpdateSurface).size(), 1u);
}

// copyTo asks for UpdateSurface between two managed textures, which
// Direct3D refuses (the source must be in system memory): the destination
// keeps its texels, as the data sets saw on Windows.
TEST_F(TextureOpsTest, CopyToBetweenScriptTexturesLeavesTheDestinationUnchanged) {
    // Both are managed textures, so the copy below goes through UpdateSurface from one managed
    // texture to another.
    dp::TextureHandle a = dp::createTexture(*rt, 8, 8), b = dp::createTexture(*rt, 8, 8);
    ASSERT_TRUE(a.object && b.object);
    for (auto [t, byte] : {std::pair{a.object, 0xCC}, std::pair{b.object, 0x33}}) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 8; ++y)
            std::memset(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, byte, 8 * 4);
        t->UnlockRect(0);
    }
    // The destination bytes are captured before the copy so they can be compared after it.
    const std::vector<uint8_t> before = tracePixels(b.object, 0)->bytes;
    const size_t mark = device->log().size();
    dp::copyTexture(*rt, a, b);
    const auto copies = after(mark, TraceCall::UpdateSurface);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(FAILED(copies[0]->result));
    EXPECT_EQ(tracePixels(b.object, 0)->bytes, before);
}

TEST_F(TextureOpsTest, NoiseWritesGreyTexelsAndRebuildsMips) {
    dp::TextureHandle t = dp::createTexture(*rt, 32, 32);
    // An octave request of 0.5 counts as one octave, by the noiseOctaves rule.
    dp::noiseTexture(t, 4.0f, 0.5f);
    const TracePixels* level0 = tracePixels(t.object, 0);
    ASSERT_NE(level0, nullptr);
    std::set<uint32_t> seen;
    for (UINT y = 0; y < 32; ++y)
        for (UINT x = 0; x < 32; ++x) {
            const uint32_t c = traceReadPixel(*level0, x, y);
            // A texel equal to its low byte repeated four times is grey, with alpha equal to the
            // grey value.
            EXPECT_EQ(c, (c & 0xFF) * 0x01010101u);
            seen.insert(c);
        }
    EXPECT_GT(seen.size(), 10u);
    // The 1 x 1 level holds the average, not the zeros it was made with.
    const TracePixels* last = tracePixels(t.object, 5);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(traceReadPixel(*last, 0, 0), 0u);
}

TEST_F(TextureOpsTest, BlurOfAConstantTextureThroughALockWithPadding) {
    // Padding makes Pitch larger than 32 bytes, so the blur must step rows by Pitch and not by
    // width * 4.
    device->setPitchPadding(12);
    dp::TextureHandle t = dp::createTexture(*rt, 8, 8);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t.object->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, "\x10\x20\x30\x40", 4);
    t.object->UnlockRect(0);
    // A constant texture blurs to itself, so any texel other than the bytes 10 20 30 40, which
    // read back as 0x40302010, shows misplaced rows or edge handling.
    dp::blurTexture(t, 3, 3, 1);
    const TracePixels* px = tracePixels(t.object, 0);
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(traceReadPixel(*px, x, y), 0x40302010u);
}

TEST_F(TextureOpsTest, FillWithoutAFunctionWritesZeros) {
    dp::TextureHandle t = dp::createTexture(*rt, 4, 2);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t.object->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::memset(lr.pBits, 0x77, size_t(lr.Pitch) * 2);
    t.object->UnlockRect(0);
    // With no such scriplet function, every texel is zeroed, overwriting the 0x77 prefill.
    dp::fillTexture(*rt, t, "missing", "fn");
    const TracePixels* px = tracePixels(t.object, 0);
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(traceReadPixel(*px, x, y), 0u);
}

TEST_F(TextureOpsTest, TexelOperationsSkipTexturesTheyCannotLock) {
    // A D3DPOOL_DEFAULT render target cannot be locked, so each texel operation is refused.
    dp::TextureHandle target = dp::createRenderTarget(*rt, 16, 16, false);
    const size_t mark = device->log().size();
    dp::noiseTexture(target, 4, 1);
    dp::blurTexture(target, 2, 2, 0);
    dp::fillTexture(*rt, target, "s", "f");
    // Each operation asks for the texels, is refused, and writes nothing:
    // no lock succeeds, so nothing is unlocked either.
    const auto locks = after(mark, TraceCall::TextureLockRect);
    // At least two of the three operations must attempt a lock.
    EXPECT_GE(locks.size(), 2u);
    for (const TraceRecord* lock : locks)
        EXPECT_TRUE(FAILED(lock->result));
    EXPECT_TRUE(after(mark, TraceCall::TextureUnlockRect).empty());
}

class TextureFileTest : public TextureOpsTest {
protected:
    void SetUp() override {
        TextureOpsTest::SetUp();
        // The directory name carries the process id and the test name, so concurrent runs and
        // tests use separate directories.
        dir = std::filesystem::temp_directory_path() /
              ("dp-textures-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        database = std::make_unique<RZDatabaseFilesystem>();
        rt->database = database.get();
    }
    void TearDown() override {
        // rt is reset before the database it points at, then the device fixture's teardown is
        // called directly, since rt has already been released here.
        rt.reset();
        database.reset();
        std::filesystem::remove_all(dir);
        TraceDeviceTest::TearDown();
    }
    // Returns the full path, which the tests pass to the loaders as the texture name.
    std::string write(const std::string& name, const Bytes& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    std::filesystem::path dir;
    std::unique_ptr<RZDatabaseFilesystem> database;
};

TEST_F(TextureFileTest, LoadsAreSharedByName) {
    const std::string name = write("a.png", encodePng(4, 4, gradient(4, 4)));
    dp::TextureHandle a = dp::createTextureFromFile(*rt, name, false);
    dp::TextureHandle b = dp::createTextureFromFile(*rt, name, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.object, b.object);
    // Two handles plus one more holder, as with the render-target pool.
    EXPECT_EQ(*a.count, 3);
    D3DSURFACE_DESC d{};
    a.object->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Usage & D3DUSAGE_DYNAMIC, 0u); // the first load decides
}

TEST_F(TextureFileTest, UndecodableImagesWarnOnceAndGiveANullTexture) {
    const std::string name = write("broken.png", Bytes(64, 0x42));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dp::TextureHandle a = dp::createTextureFromFile(*rt, name, false);
    // The second load is served from the cache, so stdout holds only one error line.
    dp::TextureHandle b = dp::createTextureFromFile(*rt, name, false); // cached: no second warning
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Error loading texture (" + name + ")\n");
    EXPECT_NE(err.find(name), std::string::npos);
    EXPECT_FALSE(a.object);
    // The cached entry gives a count cell even though the texture is null, unlike the missing-file
    // case below.
    EXPECT_NE(a.count, nullptr); // bound, to null
    int w = 5, h = 6;
    dp::getTextureSize(a, w, h);
    // With a null object, getTextureSize leaves the outputs as they were.
    EXPECT_EQ(w, 5);
}

TEST_F(TextureFileTest, MissingFilesGiveAnEmptyHandleAndAMessageNamingThem) {
    const std::string name = (dir / "nothing.png").string();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dp::TextureHandle t = dp::createTextureFromFile(*rt, name, false);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(t);
    // A missing file gets no cache entry, so not even a count cell is bound.
    EXPECT_EQ(t.count, nullptr);
    EXPECT_EQ(out, ""); // the quoted warning is for files that exist but cannot be used
    EXPECT_NE(err.find("\"" + name + "\": missing"), std::string::npos) << err;
}

TEST_F(TextureFileTest, CubeAndVolumeLoadsCheckTheKind) {
    Bytes faces;
    for (int i = 0; i < 6; ++i) {
        // Six solid 2 x 2 faces are concatenated, with the red channel differing per face.
        const Bytes f = bgra(solid(2, 2, {uint8_t(i * 40), 0, 0, 255}));
        faces.insert(faces.end(), f.begin(), f.end());
    }
    const std::string cubeName = write("sky.dds", ddsFile(2, 2, 1, ddsA8R8G8B8(), faces, DdsShape::Cube));
    const std::string pngName = write("flat.png", encodePng(2, 2, gradient(2, 2)));
    dp::CubeTextureHandle cube = dp::createCubeTextureFromFile(*rt, cubeName);
    EXPECT_TRUE(cube);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dp::CubeTextureHandle notACube = dp::createCubeTextureFromFile(*rt, pngName);
    dp::VolumeTextureHandle notAVolume = dp::createVolumeTextureFromFile(*rt, cubeName);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // A flat image loaded as a cube and a cube file loaded as a volume both give a null object.
    EXPECT_FALSE(notACube.object);
    EXPECT_FALSE(notAVolume.object);
    // Only the PNG's failure is checked by name on stdout.
    EXPECT_NE(out.find("Error loading texture (" + pngName + ")"), std::string::npos);
}

} // namespace
