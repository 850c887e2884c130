#pragma once
// The whole program behind main(): command line, then the player.

namespace dp {

// Returns the process exit code.
int playerMain(int argc, const char* const* argv);

} // namespace dp
