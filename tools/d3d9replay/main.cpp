// d3d9replay: replays fixed-function conformance cases (results of real
// Direct3D 9 drivers at chosen pixels) on the OpenGL device, or with
// --trace on the trace device, and reports each case:
//
//   d3d9replay [--trace] [--png DIR] [--expected-failures FILE] [--case ID]... FILE...
//
// Exit status: 0 when every case passes (or fails as the expected-failures
// list says), 1 when a case fails or a listed case passes, 2 for a file that
// cannot be read (malformed, unknown names) or a device that cannot be made.

#include <CLI/CLI.hpp>
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d9/gl/gl_device_api.h"
#include "platform/d3d9/trace/trace_device.h"
#include "tools/d3d9replay/case_reader.h"
#include "tools/d3d9replay/expected_failures.h"
#include "tools/d3d9replay/replay.h"

namespace {

using namespace dp::replay;

// Reads the whole file in binary mode, so line endings reach the parsers unchanged; returns false
// only when the file cannot be opened.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// The device every case starts from: 640 x 480 A8R8G8B8, automatic D24S8
// depth-stencil, windowed, discard, hardware vertex processing.
D3DPRESENT_PARAMETERS caseParameters() {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// Makes a device for one case with caseParameters(): the trace device when trace is set, else a
// headless OpenGL device. On failure it returns null; the GL path passes error through to
// createGlDevice.
IDirect3DDevice9* makeDevice(bool trace, std::string& error) {
    const D3DPRESENT_PARAMETERS pp = caseParameters();
    if (trace) {
        dp::TraceDevice* d = dp::createTraceDevice(pp);
        if (!d) error = "cannot create the trace device";
        return d;
    }
    dp::gl::GlDeviceOptions options;
    options.headless = true;
    IDirect3DDevice9* d = nullptr;
    if (dp::gl::createGlDevice(pp, options, &d, &error) != D3D_OK) return nullptr;
    return d;
}

// Converts packed ARGB pixels to RGBA bytes for the PNG: 0x80ff2010 becomes the bytes ff 20 10 ff,
// with alpha forced to 255. A failed write is reported but does not stop the run.
void writePicture(const std::filesystem::path& dir, const std::string& id, const Picture& p, int index) {
    std::vector<uint8_t> rgba(p.argb.size() * 4);
    for (size_t i = 0; i < p.argb.size(); ++i) {
        const uint32_t c = p.argb[i];
        rgba[4 * i] = static_cast<uint8_t>(c >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(c >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(c);
        rgba[4 * i + 3] = 255;  // shown opaque; probes compare alpha themselves
    }
    // Named <case id>-<index>.png, where index counts the pictures taken within the case.
    const std::string path = (dir / (id + "-" + std::to_string(index) + ".png")).string();
    if (!stbi_write_png(path.c_str(), p.width, p.height, 4, rgba.data(), p.width * 4))
        std::fprintf(stderr, "d3d9replay: cannot write %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Replays Direct3D 9 fixed-function conformance cases on the OpenGL device"};
    std::vector<std::string> files;
    bool trace = false;
    std::string pngDir, expectedPath;
    std::vector<std::string> only;
    app.add_option("files", files, "case files")->required();
    app.add_flag("--trace", trace, "replay on the trace device: check that every call is accepted and its state reads back");
    app.add_option("--png", pngDir, "write each picture the probes read to DIR/<case>-<n>.png");
    app.add_option("--expected-failures", expectedPath, "list of cases expected to fail, one \"case_id: reason\" a line");
    app.add_option("--case", only, "replay only these cases");
    CLI11_PARSE(app, argc, argv);

    // Case id to the reason it is expected to fail; stays empty when no list is given.
    std::map<std::string, std::string> expected;
    if (!expectedPath.empty()) {
        std::string text, error;
        if (!readFile(expectedPath, text)) {
            std::fprintf(stderr, "d3d9replay: cannot read %s\n", expectedPath.c_str());
            return 2;
        }
        if (!readExpectedFailures(text, expected, error)) {
            std::fprintf(stderr, "d3d9replay: %s: %s\n", expectedPath.c_str(), error.c_str());
            return 2;
        }
    }
    // Every file is read before anything runs: a damaged one stops the run.
    std::vector<CaseFile> loaded;
    // Ids of all cases in all loaded files, used to check the expected-failures list and the
    // --case ids before anything runs.
    std::set<std::string> seen;
    for (const std::string& path : files) {
        std::string text, error;
        if (!readFile(path, text)) {
            std::fprintf(stderr, "d3d9replay: cannot read %s\n", path.c_str());
            return 2;
        }
        CaseFile file;
        if (!readCaseFile(text, file, error)) {
            std::fprintf(stderr, "d3d9replay: %s: %s\n", path.c_str(), error.c_str());
            return 2;
        }
        for (const Case& c : file.cases) seen.insert(c.id);
        loaded.push_back(std::move(file));
    }
    // A listed id that no case file holds stops the run, so the list cannot keep entries for cases
    // that are gone.
    for (const auto& [id, reason] : expected)
        if (!seen.count(id)) {
            std::fprintf(stderr, "d3d9replay: %s lists \"%s\", which no case file has\n", expectedPath.c_str(), id.c_str());
            return 2;
        }
    for (const std::string& id : only)
        if (!seen.count(id)) {
            std::fprintf(stderr, "d3d9replay: no case \"%s\"\n", id.c_str());
            return 2;
        }
    // Made once before the run, so writePicture only has to write files into it.
    if (!pngDir.empty()) std::filesystem::create_directories(pngDir);

    // tolerated counts passing cases that needed a result of some drivers; those cases are also
    // counted in passed.
    int passed = 0, failed = 0, xfailed = 0, xpassed = 0, skipped = 0, tolerated = 0;
    for (const CaseFile& file : loaded)
        for (const Case& c : file.cases) {
            // With --case given, any other case is passed over silently and counted nowhere.
            if (!only.empty() && std::find(only.begin(), only.end(), c.id) == only.end()) continue;
            std::string error;
            // Each case gets a device made for it and released right after, so every case starts
            // from a freshly made device.
            IDirect3DDevice9* device = makeDevice(trace, error);
            if (!device) {
                std::fprintf(stderr, "d3d9replay: case %s: %s\n", c.id.c_str(), error.c_str());
                return 2;
            }
            ReplayOptions options;
            // Pixels are compared only on the OpenGL device; on the trace device probe steps are
            // passed over.
            options.pixels = !trace;
            if (!pngDir.empty())
                options.onPicture = [&](const Picture& p, int index) { writePicture(pngDir, c.id, p, index); };
            const CaseOutcome out = replayCase(device, c, options);
            device->Release();
            const auto listed = expected.find(c.id);
            if (out.status == CaseStatus::Skipped) {
                ++skipped;
                std::printf("skip %s: %s\n", c.id.c_str(), out.skipReason.c_str());
            } else if (out.status == CaseStatus::Passed) {
                // A listed case that passes counts as an unexpected pass and makes the exit status
                // 1, so the list has to be kept up to date.
                if (listed != expected.end()) {
                    ++xpassed;
                    std::printf("XPASS %s: passes but is listed as expected to fail (%s); take it off the list\n",
                                c.id.c_str(), listed->second.c_str());
                } else {
                    ++passed;
                    if (!out.tolerated.empty()) {
                        ++tolerated;
                        std::printf("pass %s (tolerated: %s)\n", c.id.c_str(), out.tolerated.front().c_str());
                    } else {
                        std::printf("pass %s\n", c.id.c_str());
                    }
                }
            } else {
                std::string more;
                // The report line shows only the first failure; three failures, for example, add "
                // (and 2 more)".
                if (out.failures.size() > 1) more = " (and " + std::to_string(out.failures.size() - 1) + " more)";
                if (listed != expected.end()) {
                    ++xfailed;
                    std::printf("xfail %s: %s%s [expected: %s]\n", c.id.c_str(), out.failures.front().c_str(),
                                more.c_str(), listed->second.c_str());
                } else {
                    ++failed;
                    std::printf("FAIL %s: %s%s\n", c.id.c_str(), out.failures.front().c_str(), more.c_str());
                    // Unexpected failures also print their further messages, up to index 15, so at
                    // most 16 failure lines per case.
                    for (size_t i = 1; i < out.failures.size() && i < 16; ++i)
                        std::printf("    %s\n", out.failures[i].c_str());
                }
            }
        }
    std::printf("%d passed (%d with tolerated driver results), %d failed, %d expected failures, %d unexpected passes, "
                "%d skipped%s\n",
                passed, tolerated, failed, xfailed, xpassed, skipped, trace ? " (trace device: calls and states only)" : "");
    // Expected failures, skips and tolerated results do not change the exit status.
    return failed || xpassed ? 1 : 0;
}
