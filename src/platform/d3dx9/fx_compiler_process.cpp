/*
 * Runs shader compiles on a separate helper process, talking over a Unix socket pair in frames
 * that each start with a 4-byte little-endian length. compileAll cuts the requests into batches
 * and hands each to exchange, which starts the helper when none is running, sends the frame and
 * waits for the answer until the deadline, then checks that the answer is whole. A timeout or a
 * damaged answer kills the helper with stop. A closed socket is reaped with reapStopped, and a
 * batch of several shaders is then sent again one shader at a time. The public calls lock mutex_;
 * start, stop, reapStopped and exchange run with it already held.
 */
#include "platform/d3dx9/fx_compiler_process.h"

#include "platform/d3dx9/fx_wire.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the helper gets the player's own environment.
extern char** environ;

namespace dp::fx {
namespace {

// The file looked for beside the running executable, and the last path tried when nothing else is
// found.
constexpr const char* kHelperName = "demoplayer-shader-compiler";
// 64 MiB. compileAll keeps a batch's sources under half of this, exchange refuses a larger request
// payload, and an answer that announces more is treated as damaged.
constexpr uint32_t kMaxMessage = 64u << 20;

// Atomic so one thread can set the limit while another builds a deadline, without a lock.
std::atomic<double> gTimeLimit{10.0};

// True only for a non-empty path that this process may execute.
bool executableFile(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// Tried in this order: the environment variable, the helper beside /proc/self/exe, the build path,
// and last the bare name.
std::string defaultExecutable() {
    if (const char* env = std::getenv("DEMOPLAYER_SHADER_COMPILER"); env && *env)
        return env;
    char self[PATH_MAX];
    // readlink does not null-terminate, so n is used as the length. The cut keeps the trailing
    // slash, so "/opt/dp/bin/player" gives "/opt/dp/bin/".
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, size_t(n));
        dir = dir.substr(0, dir.rfind('/') + 1);
        if (executableFile(dir + kHelperName))
            return dir + kHelperName;
    }
#ifdef DP_SHADER_COMPILER_BUILD_PATH
    if (executableFile(DP_SHADER_COMPILER_BUILD_PATH))
        return DP_SHADER_COMPILER_BUILD_PATH;
#endif
    return kHelperName;
}

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a dead helper fail with an error instead of raising SIGPIPE
        // in the player. Partial sends loop until every byte is out.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

enum class Received { Ok, Closed, TimedOut };

// The time left is recomputed on each pass, so a whole message shares one deadline. poll waits at
// most that long, clamped to int. A zero-byte recv means the helper closed its end.
Received receiveAll(int fd, char* data, size_t size, Deadline deadline) {
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Received::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Received::TimedOut;
        if (ready < 0)
            return Received::Closed;
        const ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return Received::Closed;
        data += n;
        size -= size_t(n);
    }
    return Received::Ok;
}

// Little-endian length, so 300 (0x12C) gives the bytes 0x2C, 0x01, 0, 0. exchange checks the size
// against kMaxMessage before calling this.
std::string header(size_t size) {
    const uint32_t n = uint32_t(size);
    return {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
}

// %g prints 10.0 as "10" and 2.5 as "2.5" in the timeout message.
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

} // namespace

double compileTimeLimitSeconds() { return gTimeLimit.load(); }
void setCompileTimeLimitSeconds(double s) { gTimeLimit.store(s); }
// The limit in seconds becomes steady_clock ticks, so a limit of 10 gives now + 10 s.
Deadline deadlineForOneFile() {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(gTimeLimit.load()));
}

CompilerProcess::~CompilerProcess() { stop(); }

// A function-local static, built on first use; the destructor stops its helper when the program
// exits.
CompilerProcess& CompilerProcess::shared() {
    static CompilerProcess process;
    return process;
}

// The same path keeps the running helper. A new path stops it, so the next exchange starts the new
// one.
void CompilerProcess::setExecutable(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (path == executable_)
        return;
    stop();
    executable_ = path;
}

std::string CompilerProcess::executable() const {
    std::lock_guard lock(mutex_);
    return executable_.empty() ? defaultExecutable() : executable_;
}

pid_t CompilerProcess::pid() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

bool CompilerProcess::start(std::string& error) {
    const std::string path = executable_.empty() ? defaultExecutable() : executable_;
    int sv[2];
    // CLOEXEC keeps both ends out of other children. The dup2 onto descriptor 0 makes a copy
    // without that flag, which the helper keeps.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = std::string("no socket for the shader compiler: ") + std::strerror(errno);
        return false;
    }
    // The helper's end becomes its standard input; a low descriptor is
    // moved up first so that the dup2 below really copies it.
    int childEnd = sv[1];
    if (childEnd <= 2) {
        childEnd = fcntl(sv[1], F_DUPFD_CLOEXEC, 3);
        close(sv[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1); // stray output goes with the messages
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask, so the helper does not inherit signals that the calling thread blocks.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--serve"), nullptr};
    pid_t pid = -1;
    // If F_DUPFD failed, childEnd is -1, and that is reported as EMFILE without spawning.
    const int failed = childEnd < 0 ? EMFILE : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent drops its copy of the helper's end, so that once the helper exits, recv on sv[0]
    // sees end-of-file.
    if (childEnd >= 0)
        close(childEnd);
    if (failed) {
        close(sv[0]);
        error = "cannot start the shader compiler " + path + ": " + std::strerror(failed);
        return false;
    }
    // Set only on success; exchange treats socket_ >= 0 as a helper that is running.
    pid_ = pid;
    socket_ = sv[0];
    return true;
}

// With nothing running this only resets the fields. Otherwise it sends SIGKILL and does a blocking
// wait, retried on EINTR, so no zombie is left.
void CompilerProcess::stop() {
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
        // Still ours until reaped, so the id cannot name another process.
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

std::string CompilerProcess::reapStopped() {
    close(socket_);
    socket_ = -1;
    int status = 0;
    pid_t r;
    // Its end of the socket closed: it has ended or is ending. A helper
    // that closed it and lives on is ended here.
    for (int i = 0; i < 100; ++i) {
        r = waitpid(pid_, &status, WNOHANG);
        if (r != 0)
            break;
        usleep(1000);
    }
    if (r == 0) {
        kill(pid_, SIGKILL);
        while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    if (r > 0 && WIFSIGNALED(status))
        return "the shader compiler crashed on this shader (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (r > 0 && WIFEXITED(status))
        return "the shader compiler stopped on this shader (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    return "the shader compiler stopped on this shader";
}

CompiledShader CompilerProcess::compile(const ShaderRequest& request, Deadline deadline, TranslateTimes* times) {
    std::vector<CompiledShader> results = compileAll({request}, deadline, times);
    return results.empty() ? CompiledShader{} : std::move(results.front());
}

std::vector<CompiledShader> CompilerProcess::compileAll(const std::vector<ShaderRequest>& requests, Deadline deadline,
                                                        TranslateTimes* times) {
    std::vector<CompiledShader> results;
    // Held across every batch, so another thread's requests cannot interleave on the socket.
    std::lock_guard lock(mutex_);
    // As few messages as the size limit allows (one for any real file).
    size_t first = 0;
    while (first < requests.size()) {
        size_t last = first + 1, bytes = requests[first].source.size();
        while (last < requests.size() && bytes + requests[last].source.size() < kMaxMessage / 2)
            bytes += requests[last++].source.size();
        const std::vector<ShaderRequest> batch(requests.begin() + std::ptrdiff_t(first),
                                               requests.begin() + std::ptrdiff_t(last));
        if (!exchange(batch, deadline, times, results))
            break;
        first = last;
    }
    return results;
}

bool CompilerProcess::exchange(const std::vector<ShaderRequest>& batch, Deadline deadline, TranslateTimes* times,
                               std::vector<CompiledShader>& results) {
    // Appends one failure entry for the batch's first shader, prefixed with its resource name. It
    // returns false, so callers can return it directly.
    auto fail = [&](const std::string& why) {
        CompiledShader& failure = results.emplace_back();
        failure.vertex = batch.front().vertex;
        failure.processFailure = true;
        failure.errors = batch.front().resourceName + ": " + why;
        return false;
    };
    const std::string payload = encodeRequests(batch);
    if (payload.size() > kMaxMessage)
        return fail("the shader source is too large");
    const std::string frame = header(payload.size()) + payload;

    // A helper that ended between requests (killed, crashed on the last
    // one) is replaced once; a second failure to send is an error.
    bool sent = false;
    // If a send fails, stop clears socket_, and the second pass starts a fresh helper and sends
    // again.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (socket_ < 0) {
            std::string error;
            if (!start(error))
                return fail(error);
        }
        sent = sendAll(socket_, frame.data(), frame.size());
        if (!sent)
            stop();
    }
    if (!sent)
        return fail("the shader compiler does not take requests");

    char size[4];
    Received r = receiveAll(socket_, size, 4, deadline);
    std::string answer;
    if (r == Received::Ok) {
        const uint32_t n = uint32_t(uint8_t(size[0])) | uint32_t(uint8_t(size[1])) << 8 |
                           uint32_t(uint8_t(size[2])) << 16 | uint32_t(uint8_t(size[3])) << 24;
        // Rejected before anything is allocated for the answer.
        if (n > kMaxMessage) {
            stop();
            return fail("the shader compiler gave a damaged answer");
        }
        answer.resize(n);
        r = receiveAll(socket_, answer.data(), n, deadline);
    }
    if (r == Received::TimedOut) {
        stop();
        return fail("the shader compiler did not finish within " + seconds(compileTimeLimitSeconds()) +
                    " s; given up");
    }
    if (r == Received::Closed) {
        // After reapStopped, socket_ is -1, so each single-shader exchange starts a new helper.
        // The shader that kills it gets its own failure, and the shaders before it keep their
        // results.
        const std::string what = reapStopped();
        if (batch.size() == 1)
            return fail(what);
        // Which shader ended it is not known: one at a time on a new helper
        // says, and keeps what compiles before it.
        for (const ShaderRequest& request : batch)
            if (!exchange({request}, deadline, times, results))
                return false;
        return true;
    }
    TranslateTimes spent;
    std::vector<CompiledShader> decoded;
    // One result per request up to the first failure, which ends the list.
    bool whole = decodeResponses(answer, decoded, spent) && !decoded.empty() && decoded.size() <= batch.size();
    for (size_t i = 0; whole && i + 1 < decoded.size(); ++i)
        whole = decoded[i].ok;
    if (whole && decoded.back().ok)
        whole = decoded.size() == batch.size();
    if (!whole) {
        stop();
        return fail("the shader compiler gave a damaged answer");
    }
    // Times are added only for an answer that passed the checks.
    if (times) {
        times->glslang += spent.glslang;
        times->cross += spent.cross;
    }
    // A shader's own compile failure also returns false, so compileAll sends no further batches.
    const bool allOk = decoded.back().ok;
    for (CompiledShader& shader : decoded)
        results.push_back(std::move(shader));
    return allOk;
}

} // namespace dp::fx
