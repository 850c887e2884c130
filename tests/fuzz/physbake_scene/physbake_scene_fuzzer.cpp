// The baker's scene reader on arbitrary text: it must return, and a scene it
// accepts must be one the baker can simulate in bounded time and write: sizes
// above 0, finite float values, unit rotations, at most 1000000 keyframes
// and an hour of steps.
#include "tools/physbake/bake_scene.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

template <size_t N> void requireFloats(const std::array<double, N>& values) {
    for (double v : values)
        require(std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dp::physbake::BakeScene scene;
    std::string error;
    if (!dp::physbake::parseBakeScene(text, scene, error)) {
        require(!error.empty());
        return 0;
    }
    require(scene.duration >= 0 && scene.duration <= dp::physbake::kMaxDuration);
    require(scene.rate > 0 && scene.rate <= dp::physbake::kStepsPerSecond);
    require(std::floor(scene.duration * scene.rate + 0.5) + 1 <= 1000000);
    requireFloats(scene.gravity);
    for (const dp::physbake::BodyDescription& body : scene.bodies) {
        for (double s : body.size)
            require(s > 0 && s <= std::numeric_limits<float>::max());
        require(body.mass >= 0);
        requireFloats(body.position);
        requireFloats(body.velocity);
        requireFloats(body.angularVelocity);
        const auto& q = body.rotation;
        require(std::abs(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] - 1) < 1e-9);
        require(body.axis[0] != 0 || body.axis[1] != 0 || body.axis[2] != 0);
    }
    return 0;
}
