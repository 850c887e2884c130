/*
 * Runs a program as a child process with its standard output and error sent to temporary files,
 * polls it until it exits or the time limit passes, then reads both files into the result and
 * deletes them. readFile loads a whole file as bytes, and runPlayer is runProcess on the built
 * player.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, double limitSeconds) {
    ProcessResult result;
    // mkstemp fills in the six X's in place, so these arrays must be writable, and they keep the
    // names for the later read and removal.
    char outName[] = "/tmp/e2e-out-XXXXXX";
    char errName[] = "/tmp/e2e-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0)
        return result;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Exit code 126 means the directory could not be entered, and 127 means exec failed.
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        // WNOHANG lets the loop check the time limit every 10 ms instead of blocking.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limitSeconds) {
            kill(pid, SIGKILL);
            // Waits on the killed child so it is reaped.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // exitCode stays -1 after a timeout or a death by signal.
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    close(outFd);
    close(errFd);
    result.out = readFile(outName);
    result.err = readFile(errName);
    std::remove(outName);
    std::remove(errName);
    return result;
}

ProcessResult runPlayer(const std::vector<std::string>& args, const std::string& directory, double limitSeconds) {
    return runProcess(DP_PLAYER, args, directory, limitSeconds);
}

} // namespace e2e
