#include "app/tool_session.h"

#include "app/live_reload.h"
#include "app/png_writer.h"
#include "app/tool_overlay.h"
#include "audio/music_functions.h"
#include "audio/music_state.h"
#include "core/runtime.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "timeline/demo.h"

#include <cmath>
#include <cstdio>

namespace dp {

void ToolStatus::addLogLine(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    logLines.push_back(std::move(line));
    while (logLines.size() > kLogLines)
        logLines.pop_front();
}

ToolSession::ToolSession(Runtime& rt, Demo& demo, ToolInput& input, PausableClock& clock, ToolSessionOptions options)
    : rt_(rt), demo_(demo), input_(input), clock_(clock), options_(std::move(options)),
      controls_(options_.frameStep) {
    controls_.setTimeline(summariseTimeline(demo_));
    if (options_.overlay)
        overlay_ = std::make_unique<ToolOverlay>();
    // The overlay lists the scripts' last lines.
    rt_.get<ScriptLog>().listener = [this](std::string_view line) { status_.addLogLine(std::string(line)); };
    if (rt_.scriptHost)
        rt_.scriptHost->failureListener = [this](const std::string& line) { status_.addLogLine(line); };
}

ToolSession::~ToolSession() {
    rt_.get<ScriptLog>().listener = nullptr;
    if (rt_.scriptHost)
        rt_.scriptHost->failureListener = nullptr;
}

void ToolSession::setLiveReload(std::unique_ptr<LiveReload> reload) { reload_ = std::move(reload); }

void ToolSession::afterReload() {
    if (!reload_)
        return;
    status_.reload = reload_->status();
    if (reload_->takeTimelineChanged())
        controls_.setTimeline(summariseTimeline(demo_));
}

void ToolSession::frameShown(IDirect3DDevice9* device, const FrameInfo& frame) {
    auto now = std::chrono::steady_clock::now();
    if (timed_) {
        status_.frameMs.push_back(std::chrono::duration<float, std::milli>(now - lastFrame_).count());
        while (status_.frameMs.size() > ToolStatus::kFrameTimes)
            status_.frameMs.pop_front();
    }
    lastFrame_ = now;
    timed_ = true;
    status_.demoTime = frame.demoTime;

    // Files saved since the last settled batch: the next frame plays them.
    if (reload_ && reload_->applySettled())
        afterReload();

    for (const ToolKeyPress& press : input_.takeKeyPresses()) {
        perform(controls_.press(press, frame.demoTime), device, frame.demoTime);
        if (!controls_.message().empty())
            status_.message = controls_.message();
    }
    perform(controls_.frame(frame.demoTime), device, frame.demoTime);

    if (overlay_ && controls_.overlayVisible()) {
        float delta = status_.frameMs.empty() ? 0.0f : status_.frameMs.back() / 1000.0f;
        std::optional<float> scrub = overlay_->draw(device, rt_.screenWidth, rt_.screenHeight, input_.pointer(),
                                                    delta, demo_, controls_, status_);
        if (scrub)
            perform(controls_.scrubTo(*scrub), device, frame.demoTime);
    }
    if (overlayDrawn)
        overlayDrawn(device, frame);
}

void ToolSession::perform(const ToolRequests& requests, IDirect3DDevice9* device, float now) {
    // The picture on screen is the demo's frame alone, as it was drawn.
    if (requests.screenshot)
        takeScreenshot(device, now);
    if (requests.pauseChanged)
        setPaused(controls_.paused());
    if (requests.reloadAll)
        reloadAll();
    if (requests.seekTo)
        seek(*requests.seekTo);
}

void ToolSession::seek(float seconds) {
    // The same request a script's seek makes: the loop re-bases its clock
    // after this frame; the music moves with it (it starts with the demo at
    // 0, as --start assumes). Targets are whole milliseconds, asked for in
    // the middle of the millisecond so that the loop's truncation lands on
    // it (3.2 as a float is 3.1999998).
    double ms = std::round(static_cast<double>(seconds) * 1000.0);
    rt_.seekSeconds = static_cast<float>((ms + 0.5) / 1000.0);
    rt_.seekRequested = true;
    seekMusic(rt_, seconds);
}

void ToolSession::setPaused(bool paused) {
    if (paused)
        clock_.pause();
    else
        clock_.resume();
    // A sound device plays on by itself; the channel stops with the clock.
    MusicState* music = rt_.find<MusicState>();
    if (music && music->musicChannel) {
        if (paused)
            music->engine.channelStop(music->musicChannel);
        else
            music->engine.channelPlay(music->musicChannel, false);
    }
    status_.message = paused ? "paused" : "playing";
}

void ToolSession::takeScreenshot(IDirect3DDevice9* device, float now) {
    RgbaImage image;
    std::string error;
    long long ms = std::llround(static_cast<double>(now) * 1000.0);
    std::string path = options_.shotsDirectory + "/shot_" + std::to_string(ms) + ".png";
    if (!options_.readBackBuffer || !options_.readBackBuffer(device, image)) {
        status_.message = "screenshot: the frame cannot be read back";
    } else if (!writePngFile(path, image, error)) {
        status_.message = "screenshot: " + error;
    } else {
        shots_.push_back(path);
        status_.message = "saved " + path;
    }
    std::fprintf(stderr, "demoplayer: %s\n", status_.message.c_str());
}

void ToolSession::reloadAll() {
    if (!reload_) {
        status_.reload = "reload needs --watch and a main.demo directory";
        return;
    }
    reload_->reloadEverything();
    afterReload();
}

} // namespace dp
