#pragma once
// The compiled shaders one player instance has seen: each request is
// compiled once (failures included, so a broken file asked for every frame
// costs a lookup), kept on disk for later runs when a directory is given,
// and identical GLSL becomes one device shader object, so the device links
// one program for effects that share a shader.

#include "platform/d3dx9/fx_compiled_shader.h"
#include "platform/d3dx9/fx_compiler_process.h"
#include "platform/d3dx9/fx_disk_cache.h"

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

struct IDirect3DDevice9;
struct IUnknown;

namespace dp::fx {

class ShaderCache {
public:
    ShaderCache() = default;
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    // Where compiled shaders are kept between runs; empty: nowhere.
    void setDiskDirectory(const std::string& directory) { disk_ = DiskShaderCache(directory); }
    const std::string& diskDirectory() const { return disk_.directory(); }

    CompiledShader compile(const ShaderRequest& request, Deadline deadline);
    // The requests in order, those not known yet compiled together in one
    // message to the compiler process. Stops at the first failure: the
    // result holds one entry per request up to and including that one.
    std::vector<CompiledShader> compileAll(const std::vector<ShaderRequest>& requests, Deadline deadline);

    // A new reference to the device's shader object for this GLSL (made on
    // first use), or null when the device refuses it.
    IUnknown* shaderObject(IDirect3DDevice9* device, bool vertex, const std::string& glsl);

    struct Stats {
        unsigned long long compiles = 0, memoryHits = 0, diskHits = 0;
        double glslangSeconds = 0, crossSeconds = 0; // the compiler's CPU time
    };
    const Stats& stats() const { return stats_; }

private:
    std::unordered_map<std::string, CompiledShader> memory_;
    DiskShaderCache disk_;
    std::map<std::tuple<IDirect3DDevice9*, bool, std::string>, IUnknown*> objects_; // referenced
    Stats stats_;
};

// The text a request is known by: everything that shapes its result.
std::string requestKeyText(const ShaderRequest& request);

} // namespace dp::fx
