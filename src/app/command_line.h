#pragma once
// demoplayer [OPTIONS] [DATASET]

#include "app/player_options.h"

#include <iosfwd>

namespace dp {

struct CommandLine {
    PlayerOptions options;
    bool exitNow = false; // --help, --version or an error: leave with exitCode
    int exitCode = 0;
};

// Parses argv. --help and --version print to `out` and exit 0; an unknown
// option or a bad value prints the reason and the usage to `err` and exits 2.
CommandLine parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// "WxH" -> width and height (each 1..16384); false when malformed.
bool parseModeText(const std::string& text, int32_t& width, int32_t& height);

// "TIME:FILE" -> request; false when malformed (TIME a number >= 0, FILE non-empty).
bool parseScreenshotText(const std::string& text, ScreenshotRequest& request);

} // namespace dp
