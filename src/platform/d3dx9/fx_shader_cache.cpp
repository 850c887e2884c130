#include "platform/d3dx9/fx_shader_cache.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/glsl_shader_blob.h"

namespace dp::fx {

std::string requestKeyText(const ShaderRequest& q) {
    // The resource name is part of it: failures carry it in their messages.
    std::string key = std::string(q.textureShader ? "tx " : "") + (q.vertex ? "vs " : "ps ") + q.profile + '\n' +
                      q.resourceName + '\n';
    for (const auto& [name, reg] : q.samplerRegisters)
        key += name + "=" + std::to_string(reg) + ";";
    key += '\n';
    for (const std::string& name : q.rowMajor)
        key += name + ";";
    key += '\n' + q.source;
    return key;
}

ShaderCache::~ShaderCache() {
    for (auto& [key, object] : objects_)
        object->Release();
}

CompiledShader ShaderCache::compile(const ShaderRequest& request, Deadline deadline) {
    std::string key = requestKeyText(request);
    if (const auto it = memory_.find(key); it != memory_.end()) {
        ++stats_.memoryHits;
        return it->second;
    }
    const CacheKey diskKey = disk_.enabled() ? cacheKeyOf(key) : CacheKey{};
    CompiledShader shader;
    if (disk_.load(diskKey, shader) && shader.vertex == request.vertex) {
        ++stats_.diskHits;
    } else {
        ++stats_.compiles;
        TranslateTimes times;
        shader = CompilerProcess::shared().compile(request, deadline, &times);
        stats_.glslangSeconds += times.glslang;
        stats_.crossSeconds += times.cross;
        // A crash or hang of the helper may not happen next time.
        if (!shader.processFailure)
            disk_.store(diskKey, shader);
    }
    return memory_.emplace(std::move(key), std::move(shader)).first->second;
}

IUnknown* ShaderCache::shaderObject(IDirect3DDevice9* device, bool vertex, const std::string& glsl) {
    auto key = std::make_tuple(device, vertex, glsl);
    if (const auto it = objects_.find(key); it != objects_.end()) {
        it->second->AddRef();
        return it->second;
    }
    const std::vector<DWORD> blob = makeGlslShaderBlob(glsl);
    IUnknown* object = nullptr;
    if (vertex) {
        IDirect3DVertexShader9* vs = nullptr;
        if (SUCCEEDED(device->CreateVertexShader(blob.data(), &vs)))
            object = vs;
    } else {
        IDirect3DPixelShader9* ps = nullptr;
        if (SUCCEEDED(device->CreatePixelShader(blob.data(), &ps)))
            object = ps;
    }
    if (!object)
        return nullptr;
    object->AddRef(); // the cache's own reference
    objects_.emplace(std::move(key), object);
    return object;
}

} // namespace dp::fx
