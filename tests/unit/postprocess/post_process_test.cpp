// The blur through the trace device: the quads createBlur writes, every call
// of one execution in order, the states it leaves behind, and the arguments
// it refuses without touching the device.
#include "core/runtime.h"
#include "graphics/post_process.h"
#include "graphics/texture_ops.h"
#include "platform/d3d9/trace/trace_device.h"
#include "scene/state_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceDeviceState;
using dp::TraceRecord;
using dp::createTraceDevice;
using dp::traceBufferBytes;

namespace {

// Each test gets a 640 × 480 trace device wired into the runtime, with the state trackers created
// and the render states captured before any blur or target exists.
class PostProcess : public ::testing::Test {
protected:
    PostProcess() : device(createTraceDevice(640, 480)) {
        rt.device = device;
        rt.screenWidth = 640;
        rt.screenHeight = 480;
        dp::createTrackers(rt);
        dp::captureRenderStates(rt);
    }
    // The three handles are reset before the device's Release, so whatever they hold is given back
    // while the device still exists.
    ~PostProcess() override {
        blur.reset();
        a.reset();
        b.reset();
        device->Release();
    }
    // One blur at strength 0.5 plus two render targets of screen size; every test but the last
    // calls this first.
    void makeAll() {
        blur = dp::createBlur(rt, 640, 480, 0.5);
        a = dp::createRenderTarget(rt, 640, 480, false);
        b = dp::createRenderTarget(rt, 640, 480, false);
        ASSERT_TRUE(blur && a && b);
    }
    // The calls that change something, with objects by name.
    std::vector<std::string> calls() {
        // Maps the %p spelling of each known object's address to a short name, so log lines
        // compare as fixed text whatever the addresses are.
        std::map<std::string, std::string> names;
        auto name = [&](const void* p, const char* n) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", p);
            names[buf] = n;
        };
        // The level-0 surfaces are fetched only to learn their addresses and are released at once;
        // the names stay in the map.
        IDirect3DSurface9 *sa = nullptr, *sb = nullptr;
        a.object->GetSurfaceLevel(0, &sa);
        b.object->GetSurfaceLevel(0, &sb);
        name(static_cast<IUnknown*>(a.object), "A");
        name(static_cast<IUnknown*>(b.object), "B");
        name(static_cast<IUnknown*>(sa), "SA");
        name(static_cast<IUnknown*>(sb), "SB");
        name(static_cast<IUnknown*>(device->backBuffer()), "R");
        name(static_cast<IUnknown*>(blur.object->vertexBuffer), "VB");
        sa->Release();
        sb->Release();
        std::vector<std::string> out;
        // Query records are dropped, and every occurrence of every known address in a line is
        // replaced, so "SetRenderTarget(0, 0x…)" becomes "SetRenderTarget(0, SB)".
        for (const TraceRecord& r : device->log().records()) {
            if (r.isQuery())
                continue;
            std::string s = r.toString();
            for (const auto& [hex, n] : names)
                for (size_t at; (at = s.find(hex)) != std::string::npos;)
                    s.replace(at, hex.size(), n);
            out.push_back(s);
        }
        return out;
    }

    dp::Runtime rt;
    TraceDevice* device;
    dp::PostProcessHandle blur;
    dp::TextureHandle a, b;
};

// The shift of each quad at W = 640, s = 0.5 (d1 = 5, d2 = 7.5), its weight
// and the target switch before it.
struct Row {
    // Pixel shift of the quad from the full-screen rectangle, and its blend weight.
    float dx, dy, weight;
    // 0 keeps the target; -1 switches to SA and samples B; -2 switches to SB and samples A, as the
    // expected call list in the schedule test spells out.
    int32_t change;
};
// Shifts run ±d1, ±2·d1, ±d2, ±2·d2 along x, then the same along y, after one unshifted centre
// quad; the seven non-zero switches fall on quads 3, 5, 7, 9, 11, 13 and 15.
const Row rows[17] = {
    {0, 0, 0.3f, 0},      {5, 0, 0.6f, 0},      {-5, 0, 0.6f, 0},   {10, 0, 0.45f, -1},  {-10, 0, 0.45f, 0},
    {7.5f, 0, 0.6f, -2},  {-7.5f, 0, 0.6f, 0},  {15, 0, 0.45f, -2}, {-15, 0, 0.45f, 0},  {0, 5, 0.6f, -1},
    {0, -5, 0.6f, 0},     {0, 10, 0.45f, -2},   {0, -10, 0.45f, 0}, {0, 7.5f, 0.6f, -2}, {0, -7.5f, 0.6f, 0},
    {0, 15, 0.45f, -1},   {0, -15, 0.45f, 0},
};

TEST_F(PostProcess, CreateBlurWritesSeventeenShiftedScreenQuadsOnce) {
    makeAll();
    const dp::PostProcessData& d = *blur.object;
    EXPECT_EQ(d.fvf, 0x144u);
    EXPECT_EQ(d.primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.quadCount, 17);
    // A BlurVertex is seven 4-byte members (x, y, z, rhw, colour, u, v), so the stride is 28 and a
    // four-vertex quad is 4 × 28 = 112 bytes.
    EXPECT_EQ(d.quadBytes, 112);
    EXPECT_EQ(d.stride, 28u);
    ASSERT_EQ(d.weights.size(), 17u);
    ASSERT_EQ(d.targetSwitches.size(), 17u);

    const auto creates = device->log().filter(TraceCall::CreateVertexBuffer);
    ASSERT_EQ(creates.size(), 1u);
    // One buffer for all quads: 17 × 112 = 1904 bytes, created once and filled by a single lock
    // and unlock.
    EXPECT_EQ(creates[0]->u(0), 1904u);
    EXPECT_EQ(creates[0]->u(1), DWORD(D3DUSAGE_WRITEONLY));
    EXPECT_EQ(creates[0]->u(2), 0x144u);
    EXPECT_EQ(creates[0]->u(3), DWORD(D3DPOOL_DEFAULT));
    EXPECT_EQ(device->log().count(TraceCall::VertexBufferLock), 1u);
    EXPECT_EQ(device->log().count(TraceCall::VertexBufferUnlock), 1u);

    const std::vector<uint8_t>* bytes = traceBufferBytes(d.vertexBuffer);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), 1904u);
    // 68 vertices are 17 quads of 4, copied straight from the bytes the trace device kept for the
    // buffer.
    std::vector<dp::BlurVertex> v(68);
    std::memcpy(v.data(), bytes->data(), 1904);
    for (int q = 0; q < 17; ++q) {
        SCOPED_TRACE("quad " + std::to_string(q));
        EXPECT_EQ(d.weights[size_t(q)], rows[q].weight);
        EXPECT_EQ(d.targetSwitches[size_t(q)], rows[q].change);
        // Corners in triangle-strip order: position in pixels, then u and v spanning 0 to 1 across
        // the screen.
        const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {0, 480, 0, 1}, {640, 480, 1, 1}};
        for (int k = 0; k < 4; ++k) {
            const dp::BlurVertex& got = v[size_t(4 * q + k)];
            EXPECT_EQ(got.x, corners[k][0] + rows[q].dx);
            EXPECT_EQ(got.y, corners[k][1] + rows[q].dy);
            EXPECT_EQ(got.z, 0.0f);
            EXPECT_EQ(got.rhw, 1.0f);
            EXPECT_EQ(got.colour, 0xFFFFFFFFu);
            EXPECT_EQ(got.u, corners[k][2]);
            EXPECT_EQ(got.v, corners[k][3]);
        }
    }
    // Vertex 60 is the first corner of quad 15, whose dy is 15, so its strip covers y 0 + 15 to
    // 480 + 15.
    EXPECT_EQ(v[60].y, 15.0f); // quad 15 spans y 15 ... 495
    EXPECT_EQ(v[63].y, 495.0f);

    // The pooled target of the blur's size is held, and is the one scripts get.
    EXPECT_EQ(d.sharedTarget.object, dp::getCommonRenderTarget(rt, -1, 0, 640, 480).object);
    EXPECT_NE(d.sharedTarget.object, nullptr);
}

// Every call of one execution at strengths 1, 2 and 0, in order.
TEST_F(PostProcess, ExecutionMakesTheCallsOfTheScheduleInOrder) {
    // k is the strength passed to the execution, and alpha the expected top byte of the texture
    // factor for each quad.
    struct Case {
        float k;
        uint32_t alpha[17];
    };
    // The bytes match weight × k × 255 with the fraction dropped: 0.3 × 255 = 76.5 gives 0x4C,
    // 0.45 × 255 = 114.75 gives 0x72, and at k = 2, 0.45 × 2 × 255 = 229.5 gives 0xE5; at k = 0
    // every byte is zero.
    const Case cases[] = {
        {1.0f, {0x4C, 0x99, 0x99, 0x72, 0x72, 0x99, 0x99, 0x72, 0x72, 0x99, 0x99, 0x72, 0x72, 0x99, 0x99, 0x72, 0x72}},
        // 0.6 * 2 * 255 = 306: the low byte is 50.
        {2.0f, {0x99, 0x32, 0x32, 0xE5, 0xE5, 0x32, 0x32, 0xE5, 0xE5, 0x32, 0x32, 0xE5, 0xE5, 0x32, 0x32, 0xE5, 0xE5}},
        {0.0f, {}},
    };
    makeAll();
    for (const Case& c : cases) {
        SCOPED_TRACE("k = " + std::to_string(c.k));
        // A scene is opened before the log is cleared, because the execution starts by ending the
        // current scene, and the log then holds that execution's calls only.
        device->BeginScene();
        device->log().clear();
        dp::executePostProcess(rt, *blur.object, a, b, c.k);

        // The setup: switch to SB, copy the back buffer into SA, sample A, then set the blend,
        // stage and sampler states once for all quads.
        std::vector<std::string> want = {
            "EndScene()",
            "SetRenderTarget(0, SB)",
            "BeginScene()",
            "StretchRect(R, rect{0 0 640 480}, SA, null, 2)", // linear
            "SetTexture(0, A)",
            "SetFVF(324)",
            "SetStreamSource(0, VB, 0, 28)",
            "SetRenderState(27, 1)",        // alpha blending on
            "SetRenderState(19, 5)",        // source: source alpha
            "SetRenderState(20, 6)",        // destination: inverse source alpha
            "SetTextureStageState(0, 4, 2)", // alpha op: select arg 1
            "SetTextureStageState(0, 5, 3)", // alpha arg 1: texture factor
            "SetTextureStageState(0, 28, 1)", // result: current
            "SetSamplerState(0, 5, 2)",     // mag linear
            "SetSamplerState(0, 6, 2)",     // min linear
            "SetSamplerState(0, 1, 3)",     // clamp u
            "SetSamplerState(0, 2, 3)",     // clamp v
            "Clear(0, [], 1, 0, 1, 0)",
            "SetRenderState(60, 4294967295)",
            "SetRenderState(14, 0)", // no z writes
        };
        // Before a quad comes its target switch, if any; then its alpha goes into the texture
        // factor and one strip of 2 triangles is drawn from vertex 4·q.
        for (int q = 0; q < 17; ++q) {
            if (rows[q].change == -1)
                want.insert(want.end(), {"EndScene()", "SetRenderTarget(0, SA)", "BeginScene()", "SetTexture(0, B)"});
            if (rows[q].change == -2)
                want.insert(want.end(), {"EndScene()", "SetRenderTarget(0, SB)", "BeginScene()", "SetTexture(0, A)"});
            // Alpha sits in the top byte, e.g. 0x99 << 24 = 2566914048.
            want.push_back("SetRenderState(60, " + std::to_string(c.alpha[q] << 24) + ")");
            want.push_back("DrawPrimitive(5, " + std::to_string(4 * q) + ", 2)");
        }
        // The samplers as they were (the device's defaults), no final copy:
        // the last quads went into A.
        want.insert(want.end(), {"SetSamplerState(0, 5, 1)", "SetSamplerState(0, 6, 1)", "SetSamplerState(0, 1, 1)",
                                 "SetSamplerState(0, 2, 1)", "EndScene()", "SetRenderState(14, 1)",
                                 "SetRenderTarget(0, R)", "BeginScene()", "SetTexture(0, null)"});
        std::vector<std::string> got = calls();
        // What follows are the pops undoing the tracked changes; their
        // result is checked in the next test.
        ASSERT_GE(got.size(), want.size());
        // Only the expected prefix is compared; the tracked pops after it are left out.
        got.resize(want.size());
        EXPECT_EQ(got, want);
        // Closes the scene the execution reopened on the back buffer.
        device->EndScene();
    }
}

TEST_F(PostProcess, EveryStateComesBackAfterwards) {
    makeAll();
    // Some states a scene might have set, through the trackers and not.
    dp::setTrackedRenderState(rt, D3DRS_ALPHABLENDENABLE, FALSE);
    dp::setTrackedRenderState(rt, D3DRS_SRCBLEND, D3DBLEND_ONE);
    dp::setTrackedRenderState(rt, D3DRS_DESTBLEND, D3DBLEND_ONE);
    dp::setTrackedRenderState(rt, D3DRS_TEXTUREFACTOR, 0x12345678);
    dp::setTrackedStageState(rt, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dp::setTrackedStageState(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dp::setTrackedStageState(rt, 0, D3DTSS_RESULTARG, D3DTA_TEMP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // A copy taken before the run, while state() after the run is read through a reference to the
    // live state.
    const TraceDeviceState before = device->state();

    device->BeginScene();
    dp::executePostProcess(rt, *blur.object, a, b, 1.0f);
    const TraceDeviceState& after = device->state();
    for (DWORD s : {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_TEXTUREFACTOR})
        EXPECT_EQ(after.renderStates[s], before.renderStates[s]) << "render state " << s;
    for (DWORD s : {D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_RESULTARG})
        EXPECT_EQ(after.stageStates[0][s], before.stageStates[0][s]) << "stage state " << s;
    for (DWORD s : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV})
        EXPECT_EQ(after.samplerStates[0][s], before.samplerStates[0][s]) << "sampler state " << s;
    // Z writes were switched off directly on the device and not through a tracker, yet they come
    // back on.
    EXPECT_EQ(after.renderStates[D3DRS_ZWRITEENABLE], DWORD(TRUE)); // always TRUE afterwards
    EXPECT_EQ(after.textures[0], nullptr);
    EXPECT_EQ(after.renderTargets[0], device->backBuffer());
    device->EndScene();
    // The surfaces it took are all given back.
    EXPECT_EQ(device->liveResourceCount(), 4); // A, B, the pooled target, the vertex buffer
}

TEST_F(PostProcess, AScheduleThatEndsInTheSecondTextureCopiesItBack) {
    makeAll();
    // Dropping quad 15's switch leaves the target on SB from quad 13 onward, so the result ends up
    // in B and has to be copied into A.
    blur.object->targetSwitches[15] = 0; // quads 13-16 all go into B
    device->BeginScene();
    device->log().clear();
    dp::executePostProcess(rt, *blur.object, a, b, 1.0f);
    const std::vector<std::string> got = calls();
    const std::vector<std::string> tail = {"EndScene()", "StretchRect(SB, null, SA, null, 0)", "SetRenderState(14, 1)",
                                           "SetRenderTarget(0, R)", "BeginScene()", "SetTexture(0, null)"};
    // The copy back must sit inside this exact contiguous run of calls, between the last EndScene
    // and the return to the back buffer.
    auto at = std::search(got.begin(), got.end(), tail.begin(), tail.end());
    EXPECT_NE(at, got.end());
    // Two copies in all: the back buffer into SA at the start and SB into SA at the end.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const std::string& s) { return s.rfind("StretchRect", 0) == 0; }),
              2);
    device->EndScene();
}

TEST_F(PostProcess, BadArgumentsTouchNothingAndAreReportedOncePerRecord) {
    makeAll();
    // An ordinary 64 × 64 texture, not a render target.
    dp::TextureHandle plain = dp::createTexture(rt, 64, 64);
    dp::TextureHandle none;
    dp::PostProcessHandle fresh;
    // A record that has never had its buffer made; its count cell is deleted by hand once the test
    // ends.
    fresh.bind(new dp::PostProcessData, new int32_t(0), true); // no vertex buffer
    struct Case {
        const char* what;
        dp::PostProcessData* record;
        // References bind to the handles declared above, which outlive the loop.
        const dp::TextureHandle& first;
        const dp::TextureHandle& second;
        const char* message;
    };
    const Case cases[] = {
        {"first empty", blur.object, none, b, "a texture is empty"},
        {"second empty", blur.object, a, none, "a texture is empty"},
        {"the same texture twice", blur.object, a, a, "both textures are the same"},
        {"not a render target", blur.object, plain, b, "a texture is not a render target"},
        {"a record without quads", fresh.object, a, b, "the blur has no vertex buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The report flag is cleared for each case, so the first call reports again even when the
        // record is shared with an earlier case.
        c.record->reportedBadArguments = false;
        device->log().clear();
        // The first call must print its message, and the second call with the same record must
        // print nothing.
        for (int twice = 0; twice < 2; ++twice) {
            testing::internal::CaptureStderr();
            dp::executePostProcess(rt, *c.record, c.first, c.second, 1.0f);
            const std::string err = testing::internal::GetCapturedStderr();
            if (twice == 0) {
                EXPECT_NE(err.find(c.message), std::string::npos) << err;
            } else
                EXPECT_EQ(err, "");
        }
        // Neither call may change device state; only query records are allowed in the log.
        for (const TraceRecord& r : device->log().records())
            EXPECT_TRUE(r.isQuery()) << r.toString();
    }
    // The count pointer is kept across reset so it can be deleted afterwards.
    int32_t* cell = fresh.count;
    fresh.reset();
    delete cell;
}

TEST_F(PostProcess, CreateBlurWithoutADeviceGivesAnEmptyHandleAndOneLine) {
    // With no device, createBlur must return an empty handle and print exactly one line naming its
    // arguments.
    rt.device = nullptr;
    testing::internal::CaptureStderr();
    dp::PostProcessHandle h = dp::createBlur(rt, 640, 480, 1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(h);
    EXPECT_EQ(err, "demoplayer: createBlur(640, 480): cannot make its vertex buffer\n");
}

} // namespace
