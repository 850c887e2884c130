#pragma once
// The player's side of the compiler process (demoplayer-shader-compiler):
// started once with posix_spawn (never a fork without exec: the player runs
// GL driver threads), fed the shaders of one file at a time over a socket
// pair, killed when a compile passes its deadline, started again after a
// crash. A crash or hang becomes that shader's compile error; the player
// goes on.

#include "platform/d3dx9/fx_compiled_shader.h"

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dp::fx {

using Deadline = std::chrono::steady_clock::time_point;

class CompilerProcess {
public:
    CompilerProcess() = default;
    ~CompilerProcess();
    CompilerProcess(const CompilerProcess&) = delete;
    CompilerProcess& operator=(const CompilerProcess&) = delete;

    // The one the effect compiler uses.
    static CompilerProcess& shared();

    // Compiles on the helper; its failures (cannot start, crashed, did not
    // answer by the deadline) come back with processFailure set.
    CompiledShader compile(const ShaderRequest& request, Deadline deadline, TranslateTimes* times = nullptr);
    // The shaders of one file in one message (one round trip). Stops at the
    // first failure: the result holds one entry per request up to and
    // including that one. When the helper dies on the message, the shaders
    // go again one at a time, so the failure is the shader's that caused it.
    std::vector<CompiledShader> compileAll(const std::vector<ShaderRequest>& requests, Deadline deadline,
                                           TranslateTimes* times = nullptr);

    // The helper's path: DEMOPLAYER_SHADER_COMPILER if set, else next to
    // the running executable, else where the build put it. Tests may point
    // it elsewhere; a change takes effect at the next start.
    void setExecutable(const std::string& path);
    std::string executable() const;

    // The running helper's process id, or -1 (for tests).
    pid_t pid() const;

private:
    // One message and its answer; false after a failure (appended).
    bool exchange(const std::vector<ShaderRequest>& batch, Deadline deadline, TranslateTimes* times,
                  std::vector<CompiledShader>& results);
    bool start(std::string& error);
    void stop();
    // What happened to a helper that stopped answering, for the message.
    std::string reapStopped();

    mutable std::mutex mutex_;
    std::string executable_;
    pid_t pid_ = -1;
    int socket_ = -1;
};

// Seconds a file's shaders may take together before the compile is given up
// (10 unless changed); each effect or texture-shader file gets its own.
double compileTimeLimitSeconds();
void setCompileTimeLimitSeconds(double seconds);
Deadline deadlineForOneFile();

} // namespace dp::fx
