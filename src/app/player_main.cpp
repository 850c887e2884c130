/*
 * Runs the program: parses the command line, stops early for an exit request or --check, and
 * otherwise hands the real platform services to the player.
 */
#include "app/player_main.h"

#include "app/command_line.h"

#include <iostream>

#include "app/player.h"
#include "platform/os/display.h"

namespace dp {

int playerMain(int argc, const char* const* argv) {
    CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
    if (line.exitNow)
        return line.exitCode;
    if (line.options.check)
        return checkDataSet(line.options);
    // Without a display, a windowed run is switched to headless with a notice instead of failing.
    if (!line.options.headless && !displayAvailable()) {
        std::cerr << "demoplayer: no display, playing headless\n";
        line.options.headless = true;
    }
    PlayerServices services = playerServices();
    return runPlayer(line.options, services);
}

} // namespace dp
