#pragma once
// Runs the player (or demopack) as a child process, the way a user would,
// and collects its exit code and output.

#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
    int exitCode = -1;      // -1 when it did not exit normally
    bool timedOut = false;  // killed after the time limit
    std::string out, err;
};

// Runs `program` with `args` in `directory`; kills it after `limitSeconds`.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, double limitSeconds = 120.0);

// The player built with the tests.
ProcessResult runPlayer(const std::vector<std::string>& args, const std::string& directory,
                        double limitSeconds = 120.0);

std::string readFile(const std::string& path);

} // namespace e2e
