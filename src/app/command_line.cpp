/*
 * Turns argv into PlayerOptions by declaring every option on a CLI11 app and parsing most of them
 * into local variables first. Only the options that were actually given are then copied into the
 * options, so absent ones keep the PlayerOptions defaults. Mode and screenshot texts are checked
 * during parsing by the same parse functions used afterwards, so their later results can be
 * ignored. Help, version, parse errors and a rejected --watch all return a CommandLine with
 * exitNow set. --headless then implies --no-dialog, and --watch implies --tool.
 */
#include "app/command_line.h"

#include "app/data_source.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <ostream>

#ifndef DP_VERSION
// Fallback used when the build defines no version; it is printed by --version and after
// "demoplayer " in the version flag.
#define DP_VERSION "0.0.0"
#endif

namespace dp {
namespace {

// Accepts only a whole decimal integer. from_chars must succeed and consume every character, so
// "12a" or " 12" fail, and a value outside int32_t fails with result_out_of_range. An empty view
// is rejected before from_chars is called.
bool parseInt(std::string_view text, int32_t& value) {
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The archive-or-description rule stated here is the one chooseDataSource applies.
const char* kDescription =
    "Plays a demo data set: a packed archive (default demo.dat in the working\n"
    "directory) or a main.demo description file beside loose files. A DATASET\n"
    "containing \".dat\" anywhere is an archive; any other text names a\n"
    "description file, whose directory becomes the working directory.";

} // namespace

bool parseModeText(const std::string& text, int32_t& width, int32_t& height) {
    // Splits at the first x or X: "800x600" gives "800" and "600", while "800x600x2" fails because
    // "600x2" is not a whole integer.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    int32_t w = 0, h = 0;
    if (!parseInt(std::string_view(text).substr(0, x), w) || !parseInt(std::string_view(text).substr(x + 1), h))
        return false;
    // Zero and negative sizes pass parseInt and are rejected here, for example "0x600" or
    // "20000x10". On any failure width and height are left untouched.
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = w;
    height = h;
    return true;
}

bool parseScreenshotText(const std::string& text, ScreenshotRequest& request) {
    size_t colon = text.find(':');
    // Needs a non-empty time before the first colon and at least one character after it, so
    // ":a.png" and "2.5:" fail. Later colons stay in the file name: "1:C:/x.png" gives time 1 and
    // file "C:/x.png".
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    std::string timeText = text.substr(0, colon);
    char* end = nullptr;
    double time = std::strtod(timeText.c_str(), &end);
    // strtod must consume the whole time text, so "2.5s" fails. "inf" and "nan" parse but fail
    // isfinite, and negative times fail the last test.
    if (end != timeText.c_str() + timeText.size() || !std::isfinite(time) || time < 0.0)
        return false;
    request.time = time;
    request.file = text.substr(colon + 1);
    return true;
}

CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CommandLine result;
    PlayerOptions& o = result.options;

    CLI::App app(kDescription, "demoplayer");
    app.set_version_flag("--version", std::string("demoplayer ") + DP_VERSION);
    // Lets DATASET appear before or between options, not only after the last one.
    app.positionals_at_end(false);

    // These locals receive parsed values so that count() below can tell a given option from an
    // absent one. Options bound straight to o keep their defaults when absent.
    bool windowed = false, fullscreen = false;
    std::string mode;
    int32_t bpp = 0;
    double fps = 0.0, duration = 0.0;
    int64_t frames = 0;
    std::vector<std::string> screenshots;
    uint32_t seed = 0;

    auto* windowedOpt = app.add_flag("--windowed", windowed, "Play in a window");
    auto* fullscreenOpt = app.add_flag("--fullscreen", fullscreen, "Play full screen (the default)");
    // Giving both flags is a parse error, reported through the ParseError handler with exit code
    // 2.
    windowedOpt->excludes(fullscreenOpt);
    auto* modeOpt = app.add_option("--mode", mode, "Video mode WxH, any size (default 800x600)")
                        ->type_name("WxH")
                        ->check([](const std::string& text) {
                            int32_t w, h;
                            // CLI11 treats an empty string as success and any other string as the
                            // validation message.
                            return parseModeText(text, w, h) ? std::string() : "expected WxH, e.g. 1024x768";
                        });
    auto* bppOpt = app.add_option("--bpp", bpp, "Colour depth of the back buffer")
                       ->type_name("16|32")
                       ->check(CLI::IsMember({16, 32}).description(""));
    app.add_flag("--no-vsync", o.noVsync, "Present at once, without waiting for the retrace");
    app.add_flag("--no-dialog", o.noDialog, "Skip the setup dialog; use the given or default options");
    app.add_flag("--headless", o.headless, "No window and no dialog (offscreen); implies --no-dialog");
    auto* fpsOpt = app.add_option("--fps", fps, "Fixed-step clock: frame k is at k/N seconds")
                       ->type_name("N")
                       ->check(CLI::Range(0.001, 100000.0).description(""));
    app.add_option("--start", o.startSeconds, "Seek to this demo time before the first frame")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 1.0e7).description(""));
    auto* durationOpt = app.add_option("--duration", duration, "Stop after this much playing time")
                            ->type_name("SECONDS")
                            ->check(CLI::Range(0.0, 1.0e7).description(""));
    auto* framesOpt = app.add_option("--frames", frames, "Stop after N frames")
                          ->type_name("N")
                          ->check(CLI::Range(int64_t{1}, int64_t{1} << 40).description(""));
    app.add_option("--screenshot", screenshots, "Save the frame shown at demo time TIME as a PNG (repeatable)")
        ->type_name("TIME:FILE.png")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check([](const std::string& text) {
            ScreenshotRequest request;
            return parseScreenshotText(text, request) ? std::string() : "expected TIME:FILE.png, e.g. 2.5:shot.png";
        });
    auto* captureOpt =
        app.add_option("--capture", o.captureDir, "Save every frame as a numbered PNG and the sound as audio.wav in DIR (needs --fps)")
            ->type_name("DIR");
    // --capture without --fps is a parse error, as is --video without it.
    captureOpt->needs(fpsOpt);
    app.add_option("--video", o.videoFile, "Make an MP4 of every frame and the sound with ffmpeg (needs --fps)")
        ->type_name("FILE.mp4")
        ->needs(fpsOpt);
    app.add_option("--log", o.logFile, "Also write the script log to FILE (it always goes to stderr)")
        ->type_name("FILE");
    auto* shaderCacheOpt = app.add_option("--shader-cache", o.shaderCacheDir,
                                          "Keep compiled shaders in DIR (default $XDG_CACHE_HOME/demoplayer/shaders)")
                               ->type_name("DIR");
    app.add_flag("--no-shader-cache", o.noShaderCache, "Compile every shader afresh and keep none on disk")
        ->excludes(shaderCacheOpt);
    app.add_flag("--check", o.check, "Compile every scriplet, print each report, exit 1 if any fails");
    app.add_option("--script-timeout", o.scriptTimeoutSeconds,
                   "Abort a script call that runs longer than this (0: no limit)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 1.0e6).description(""));
    auto* seedOpt = app.add_option("--seed", seed, "Seed the scripts' random generator (repeatable runs)")
                        ->type_name("N");
    app.add_flag("--tool", o.tool,
                 "Maker mode: pause, seek, step, loop, screenshots and an overlay (keys in the README)");
    app.add_flag("--watch", o.watch,
                 "With a main.demo directory: reload changed scriplets, description and resources "
                 "while playing (implies --tool)");
    app.add_option("DATASET", o.dataset, "demo.dat archive or main.demo description (default demo.dat)");

    // CallForHelp and CallForVersion derive from ParseError in CLI11, so they must be caught
    // before the generic ParseError handler.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        result.exitNow = true;
        result.exitCode = 0;
        return result;
    } catch (const CLI::CallForVersion&) {
        out << "demoplayer " << DP_VERSION << "\n";
        result.exitNow = true;
        result.exitCode = 0;
        return result;
    } catch (const CLI::ParseError& error) {
        err << "demoplayer: " << error.what() << "\n\n" << app.help();
        result.exitNow = true;
        result.exitCode = 2;
        return result;
    }

    // Without either flag, fullScreen keeps its default; excludes above guarantees that at most
    // one of the two flags is set.
    if (windowed)
        o.fullScreen = false;
    if (fullscreen)
        o.fullScreen = true;
    if (modeOpt->count() > 0) {
        int32_t w = 0, h = 0;
        // The result is not checked because the option's check callback already rejected malformed
        // text.
        parseModeText(mode, w, h);
        o.width = w;
        o.height = h;
    }
    if (bppOpt->count() > 0)
        o.bitsPerPixel = bpp;
    if (fpsOpt->count() > 0)
        o.fps = fps;
    if (durationOpt->count() > 0)
        o.durationSeconds = duration;
    if (framesOpt->count() > 0)
        o.frames = frames;
    if (seedOpt->count() > 0)
        o.seed = seed;
    // Each text already passed the check callback, so every request is filled. Requests stay in
    // the given order, and FrameOutput sorts them by time.
    for (const std::string& text : screenshots) {
        ScreenshotRequest request;
        parseScreenshotText(text, request);
        o.screenshots.push_back(request);
    }
    if (o.headless)
        o.noDialog = true;
    if (o.watch) {
        // Archives are read once; there is nothing to watch.
        if (chooseDataSource(o.dataset).archive) {
            err << "demoplayer: --watch needs a main.demo description in a directory, not an archive\n";
            result.exitNow = true;
            result.exitCode = 2;
            return result;
        }
        // --tool is set only after the archive check passes.
        o.tool = true;
    }
    return result;
}

} // namespace dp
