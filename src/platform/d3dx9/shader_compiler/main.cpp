// demoplayer-shader-compiler: the player's effect compiler in a process of
// its own, so that a compiler crash or hang on some HLSL costs that shader's
// compile and nothing else. It serves requests on the socket it is given as
// standard input: each message a 32-bit little-endian length and the bytes
// (fx_wire.h), one answer per message (the shaders of one file), until the
// player closes its end.
#include "platform/d3dx9/fx_wire.h"
#include "platform/d3dx9/shader_compiler/translate.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The player never sends more; anything larger is not from it.
constexpr uint32_t kMaxMessage = 64u << 20;

bool readAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) {
        std::fprintf(stderr, "demoplayer-shader-compiler: started by the player only (--serve, a socket as input)\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = 0;
    for (;;) {
        unsigned char header[4];
        if (!readAll(fd, reinterpret_cast<char*>(header), 4))
            return 0; // the player closed its end
        const uint32_t size = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                              uint32_t(header[3]) << 24;
        if (size > kMaxMessage)
            return 3;
        std::string message(size, '\0');
        if (!readAll(fd, message.data(), size))
            return 0;
        // The shaders of one file, in order; the first failure ends the
        // file's compile, so the rest are not compiled.
        std::vector<dp::fx::ShaderRequest> requests;
        std::vector<dp::fx::CompiledShader> results;
        dp::fx::TranslateTimes times;
        if (dp::fx::decodeRequests(message, requests)) {
            for (const dp::fx::ShaderRequest& request : requests) {
                results.push_back(dp::fx::translate(request, times));
                if (!results.back().ok)
                    break;
            }
        } else {
            results.emplace_back().errors = "the shader compiler got a damaged request";
        }
        const std::string answer = dp::fx::encodeResponses(results, times);
        const uint32_t n = uint32_t(answer.size());
        const char out[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
        if (!writeAll(fd, out, 4) || !writeAll(fd, answer.data(), answer.size()))
            return 0;
    }
}
