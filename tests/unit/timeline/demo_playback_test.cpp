/*
 * Drives a Demo end to end against the FakeDemoBackend and an 800x600 trace device. Each test
 * loads a timeline description, may call start() to initialise scenes, then sets the fake clock
 * and renders frames. It compares the backend's call log, the device's trace log and its
 * transforms with expected values. The Playback fixture builds the runtime, device and backend
 * before the Demo, which is declared last so it is constructed from members that already exist.
 * Tests that need state in the middle of an entry point install backend.onCall, which runs inside
 * each callEntryPoint after the call is logged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "fake_demo_backend.h"
#include "platform/d3d9/trace/trace_device.h"
#include "scene/camera_state.h"
#include "scene/state_tracker.h"
#include "timeline/demo.h"
#include "scene/scene_context.h"
#include "timeline/timeline_api.h"

namespace dp {
namespace {

using Calls = std::vector<std::string>;

class Playback : public ::testing::Test {
protected:
    // Registers two text resources. Any entry naming a.as compiles, while bad.as yields the source
    // "bad", which badSources makes compileScene reject, giving tests a scene that fails to
    // compile.
    Playback() : device(createTraceDevice(800, 600)) {
        rt.device = device;
        backend.files["a.as"] = "a";
        backend.files["bad.as"] = "bad";
        backend.badSources.insert("bad");
        dp::createTrackers(rt);
    }
    ~Playback() override { device->Release(); }

    // ASSERT_TRUE in a void helper aborts only this helper on failure. The calling test carries
    // on, so a failed load shows as a fatal failure followed by whatever the later checks report.
    void load(const std::string& text) { ASSERT_TRUE(demo.loadFromText(text)); }
    // Looks the entry up by name and returns a reference into the demo, so tests can both read and
    // change its fields, such as tag names, between frames.
    TimelineEntry& named(const std::string& name) {
        auto loc = demo.findEntry(name);
        return demo.entryAt(loc.first, loc.second);
    }
    // Clearing the log first makes the result hold only this frame's calls; backend.now is the
    // value the fake's time() hands to the demo.
    Calls frame(float time) {
        backend.calls.clear();
        backend.now = time;
        demo.renderFrame();
        return backend.calls;
    }
    // Reads back whatever transform is currently set on the trace device.
    D3DMATRIX deviceTransform(D3DTRANSFORMSTATETYPE which) {
        D3DMATRIX m;
        device->GetTransform(which, &m);
        return m;
    }

    Runtime rt;
    TraceDevice* device;
    FakeDemoBackend backend;
    Demo demo{rt, backend};
};

TEST_F(Playback, PassOrderAcrossTracksWithInclusiveBounds) {
    // Version 2 text with two tracks of one entry each. After each entry's name and source come
    // its start and end: A spans 2 to 4, and B starts at 0 with end -1, which keeps it active even
    // at 100 below.
    load("2 2  1 A a.as 2 4 0 0 0  1 B a.as 0 -1 0 0 0");
    demo.start();
    // start() initialises the scenes in timeline order without rendering them.
    EXPECT_EQ(backend.calls, (Calls{"A:init", "B:init"}));

    // At 1 only B is active, and its first active frame calls begin before its preRender.
    EXPECT_EQ(frame(1.0f), (Calls{"B:begin", "B:preRender", "B:render", "B:postRender"}));
    // At 2, the inclusive start, A joins. Each pass walks every active scene before the next pass
    // starts, so both preRenders come before both renders, and begin comes just before its own
    // scene's preRender.
    EXPECT_EQ(frame(2.0f), (Calls{"A:begin", "A:preRender", "B:preRender", "A:render", "B:render", "A:postRender",
                                  "B:postRender"}));
    // 4 equals A's end and still counts as active, so A runs again without a second begin.
    EXPECT_EQ(frame(4.0f), (Calls{"A:preRender", "B:preRender", "A:render", "B:render", "A:postRender",
                                  "B:postRender"}));
    // end() comes in the first frame after the end, in pass 4's walk order.
    EXPECT_EQ(frame(4.001f), (Calls{"B:preRender", "B:render", "A:end", "B:postRender"}));
    // After its end call, A drops out entirely while B keeps running.
    EXPECT_EQ(frame(100.0f), (Calls{"B:preRender", "B:render", "B:postRender"}));
    // Active again: begin() again.
    EXPECT_EQ(frame(3.0f), (Calls{"A:begin", "A:preRender", "B:preRender", "A:render", "B:render",
                                  "A:postRender", "B:postRender"}));
}

// Records, for each entry point, whether a device scene was open when it ran. The numbers are
// EntryPoint values as ints, here 2 begin, 3 preRender, 4 render and 5 postRender, matching the
// order of the first frame's calls.
TEST_F(Playback, PreRenderBeforeTheSceneRenderAndPostRenderInside) {
    load("2 1 1 A a.as 0 10 0 0 0");
    demo.start();
    std::vector<std::string> where;
    backend.onCall = [&](const std::string&, EntryPoint point) {
        // A scene is open when the log holds more BeginScene than EndScene records at the moment
        // of the call.
        size_t begun = device->log().count(TraceCall::BeginScene);
        size_t ended = device->log().count(TraceCall::EndScene);
        where.push_back(std::to_string(static_cast<int>(point)) + (begun > ended ? " inside" : " outside"));
    };
    frame(1.0f);
    EXPECT_EQ(where, (std::vector<std::string>{"2 outside", "3 outside", "4 inside", "5 inside"}));
    EXPECT_EQ(device->log().count(TraceCall::EndScene), 1u);
    // The last Clear record's arguments 2, 3 and 4 hold the clear flags, the colour and the depth.
    const TraceRecord* clear = device->log().last(TraceCall::Clear);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->u(2), static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clear->u(3), 0xFF000040u);
    EXPECT_EQ(clear->f(4), 1.0f);
}

// Five entries sit on one track. C's source fails to compile, D carries one parameter line,
// __disabled, and E ends at 3 before its start at 4. The number after an entry's end time is how
// many parameter lines follow it.
TEST_F(Playback, StartInitialisesScenesAlongTheLoadingBar) {
    load("2 1 5  A a.as 0 1 0 0 0  B a.as 1 2 0 0 0  C bad.as 2 3 0 0 0  "
         "D a.as 3 4 1 0 0\n__disabled\n  E a.as 4 3 0 0 0");
    std::vector<float> bar;
    // The loading callback runs once per compiled scene, before that scene's init. It calls
    // renderFrame re-entrantly to show that rendering is ignored while demo.busy is set.
    demo.loadingScreen = [&](float f) {
        bar.push_back(f);
        demo.renderFrame(); // does nothing while busy
        return true;
    };
    std::vector<float> progress;
    // During each init the seek time is still 0 and the demo is busy, so scene progress reads 0
    // even though backend.now is 2.5.
    backend.onCall = [&](const std::string&, EntryPoint) {
        progress.push_back(dp::timeline_api::getSceneProgress(rt));
        EXPECT_EQ(rt.seekSeconds, 0.0f);
        EXPECT_TRUE(demo.busy);
    };
    backend.now = 2.5f;
    demo.start();
    // Four compiled scenes (D is disabled but compiled): 0.1 + 0.9 k / 4.
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_FLOAT_EQ(bar[0], 0.1f);
    // For k = 3 that is 0.1 + 0.9 * 0.75 = 0.775; bar[0] is the k = 0 step.
    EXPECT_FLOAT_EQ(bar[3], 0.1f + 0.9f * 3.0f / 4.0f);
    // The disabled scene never runs; E (end before start) is initialised.
    EXPECT_EQ(backend.calls, (Calls{"A:init", "B:init", "E:init"}));
    EXPECT_EQ(progress, (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(demo.busy);
    // A scene whose compile failed is left uninitialised.
    EXPECT_FALSE(named("C").initialised);

    // E can never be active; D is listed as active but never runs.
    EXPECT_EQ(frame(3.5f), (Calls{}));
    // At 3.5, D lies inside its span of 3 to 4, so its name is the only one passed to
    // linkSharedVariables for that frame, though none of D's entry points is called.
    ASSERT_FALSE(backend.linked.empty());
    EXPECT_EQ(backend.linked.back(), (std::vector<std::string>{"D"}));
}

// The loading callback returns true for the first step and false for the second. So start() stops
// after A's init and before B's, returns false and clears busy.
TEST_F(Playback, CancelledLoadingStopsBeforeTheNextScene) {
    load("2 1 3  A a.as 0 1 0 0 0  B a.as 1 2 0 0 0  C a.as 2 3 0 0 0");
    int steps = 0;
    demo.loadingScreen = [&](float) { return ++steps < 2; };  // cancelled at B's step
    EXPECT_FALSE(demo.start());
    EXPECT_EQ(backend.calls, (Calls{"A:init"}));
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(named("B").initialised);
    EXPECT_FALSE(demo.busy);
}

// Without start(), a frame at 1, before A's span of 5 to 6, still initialises A. The next frame
// does not repeat the init, and no other entry point runs outside the span.
TEST_F(Playback, SceneNotInitialisedAtStartIsInitialisedInItsFirstFrame) {
    load("2 1 1 A a.as 5 6 0 0 0");
    EXPECT_EQ(frame(1.0f), (Calls{"A:init"}));
    EXPECT_EQ(frame(1.5f), (Calls{}));
}

// S spans 10 to 20, so at 12.5 progress is (12.5 - 10) / 10 = 0.25. seekSeconds carries the frame
// time, and SceneContext names the scene being rendered.
TEST_F(Playback, SceneContextDuringCalls) {
    load("2 1 1 S a.as 10 20 0 0 0");
    demo.start();
    float progress = -1, start = -1, end = -1, seek = -1;
    std::string name;
    backend.onCall = [&](const std::string&, EntryPoint point) {
        if (point != EntryPoint::Render)
            return;
        progress = dp::timeline_api::getSceneProgress(rt);
        start = dp::timeline_api::getSceneStart(rt);
        end = dp::timeline_api::getSceneEnd(rt);
        seek = rt.seekSeconds;
        name = rt.get<dp::SceneContext>().currentSceneName;
    };
    frame(12.5f);
    EXPECT_FLOAT_EQ(progress, 0.25f);
    EXPECT_EQ(start, 10.0f);
    EXPECT_EQ(end, 20.0f);
    EXPECT_EQ(seek, 12.5f);
    EXPECT_EQ(name, "S");
}

// In version 3 text, S spans 1 to 2 and has two parameter lines naming its tags, followed by a tag
// table given as a count, then name and time pairs. A tagged span is rejected when it starts below
// 0 or when start and end are only 0.05 apart. A missing start tag counts as 0, and a lone end tag
// changes only the end.
TEST_F(Playback, TaggedBoundsAdoptedOnlyWhenSensible) {
    struct Case {
        const char* tags; // version 3 tag table
        const char* params;
        float start, end;
    } cases[] = {
        {"2 a 5 b 10", "script_tag_start a\nscript_tag_end b\n", 5, 10},
        {"2 a 5 b 5.05", "script_tag_start a\nscript_tag_end b\n", 1, 2},   // not 0.1 apart
        {"1 b 10", "script_tag_start missing\nscript_tag_end b\n", 0, 10},  // missing tag: 0
        {"1 a -0.5", "script_tag_start a\nscript_tag_end a\n", 1, 2},       // start below 0
        {"1 b 3", "other 1\nscript_tag_end b\n", 1, 3},                      // end only
    };
    for (const auto& c : cases) {
        // Each load replaces the whole demo, so the cases share no entries or tags; the first
        // frame applies the tags.
        load(std::string("3 1 1 S a.as 1 2 2 0 0\n") + c.params + c.tags);
        frame(0.0f);
        EXPECT_EQ(named("S").start, c.start) << c.tags;
        EXPECT_EQ(named("S").end, c.end) << c.tags;
        // getTimeTag returns the tag's time, or -1 when the name is not in the table.
        EXPECT_EQ(dp::timeline_api::getTimeTag(rt, "b"), demo.timeTags.count("b") ? demo.timeTags["b"] : -1.0f);
    }
    EXPECT_EQ(dp::timeline_api::getTimeTag(rt, "nowhere"), -1.0f);
}

// Key times 0, 15 and 30 are stretched to the tagged span of 20 to 30. Scaled by 10 / 30, the
// middle key lands on 5 and the last on 10, the span's length. The second frame shows the keys are
// not scaled again.
TEST_F(Playback, TaggedCameraPathKeysStretchedOnce) {
    load("3 1 1 cam x 0 50 0 1 0\n"
         "-1 3 3 3\n"
         "0 0 1  0 0 0  0 0 0  0 1 0  0.1 100 45 1\n"
         "0 15 1  1 0 0  0 0 0  0 1 0  0.1 100 45 1\n"
         "0 30 1  2 0 0  0 0 0  0 1 0  0.1 100 45 1\n"
         "2 in 20 out 30");
    TimelineEntry& cam = named("cam");
    // The tags are set on the entry directly instead of through parameter lines, and the first
    // frame resolves them against the table.
    cam.tagStart = "in";
    cam.tagEnd = "out";
    frame(0.0f);
    EXPECT_EQ(cam.start, 20.0f);
    EXPECT_EQ(cam.end, 30.0f);
    ASSERT_EQ(cam.cameraPath.keys.size(), 3u);
    EXPECT_FLOAT_EQ(cam.cameraPath.keys[1].time, 5.0f);
    EXPECT_FLOAT_EQ(cam.cameraPath.keys[2].time, 10.0f);
    frame(1.0f);
    EXPECT_FLOAT_EQ(cam.cameraPath.keys[1].time, 5.0f);
    EXPECT_FLOAT_EQ(cam.cameraPath.keys[2].time, 10.0f);
}

TEST_F(Playback, CameraPathSetsTheMatricesFor800x600) {
    // Fixed target at the origin, eye moving from (0,0,-10) to (0,0,-20) over 10 s.
    load("2 1 1 cam x 0 10 0 1 0\n"
         "-1 4 3 2\n"
         "0 0 1  0 0 -10  0 0 0  0 1 0  0 0 0  0.5 80 45 1\n"
         "0 10 1  0 0 -20  0 0 0  0 1 0  0 0 0  1 90 65 2\n");
    frame(2.5f);
    const auto& camera = rt.get<dp::CameraState>();
    // A quarter of the way through the 10 s segment the eye sits at -10 + 0.25 * (-10) = -12.5,
    // and the field of view at 45 + 0.25 * 20 = 50.
    EXPECT_FLOAT_EQ(camera.cameraEye.z, -12.5f);
    EXPECT_EQ(camera.cameraTarget, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(camera.cameraNear, 0.5f); // from the segment's first key
    EXPECT_EQ(camera.cameraFar, 80.0f);
    EXPECT_FLOAT_EQ(camera.cameraFov, 50.0f);

    D3DXVECTOR3 eye(0, 0, -12.5f), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The expected aspect is the device width times 1.25 over its height, about 1.667, and pi is
    // taken as 3.1416. The exact equality checks below need these same constants.
    const float aspect = 800.0f * 1.25f / 600.0f;
    D3DXMatrixPerspectiveFovLH(&projection, 50.0f * 3.1416f / 180.0f, aspect, 0.5f, 80.0f);
    D3DMATRIX deviceView = deviceTransform(D3DTS_VIEW);
    D3DMATRIX deviceProjection = deviceTransform(D3DTS_PROJECTION);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(deviceView.m[r][c], view.m[r][c]) << r << c;
            EXPECT_EQ(deviceProjection.m[r][c], projection.m[r][c]) << r << c;
            EXPECT_EQ(camera.cameraProjection.m[r][c], projection.m[r][c]) << r << c;
        }
    }
    // In a D3DX left-handed perspective matrix, _22 is the cotangent of half the field of view and
    // _11 is _22 divided by the aspect.
    EXPECT_FLOAT_EQ(deviceProjection._22, 1.0f / std::tan(50.0f * 3.1416f / 360.0f));
    EXPECT_FLOAT_EQ(deviceProjection._11, deviceProjection._22 / aspect);
    // The world transform keeps a unit scale and no x translation.
    D3DMATRIX world = deviceTransform(D3DTS_WORLD);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._41, 0.0f);
}

// Six parameter lines set position (1, 2, 3) and a scale of 2 on every axis. A base world
// translation of 100 on x is put on the device before start().
TEST_F(Playback, SceneTransformDuringPreRenderAndRender) {
    load("2 1 1 S a.as 0 10 6 0 0\n"
         "script_pos_x 1\nscript_pos_y 2\nscript_pos_z 3\n"
         "script_scal_x 2\nscript_scal_y 2\nscript_scal_z 2\n");
    D3DXMATRIX base;
    D3DXMatrixTranslation(&base, 100, 0, 0);
    device->SetTransform(D3DTS_WORLD, &base);
    demo.start();
    std::vector<D3DMATRIX> seen;
    backend.onCall = [&](const std::string&, EntryPoint point) {
        if (point == EntryPoint::PreRender || point == EntryPoint::Render)
            seen.push_back(deviceTransform(D3DTS_WORLD));
    };
    frame(1.0f);
    ASSERT_EQ(seen.size(), 2u);
    // A point p maps to p * scale + pos + base.
    for (const D3DMATRIX& w : seen) {
        EXPECT_FLOAT_EQ(w._11, 2.0f);
        EXPECT_FLOAT_EQ(w._22, 2.0f);
        EXPECT_FLOAT_EQ(w._41, 101.0f);
        EXPECT_FLOAT_EQ(w._42, 2.0f);
        EXPECT_FLOAT_EQ(w._43, 3.0f);
    }
    EXPECT_EQ(deviceTransform(D3DTS_WORLD)._41, 100.0f); // back to the base world
    // The scene API reports the same parameters after the frame.
    EXPECT_EQ(dp::timeline_api::getScenePos(rt), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(dp::timeline_api::getSceneScale(rt), D3DXVECTOR3(2, 2, 2));
}

TEST_F(Playback, SceneRotationAndOrientation) {
    // Rotation by pi/2 about z, and a direction of +z with up +y.
    load("2 1 1 S a.as 0 10 4 0 0\nscript_rot_z 1.5707963\nscript_dir_x 0\nscript_dir_z 1\n"
         "script_up_x 0\n");
    demo.start();
    D3DMATRIX w{};
    backend.onCall = [&](const std::string&, EntryPoint point) {
        if (point == EntryPoint::Render)
            w = deviceTransform(D3DTS_WORLD);
    };
    frame(1.0f);
    // W = M * Rz * ...: the x axis goes to M's first row (0,0,1), turned by Rz (unchanged, on the z axis).
    D3DXMATRIX rz, m(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1), expected;
    D3DXMatrixRotationZ(&rz, 1.5707963f);
    D3DXMatrixMultiply(&expected, &m, &rz);
    // EXPECT_NEAR allows for float rounding in the pi/2 rotation, whose cosine is not exactly 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(w.m[r][c], expected.m[r][c], 1e-6f) << r << c;
    EXPECT_EQ(dp::timeline_api::getSceneDir(rt), D3DXVECTOR3(0, 0, 1));
}

// Both scenes run from 0 to 10. Each record is the scene, the EntryPoint number, then the CULLMODE
// and ZENABLE values seen on entry, where 3 and 1 are D3DCULL_CCW and D3DZB_TRUE. Only the first
// frame holds the two begin calls (2).
TEST_F(Playback, GuardedCallsUndoTheirStatesAndRenderStatesLastTheFrame) {
    load("2 1 2 A a.as 0 10 0 0 0  B a.as 0 10 0 0 0");
    demo.start();
    std::vector<std::string> seen;
    backend.onCall = [&](const std::string& scene, EntryPoint point) {
        DWORD cull = 0, z = 0;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->GetRenderState(D3DRS_ZENABLE, &z);
        seen.push_back(scene + std::to_string(static_cast<int>(point)) + ":" + std::to_string(cull) +
                       std::to_string(z));
        // A changes the cull mode only in its preRender and the z test only in its render, so the
        // two rules about how long a change lasts can be told apart.
        if (scene == "A" && point == EntryPoint::PreRender)
            dp::setTrackedRenderState(rt, D3DRS_CULLMODE, D3DCULL_NONE);
        if (scene == "A" && point == EntryPoint::Render)
            dp::setTrackedRenderState(rt, D3DRS_ZENABLE, D3DZB_FALSE);
    };
    frame(1.0f);
    frame(2.0f);
    // CULLMODE NONE never leaks out of A's preRender; ZENABLE off from A's
    // render holds for B's render and both postRenders, not the next frame.
    std::vector<std::string> expected = {
        "A2:31", "A3:31", "B2:31", "B3:31", "A4:31", "B4:30", "A5:30", "B5:30",
        "A3:31", "B3:31", "A4:31", "B4:30", "A5:30", "B5:30",
    };
    EXPECT_EQ(seen, expected);
}

// One track holds three entries: a curve named fade and a path named walk, both spanning 10 to 20,
// and S, which is open-ended so its render reads them in every frame.
TEST_F(Playback, CurvesAndPathsArePublishedEachFrame) {
    load("2 1 3\n"
         "fade x 10 20 0 0 1  1 2  0 0 1  1 10 1\n"
         "walk x 10 20 0 0 2  2  0 0 1 0 0 0 0 0 0 0 1 0 1 2  0 10 1 10 0 0 0 0 0 0 1 0 1 2\n"
         "S a.as 0 -1 0 0 0");
    float curve = -1;
    D3DXVECTOR3 where{};
    backend.onCall = [&](const std::string&, EntryPoint point) {
        if (point != EntryPoint::Render)
            return;
        curve = dp::timeline_api::getCurveData(rt, "fade");
        where = dp::timeline_api::getPathData(rt, "walk");
    };
    frame(12.5f);
    // At 12.5 the local time is 2.5 of 10. The curve gives 10 times the smooth step 3(0.25)^2 -
    // 2(0.25)^3 = 0.15625, while the path moves linearly to x = 2.5.
    EXPECT_FLOAT_EQ(curve, 10.0f * 0.15625f);
    EXPECT_FLOAT_EQ(where.x, 2.5f);
    // The Value forms take a point along the keys, and 0.5 lands halfway, giving 5 for both.
    EXPECT_FLOAT_EQ(dp::timeline_api::getCurveDataValue(rt, "fade", 0.5f), 5.0f);
    EXPECT_FLOAT_EQ(dp::timeline_api::getPathDataValue(rt, "walk", 0.5f).x, 5.0f);
    frame(25.0f);
    EXPECT_EQ(curve, 0.0f); // outside the span
    // Past the span the path reads x = 10, not 0 like the curve.
    EXPECT_EQ(where.x, 10.0f);
    // Unknown names give zero; getCurveData and getPathData add them.
    EXPECT_EQ(dp::timeline_api::getCurveData(rt, "nope"), 0.0f);
    EXPECT_EQ(dp::timeline_api::getCurveDataValue(rt, "nope", 0.5f), 0.0f);
    EXPECT_EQ(dp::timeline_api::getPathDataValue(rt, "nope", 0.5f), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(dp::timeline_api::getPathData(rt, "nope2"), D3DXVECTOR3(0, 0, 0));
}

TEST_F(Playback, ScriptFacingRequests) {
    load("2 1 2 A a.as 0 1 0 0 0  Broken bad.as 0 1 0 0 0");
    // A compiled and Broken did not, but both are timeline entries, so each request goes to the
    // backend; Nobody is not in the timeline and is dropped.
    dp::timeline_api::execSceneFunc(rt, "A", "boom");
    dp::timeline_api::execSceneFunc(rt, "Broken", "boom"); // in the timeline: the host finds no module
    dp::timeline_api::execSceneFunc(rt, "Nobody", "boom");
    EXPECT_EQ(backend.calls, (Calls{"A.boom()", "Broken.boom()"}));

    dp::timeline_api::endDemo(rt);
    EXPECT_TRUE(rt.endRequested);

    dp::timeline_api::setClearColor(rt, 1.0f, 0.5f, 0.0f);
    frame(0.0f);
    // 0.5 * 255 = 127.5 becomes 0x7F for green, with red 0xFF, blue 0 and full alpha.
    EXPECT_EQ(device->log().last(TraceCall::Clear)->u(3), 0xFFFF7F00u);

    float a = dp::timeline_api::getAbsoluteTime();
    // The second read is never earlier than the first.
    EXPECT_GE(dp::timeline_api::getAbsoluteTime(), a);
}

} // namespace
} // namespace dp
