#include "app/player.h"

#include "api/register_script_api.h"
#include "app/data_source.h"
#include "app/device_setup.h"
#include "app/frame_loop.h"
#include "app/live_reload.h"
#include "app/splash.h"
#include "app/tool_clock.h"
#include "app/tool_session.h"
#include "app/video_output.h"
#include "audio/music_functions.h"
#include "audio/music_state.h"
#include "core/runtime.h"
#include "graphics/effects.h"
#include "platform/audio/sound_file_writer.h"
#include "platform/os/clock.h"
#include "platform/os/key_state.h"
#include "platform/os/message_box.h"
#include "platform/os/tool_input.h"
#include "resources/rz_data_handler.h"
#include "resources/rz_database.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "scriptapi/script_random.h"
#include "timeline/demo.h"
#include "timeline/host_demo_backend.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace dp {
namespace {

constexpr const char* kErrorCaption = "Error";

// "splash.jpg" read and decoded; on failure `failure` holds the start-up
// message. The bytes stay in the database's cache for the whole run.
std::optional<RgbaImage> loadSplashPicture(RZDatabase& database, char*& buffer, std::string& failure) {
    RZDataHandler_Raw handler;
    RZSmartPointer<char*, NullDestruct<char*>> handle;
    std::string missing;
    if (!database.load("splash.jpg", handler, handle, 0, missing) || !handle.bytes()) {
        failure = "Error loading demo.dat (splash)";
        return std::nullopt;
    }
    buffer = handle.bytes();
    int32_t size = database.getSize("splash.jpg");
    std::optional<RgbaImage> picture =
        decodeSplash(handle.bytes(), size > 0 ? static_cast<size_t>(size) : 0);
    if (!picture)
        failure = "Error loading demo.dat (iPicture splash)";
    return picture;
}

// Reads the description. In directory mode this changes the working
// directory (see enterDescriptionDirectory), which is why the splash and the
// loader pictures are read before it, from the directory the player started in.
bool loadDescription(Demo& demo, const DataSource& source) {
    std::string file;
    return enterDescriptionDirectory(source, file) && demo.load(file);
}

// Everything a run made, released in an order the device survives: the
// per-subsystem state and the database caches still hold textures, so they
// go before the device and the Direct3D object.
struct RunObjects {
    std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();
    std::unique_ptr<DataSet> data = std::make_unique<DataSet>();
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    // The splash bytes: their handle's policy never frees them and the
    // database cache refers to them, so they go after the database.
    char* splashBuffer = nullptr;

    ~RunObjects() {
        rt.reset();
        data.reset();
        delete[] splashBuffer;
        if (device) {
            device->ShowCursor(TRUE);
            device->Release();
        }
        if (d3d)
            d3d->Release();
    }
};

// A failure before playback: the "Exiting Demo (Failure)" box, then the
// same teardown as a normal exit, exit code 1.
int failStartup(std::unique_ptr<RunObjects>& run, const std::string& text) {
    showFatalMessage(text);
    run.reset();
    return 1;
}

// The two failures after the device exists: release what was made (the
// window closes with the device), then a plain "Error" box, exit code 1.
int failAfterDevice(std::unique_ptr<RunObjects>& run, const char* text) {
    run.reset();
    showMessageBox(kErrorCaption, text, MessageIcon::Error);
    return 1;
}

// Every scene's init() behind the loading bar; false when the viewer
// cancelled it with Escape.
bool runLoadingSequence(Demo& demo, LoadingScreen& loading) {
    demo.loadingScreen = [&loading](float f) { return loading.draw(f); };
    bool loaded = demo.start();
    demo.loadingScreen = nullptr;
    return loaded;
}

// --watch: the working directory is the data set's by now.
std::unique_ptr<LiveReload> startLiveReload(Runtime& rt, Demo& demo, ScriptHost& host, const DataSource& source) {
    auto watcher = std::make_unique<DirectoryWatcher>();
    std::string error;
    if (!watcher->watch(".", error)) {
        std::fprintf(stderr, "demoplayer: --watch: %s; playing without live reload\n", error.c_str());
        watcher.reset();
    }
    return std::make_unique<LiveReload>(rt, demo, host, splitDescriptionPath(source.path).file, std::move(watcher));
}

} // namespace

SetupOptions setupFromCommandLine(const PlayerOptions& options) {
    SetupOptions setup;
    if (options.width && options.height) {
        setup.width = *options.width;
        setup.height = *options.height;
    }
    if (options.bitsPerPixel)
        setup.bitsPerPixel = *options.bitsPerPixel;
    if (options.fullScreen)
        setup.fullScreen = *options.fullScreen;
    if (options.headless)
        setup.fullScreen = false;
    if (options.noVsync)
        setup.vSync = false;
    return setup;
}

int runPlayer(const PlayerOptions& requested, PlayerServices& services) {
    PlayerOptions options = requested;
    if (options.headless) {
        options.noDialog = true;
        setMessageBoxesOnStderr(true);
    }

    // --video needs ffmpeg; without it nothing is played at all.
    std::unique_ptr<VideoOutput> video;
    if (!options.videoFile.empty()) {
        std::string ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            std::fprintf(stderr, "demoplayer: --video needs the ffmpeg program, and there is none on PATH\n");
            return 2;
        }
        video = std::make_unique<VideoOutput>(ffmpeg, options.videoFile, options.fps.value_or(30.0));
    }

    auto run = std::make_unique<RunObjects>();
    Runtime& rt = *run->rt;
    DataSet& data = *run->data;
    rt.get<EffectState>().shaders.setDiskDirectory(
        options.noShaderCache ? std::string()
                              : !options.shaderCacheDir.empty() ? options.shaderCacheDir : fx::defaultShaderCacheDirectory());
    bool opened = openDataSet(data, options.dataset);
    rt.database = data.database;
    if (!opened)
        return failStartup(run, "Error reading demo.dat");
    std::string failure;
    std::optional<RgbaImage> splash = loadSplashPicture(*data.database, run->splashBuffer, failure);
    if (!splash)
        return failStartup(run, failure);

    // The setup dialog, or the command line's choices.
    SetupOptions setup = setupFromCommandLine(options);
    if (!options.noDialog) {
        SetupDialogModel model;
        model.preset(setup);
        DialogOutcome outcome = services.runDialog ? services.runDialog(model, &*splash) : DialogOutcome::Start;
        if (outcome == DialogOutcome::Exit)
            return 0;
        if (outcome == DialogOutcome::NoMode)
            return failStartup(run, SetupDialogModel::kNoModeText);
        if (outcome == DialogOutcome::NoSplash)
            return failStartup(run, "Error loading demo.dat (no splash)");
        if (outcome == DialogOutcome::WindowFailed)
            return failStartup(run, "Unable to open the setup dialog: " + model.windowError);
        setup = model.options();
    }
    rt.quality.reduceLOD = !setup.fullDetail;
    rt.quality.pixShaders = setup.pixelShaders;
    rt.screenWidth = setup.width;
    rt.screenHeight = setup.height;

    // The Direct3D object and the device (the device makes its window).
    run->d3d = services.createDirect3D ? services.createDirect3D(options.headless) : nullptr;
    if (!run->d3d)
        return failStartup(run, "Failed to init Direct3D 9 device");
    D3DPRESENT_PARAMETERS params = makePresentParameters(setup, nullptr);
    HRESULT created = createDeviceWithFallback(run->d3d, nullptr, params, &run->device);
    if (FAILED(created) || !run->device)
        return failStartup(run, deviceCreationFailureText(directXErrorDescription(created)));
    IDirect3DDevice9* device = run->device;
    rt.device = device;
    if (services.deviceCreated)
        services.deviceCreated(device);

    if (FAILED(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE)))
        return failAfterDevice(run, "DirectX init error - basic renderstate");
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);

    std::unique_ptr<KeyState> ownKeys;
    std::unique_ptr<ToolInput> ownToolInput;
    KeyState* keys = services.keys;
    ToolInput* toolInput = nullptr;
    if (options.tool) {
        // Maker mode reads key presses and the pointer; the same source
        // answers for Escape.
        toolInput = services.toolInput;
        if (!toolInput) {
            if (options.headless)
                ownToolInput = std::make_unique<QueuedToolInput>();
            else
                ownToolInput = std::make_unique<SdlToolInput>();
            toolInput = ownToolInput.get();
        }
        if (!keys)
            keys = toolInput;
    }
    if (!keys) {
        if (options.headless)
            ownKeys = std::make_unique<FixedKeyState>(false);
        else
            ownKeys = std::make_unique<SdlKeyState>();
        keys = ownKeys.get();
    }

    // Script host and timeline; the script log and the random seed first,
    // since compiling already runs script code.
    if (options.seed)
        rt.get<ScriptRandom>().fixedSeed = *options.seed;
    if (!options.logFile.empty() && !rt.get<ScriptLog>().openFile(options.logFile))
        std::fprintf(stderr, "demoplayer: cannot write the log file %s\n", options.logFile.c_str());
    int exitCode = 0;
    bool musicFailed = false;
    {
        ScriptHost host(rt, registerScriptApi);
        host.callTimeoutSeconds = options.scriptTimeoutSeconds;
        HostDemoBackend backend(rt, host);
        Demo demo(rt, backend);
        rt.demo = &demo;

        LoadingScreen loading(device, *keys);
        loading.init([&](const std::string& name, TextureHandle& handle) {
            if (services.loadTexture)
                services.loadTexture(*data.database, device, name, handle);
        });
        // Escape on the loading screen ends the run before anything more is
        // made (no capture folder, no sound file).
        bool cancelled = !loading.draw(0.0f);

        // The run's clock exists before the scriplets' init(): music started
        // there reads its ticks.
        std::unique_ptr<Clock> clock;
        if (options.fps)
            clock = std::make_unique<FixedStepClock>(*options.fps);
        else
            clock = std::make_unique<SystemClock>();
        PausableClock* toolClock = nullptr;
        if (options.tool) {
            auto pausable = std::make_unique<PausableClock>(std::move(clock));
            toolClock = pausable.get();
            clock = std::move(pausable);
        }
        MusicState& music = rt.get<MusicState>();
        music.clockMs = [&clock] { return clock->milliseconds(); };
        // Sound goes to a device only on the real clock; everything else
        // renders it against the clock, sample-exact.
        music.useDevice = !options.headless && !options.fps && options.captureDir.empty();
        audio::CaptureWaveFile soundCapture;
        std::string soundPath;
        if (!cancelled && !options.captureDir.empty()) {
            std::error_code made;
            std::filesystem::create_directories(options.captureDir, made);
            soundPath = (std::filesystem::path(options.captureDir) / "audio.wav").string();
        } else if (!cancelled && video) {
            soundPath = video->soundFile();
        }
        if (!soundPath.empty()) {
            music.useDevice = false;
            const std::string& path = soundPath;
            if (soundCapture.open(path))
                music.engine.setCapture(
                    [&soundCapture](const float* frames, size_t n) { soundCapture.write(frames, n); });
            else
                std::fprintf(stderr, "demoplayer: cannot write %s\n", path.c_str());
        }

        // A scripting interface with a declaration the engine refused is a
        // start-up failure (the declaration is on standard error), not a
        // run where every scene fails to compile.
        if (cancelled) {
            rt.demo = nullptr;
            exitCode = 1;
        } else if (!scriptInterfaceRegisters(host) || !loadDescription(demo, data.source)) {
            rt.demo = nullptr;
            exitCode = -1;
        } else if (!runLoadingSequence(demo, loading)) {
            rt.demo = nullptr;
            exitCode = 1;
        } else if (music.prebufferFailed) {
            // A scene's init() started a music that cannot play: no frame.
            rt.demo = nullptr;
        } else {
            device->SetRenderState(D3DRS_ZENABLE, TRUE);
            if (setup.fullScreen) {
                device->ShowCursor(FALSE);
                device->Present(nullptr, nullptr, nullptr, nullptr);
            }

            // Video frames share the capture's read-back, queue and worker.
            VideoFrameSink videoSink;
            if (video)
                videoSink = [&video](const RgbaImage& picture, std::string& error) {
                    if (video->addFrame(picture))
                        return true;
                    error = "ffmpeg stopped reading frames";
                    return false;
                };
            FrameOutput output(options.screenshots, options.captureDir, services.readBackBuffer, videoSink);
            output.useQueuedReads(services.queuedBackBufferReads);
            FrameLoopLimits limits;
            limits.startSeconds = options.startSeconds;
            limits.durationSeconds = options.durationSeconds;
            limits.frames = options.frames;
            FrameLoopHooks hooks;
            hooks.frameStarting = [&rt, &options](int64_t index) {
                musicFrameStarting(rt, index, options.startSeconds);
            };
            hooks.setTime = [&host](float t) { host.time = t; };
            hooks.renderFrame = [&demo] { demo.renderFrame(); };
            bool saving = output.wantsFrames();
            if (saving || services.frameDrawn) {
                hooks.frameDrawn = [&, saving](const FrameInfo& frame) {
                    if (saving) {
                        output.frameDrawn(device, frame);
                        // A frame that cannot be saved ends the run.
                        if (output.failed())
                            rt.endRequested = true;
                    }
                    if (services.frameDrawn)
                        services.frameDrawn(frame);
                };
            }
            std::unique_ptr<ToolSession> tool;
            if (toolClock) {
                ToolSessionOptions toolOptions;
                toolOptions.frameStep = 1.0 / options.fps.value_or(60.0);
                toolOptions.readBackBuffer = services.readBackBuffer;
                tool = std::make_unique<ToolSession>(rt, demo, *toolInput, *toolClock, toolOptions);
                if (options.watch)
                    tool->setLiveReload(startLiveReload(rt, demo, host, data.source));
                hooks.framePresenting = [&tool, device](const FrameInfo& frame) { tool->frameShown(device, frame); };
                if (services.toolStarted)
                    services.toolStarted(*tool);
            }
            runFrameLoop(rt, device, *clock, *keys, limits, hooks);
            tool.reset();
            output.finish();
            if (output.failed())
                exitCode = 1;
            // The sound up to the end of the last frame.
            music.update();
            music.engine.setCapture(nullptr);
            bool soundSaved = !soundPath.empty() && soundCapture.close();
            if (soundSaved && !options.captureDir.empty())
                std::fprintf(stderr, "demoplayer: saved %s\n", soundPath.c_str());
            if (video) {
                std::string problem;
                if (soundSaved && video->finish(problem)) {
                    std::fprintf(stderr, "demoplayer: saved %s\n", options.videoFile.c_str());
                } else {
                    std::fprintf(stderr, "demoplayer: cannot make %s: %s\n", options.videoFile.c_str(),
                                 soundSaved ? problem.c_str() : "the sound was not written");
                    exitCode = 1;
                }
            }
            for (const std::string& path : output.written())
                std::fprintf(stderr, "demoplayer: saved %s\n", path.c_str());
            for (const std::string& problem : output.problems())
                std::fprintf(stderr, "demoplayer: %s\n", problem.c_str());
            rt.demo = nullptr;
        }
        // Both go with this block; the music state outlives it.
        music.engine.setCapture(nullptr);
        music.clockMs = nullptr;
        musicFailed = music.prebufferFailed;
    }
    if (musicFailed) {
        run.reset();
        showMessageBox("QK7", "Error BASS prebuf", MessageIcon::Exclamation);
        return kPrebufferExitCode;
    }
    if (exitCode == -1)
        return failAfterDevice(run, "Error loading demo");
    run.reset();
    return exitCode;
}

} // namespace dp
