/*
 * Turns shader requests into compiled results through three layers: an in-memory map keyed by the
 * request text, an optional disk cache keyed by a value derived from that text, and the shared
 * compiler process for anything neither layer knows. It then turns GLSL into reference-counted
 * device shader objects, shared per device, stage and text. In compileAll, a first pass gathers
 * what is already known and collects the requests still to compile. One batched call compiles
 * those in order, and a second pass pairs each unknown request with the next result and stores it.
 * Both passes stop at the first failure, as the compiler does, so results cover a leading run of
 * the requests.
 */
#include "platform/d3dx9/fx_shader_cache.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/glsl_shader_blob.h"

namespace dp::fx {

// Fields are separated by newlines and list items end in ';'. A vertex request with profile
// vs_2_0, resource a.fx, sampler s0 at register 0 and no row-major names gives "vs
// vs_2_0\na.fx\ns0=0;\n\n" followed by the source.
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

// Drops only the one reference shaderObject kept for each object; references handed to callers are
// theirs to release.
ShaderCache::~ShaderCache() {
    for (auto& [key, object] : objects_)
        object->Release();
}

// compileAll returns an empty list when the compiler gives nothing back for the request; that case
// becomes a default CompiledShader.
CompiledShader ShaderCache::compile(const ShaderRequest& request, Deadline deadline) {
    std::vector<CompiledShader> results = compileAll({request}, deadline);
    return results.empty() ? CompiledShader{} : std::move(results.front());
}

std::vector<CompiledShader> ShaderCache::compileAll(const std::vector<ShaderRequest>& requests, Deadline deadline) {
    // What memory or disk knows, in order, up to the first known failure
    // (nothing after it is needed).
    struct Slot {
        std::string key;
        CacheKey diskKey;
        // Points either into memory_, whose elements keep their addresses across later insertions
        // and rehashing, or at this slot's own fromDisk.
        const CompiledShader* known = nullptr;
        CompiledShader fromDisk;
        bool onDisk = false;
    };
    std::vector<Slot> slots;
    slots.reserve(requests.size()); // `known` may point into a slot
    std::vector<ShaderRequest> missing;
    for (const ShaderRequest& request : requests) {
        Slot& slot = slots.emplace_back();
        slot.key = requestKeyText(request);
        if (const auto it = memory_.find(slot.key); it != memory_.end()) {
            ++stats_.memoryHits;
            slot.known = &it->second;
        } else {
            // The key is derived from the text only when a disk directory is set; otherwise an
            // empty CacheKey goes to load and, later, store.
            slot.diskKey = disk_.enabled() ? cacheKeyOf(slot.key) : CacheKey{};
            // A disk entry built for the other stage counts as a miss, so the request is compiled.
            slot.onDisk = disk_.load(slot.diskKey, slot.fromDisk) && slot.fromDisk.vertex == request.vertex;
            if (slot.onDisk)
                ++stats_.diskHits;
            else
                missing.push_back(request);
            if (slot.onDisk)
                slot.known = &slot.fromDisk;
        }
        // Stopping here keeps later requests out of both slots and missing, so they are neither
        // looked up nor compiled.
        if (slot.known && !slot.known->ok)
            break;
    }
    std::vector<CompiledShader> compiled;
    if (!missing.empty()) {
        TranslateTimes times;
        compiled = CompilerProcess::shared().compileAll(missing, deadline, &times);
        // Counts results received, which can be fewer than the requests sent when the compiler
        // stops at a failure.
        stats_.compiles += compiled.size();
        stats_.glslangSeconds += times.glslang;
        stats_.crossSeconds += times.cross;
    }
    std::vector<CompiledShader> results;
    size_t next = 0;
    // missing holds the unknown requests in slot order, so the unknown slots take the compiled
    // results one by one in that same order.
    for (Slot& slot : slots) {
        if (!slot.known) {
            if (next >= compiled.size())
                break; // the compiler stopped at an earlier failure
            CompiledShader& shader = compiled[next++];
            // A crash or hang of the helper may not happen next time.
            if (!shader.processFailure)
                disk_.store(slot.diskKey, shader);
            // If the key is already present, for example the same request twice in one batch,
            // emplace keeps the existing entry and returns it.
            slot.known = &memory_.emplace(std::move(slot.key), std::move(shader)).first->second;
        } else if (slot.onDisk) {
            slot.known = &memory_.emplace(std::move(slot.key), std::move(slot.fromDisk)).first->second;
        }
        results.push_back(*slot.known);
        if (!results.back().ok)
            break;
    }
    return results;
}

// Every non-null return carries one reference owned by the caller.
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
    // A refused shader is not cached, so the next call for the same GLSL asks the device again.
    if (!object)
        return nullptr;
    object->AddRef(); // the cache's own reference
    // The device is part of the key because a shader object belongs to the device that created it.
    objects_.emplace(std::move(key), object);
    return object;
}

} // namespace dp::fx
