#include "app/player_main.h"

#include "app/command_line.h"

#include <iostream>

namespace dp {

int playerMain(int argc, const char* const* argv) {
    CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
    if (line.exitNow)
        return line.exitCode;
    std::cerr << "demoplayer: playback is not available in this build yet\n";
    return 1;
}

} // namespace dp
