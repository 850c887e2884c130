// The setup dialog's choices reach the device: the whole start-up runs
// in-process with a trace Direct3D object and a dialog driven by key presses.
#include "app/device_setup.h"
#include "app/player.h"
#include "fixture.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/key_state.h"
#include "platform/os/message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceDirect3D9;
using dp::TraceRecord;
using dp::createTraceDirect3D9;

namespace {

using dp::DialogKey;
using dp::DialogOutcome;
using K = DialogKey;

// A packed data set with a splash and one scene, as an absolute archive path.
struct PackedFixture {
    e2e::DataSetDir dir{"dialog"};
    std::string archive;
    PackedFixture() {
        // The splash is 20 pixels wide so that splashWidth == 20 shows this picture reached the
        // dialog.
        dir.writePicture("data/splash.jpg", 20, 10);
        // A version-3 description with one scene, named "scene", whose code is scene.as.
        dir.write("data/main.demo", "3\n1\n1\nscene scene.as 0 -1 0 0 0\n0\n");
        dir.write("data/scene.as", "void render(float t) { }\n");
        archive = dir.file("demo.dat");
        // ASSERT_* cannot be used in a constructor, so a failed pack is only recorded here and
        // each test then fails on the missing archive.
        EXPECT_TRUE(dir.pack("data", archive));
    }
};

struct PlayerRun {
    int exitCode = -1;
    bool dialogShown = false;
    int splashWidth = 0;
    // Filled only by deviceCreated, so an empty value means the player never made a device.
    std::optional<D3DPRESENT_PARAMETERS> params;
    // Each CreateDevice call: its behaviour flags and result.
    std::vector<std::pair<DWORD, HRESULT>> creations;
};

// Runs the whole player in-process for one frame, answering the dialog with `keys`. A
// `hardwareFailure` other than D3D_OK makes the trace object's CreateDevice fail with that code
// when hardware vertex processing is asked for.
PlayerRun play(const std::string& archive, std::vector<DialogKey> keys, HRESULT hardwareFailure = D3D_OK) {
    PlayerRun run;
    dp::PlayerOptions options;
    options.dataset = archive;
    options.fps = 10.0;
    options.frames = 1;
    // Escape is never reported as held, so loading is not cancelled.
    dp::FixedKeyState noEscape(false);
    dp::PlayerServices services;
    services.keys = &noEscape;
    TraceDirect3D9* d3d = nullptr;
    // `d3d` is captured by reference so the test can still reach the object after runPlayer
    // returns.
    services.createDirect3D = [&d3d, hardwareFailure](bool) -> IDirect3D9* {
        d3d = createTraceDirect3D9();
        // Balanced by the Release at the end of play, once the CreateDevice log has been read.
        d3d->AddRef();  // kept for the test after the player lets go
        if (hardwareFailure != D3D_OK)
            d3d->setCreateDeviceResult(hardwareFailure, D3DCREATE_HARDWARE_VERTEXPROCESSING);
        return d3d;
    };
    // Keys are pressed in order only while the outcome is Running. Once a press ends the dialog,
    // the remaining keys are ignored and that outcome is returned.
    services.runDialog = [&](dp::SetupDialogModel& model, const dp::RgbaImage* splash) {
        run.dialogShown = true;
        run.splashWidth = splash ? splash->width : 0;
        dp::DialogOutcome outcome = dp::DialogOutcome::Running;
        for (DialogKey key : keys)
            if (outcome == dp::DialogOutcome::Running)
                outcome = model.press(key);
        return outcome;
    };
    services.deviceCreated = [&](IDirect3DDevice9* device) {
        // The cast holds because createDirect3D hands the player a trace object, whose devices are
        // TraceDevice.
        auto* trace = static_cast<TraceDevice*>(device);
        run.params = trace->presentParameters();
    };
    run.exitCode = dp::runPlayer(options, services);
    if (d3d) {
        // One pair per CreateDevice record, in call order, so creations[0] is the first attempt.
        for (const TraceRecord* r : d3d->log().filter(TraceCall::CreateDevice))
            run.creations.emplace_back(r->u(2), r->result);
        d3d->Release();
    }
    return run;
}

// The present parameters must follow the dialog's choices. Enter alone keeps the defaults
// (800x600, X8R8G8B8, full screen, default interval), and Home picks the first mode, 320x200.
TEST(DialogToDevice, ChoicesBecomeThePresentParameters) {
    PackedFixture fixture;
    struct Case {
        const char* what;
        std::vector<DialogKey> keys;
        UINT width, height;
        D3DFORMAT format;
        BOOL windowed;
        UINT interval;
    } cases[] = {
        {"defaults", {K::Enter}, 800, 600, D3DFMT_X8R8G8B8, FALSE, D3DPRESENT_INTERVAL_DEFAULT},
        {"1024x768, 16 bit, windowed, no vsync",
         {K::Down, K::Tab, K::Space, K::Tab, K::Tab, K::Space, K::Tab, K::Space, K::Enter}, 1024, 768,
         D3DFMT_R5G6B5, TRUE, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"smallest mode", {K::Home, K::Enter}, 320, 200, D3DFMT_X8R8G8B8, FALSE, D3DPRESENT_INTERVAL_DEFAULT},
    };
    // Each case runs the player afresh against the same archive.
    for (const Case& c : cases) {
        PlayerRun run = play(fixture.archive, c.keys);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_TRUE(run.dialogShown) << c.what;
        EXPECT_EQ(run.splashWidth, 20) << c.what;
        ASSERT_TRUE(run.params.has_value()) << c.what;
        const D3DPRESENT_PARAMETERS& p = *run.params;
        EXPECT_EQ(p.BackBufferWidth, c.width) << c.what;
        EXPECT_EQ(p.BackBufferHeight, c.height) << c.what;
        EXPECT_EQ(p.BackBufferFormat, c.format) << c.what;
        EXPECT_EQ(p.Windowed, c.windowed) << c.what;
        EXPECT_EQ(p.PresentationInterval, c.interval) << c.what;
        // These fields do not depend on the dialog: a discard swap chain, a 16-bit depth buffer,
        // no multisampling and refresh rate 0.
        EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD) << c.what;
        EXPECT_TRUE(p.EnableAutoDepthStencil) << c.what;
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16) << c.what;
        EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE) << c.what;
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u) << c.what;
        // When the hardware attempt succeeds there is exactly one CreateDevice call and no
        // software attempt.
        ASSERT_EQ(run.creations.size(), 1u) << c.what;
        EXPECT_EQ(run.creations[0].first, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING)) << c.what;
    }
}

TEST(DialogToDevice, PresentParametersAskForOneDefaultBackBuffer) {
    // Direct3D writes the count it made back into the parameters; what the
    // player asks for is 0 (one buffer) and no window of its own.
    D3DPRESENT_PARAMETERS p = dp::makePresentParameters(dp::SetupOptions{}, nullptr);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Flags, 0u);
}

// Escape, Close, and ShiftTab followed by Enter all end the dialog without a device, yet the exit
// code is still 0.
TEST(DialogToDevice, ExitAndEscapeOpenNoDevice) {
    PackedFixture fixture;
    for (auto keys : {std::vector<DialogKey>{K::Escape}, std::vector<DialogKey>{K::Close},
                      std::vector<DialogKey>{K::ShiftTab, K::Enter}}) {
        PlayerRun run = play(fixture.archive, keys);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.params.has_value());
    }
}

// The hardware attempt fails with D3DERR_NOTAVAILABLE, so a second CreateDevice with software
// vertex processing follows. Its success lets the player run and exit 0.
TEST(DialogToDevice, SoftwareVertexProcessingIsTheFallback) {
    PackedFixture fixture;
    PlayerRun run = play(fixture.archive, {K::Enter}, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.params.has_value());
    ASSERT_EQ(run.creations.size(), 2u);
    EXPECT_EQ(run.creations[0].first, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_EQ(run.creations[0].second, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(run.creations[1].first, static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    EXPECT_EQ(run.creations[1].second, D3D_OK);
}

// Start-up failures return exit code 1 through the player's teardown, after
// the "Exiting Demo (Failure)" box (on standard error here).
struct FailedStart {
    int exitCode;
    std::string errors;
};
// Uses googletest's internal capture so the message boxes routed to standard error end up in
// `errors`.
FailedStart runCapturingErrors(const dp::PlayerOptions& options, dp::PlayerServices& services) {
    ::testing::internal::CaptureStderr();
    int code = dp::runPlayer(options, services);
    return {code, ::testing::internal::GetCapturedStderr()};
}

TEST(DialogToDevice, FatalStartUpBoxes) {
    PackedFixture fixture;
    // Routes the player's message boxes to standard error so runCapturingErrors can read them.
    dp::setMessageBoxesOnStderr(true);
    struct Case {
        const char* what;
        bool dialog;
        std::function<DialogOutcome(dp::SetupDialogModel&, const dp::RgbaImage*)> runDialog;
        std::function<IDirect3D9*(bool)> createDirect3D;
        const char* message;
    };
    const Case cases[] = {
        {"nothing selected in the mode list when Start Demo is pressed", true,
         [](dp::SetupDialogModel& model, const dp::RgbaImage*) {
             // -1 leaves no mode selected before Start Demo is pressed.
             model.select(-1);
             return model.press(K::Enter);
         },
         {}, "Exiting Demo (Failure): Unable to translate video mode selection.\n"},
        {"a dialog with no splash to paint", true,
         [](dp::SetupDialogModel&, const dp::RgbaImage*) { return DialogOutcome::NoSplash; }, {},
         "Exiting Demo (Failure): Error loading demo.dat (no splash)\n"},
        {"a dialog window that cannot open", true,
         [](dp::SetupDialogModel& model, const dp::RgbaImage*) {
             // The model's windowError text is appended after the colon in the expected message.
             model.windowError = "no video";
             return DialogOutcome::WindowFailed;
         },
         {}, "Exiting Demo (Failure): Unable to open the setup dialog: no video\n"},
        {"no Direct3D object", false, {}, [](bool) -> IDirect3D9* { return nullptr; },
         "Exiting Demo (Failure): Failed to init Direct3D 9 device\n"},
        {"neither hardware nor software vertex processing", false, {},
         [](bool) -> IDirect3D9* {
             TraceDirect3D9* d3d = createTraceDirect3D9();
             // No flags are given, unlike in play, so this case expects both the hardware and the
             // software attempt to fail.
             d3d->setCreateDeviceResult(D3DERR_NOTAVAILABLE);
             return d3d;
         },
         "Exiting Demo (Failure): Failed to create DirectX device:\nThis device does not support the queried "
         "technique.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dp::PlayerOptions options;
        options.dataset = fixture.archive;
        options.noDialog = !c.dialog;
        dp::PlayerServices services;
        services.runDialog = c.runDialog;
        services.createDirect3D = c.createDirect3D;
        FailedStart run = runCapturingErrors(options, services);
        EXPECT_EQ(run.exitCode, 1);
        // A substring match, so other text around the box does not matter.
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
}

} // namespace
