/*
 * Backs the script host: the entry-point declaration and name table, the move-only ownership of a
 * scriplet's engine and context, the mapping from preprocessed to source lines, and the host's
 * registration with its runtime.
 */
#include "script/script_host.h"

#include <utility>

#include "core/runtime.h"
#include "script/script_call.h"

namespace dp {

namespace {

struct EntryPointInfo {
    const char* declaration;
    const char* name;
};

// Indexed by the EntryPoint value, so its order must follow that enumeration.
constexpr EntryPointInfo kEntryPoints[kEntryPointCount] = {
    {"void initGlobals()", "initGlobals"},
    {"void init()", "init"},
    {"void begin()", "begin"},
    {"void preRender(float)", "preRender"},
    {"void render(float)", "render"},
    {"void postRender(float)", "postRender"},
    {"void end()", "end"},
    {"void died()", "died"},
    {"void trigger(float)", "trigger"},
};

} // namespace

const char* entryPointDeclaration(EntryPoint kind) {
    return kEntryPoints[static_cast<int>(kind)].declaration;
}

const char* entryPointName(EntryPoint kind) {
    return kEntryPoints[static_cast<int>(kind)].name;
}

Scriplet::~Scriplet() {
    release();
}

// Members start at their defaults, so the release inside the assignment finds nothing to free.
Scriplet::Scriplet(Scriplet&& other) noexcept {
    *this = std::move(other);
}

Scriplet& Scriplet::operator=(Scriplet&& other) noexcept {
    if (this != &other) {
        release();
        // std::exchange leaves the source null, so its destructor cannot free the engine or
        // context now owned here.
        engine = std::exchange(other.engine, nullptr);
        context = std::exchange(other.context, nullptr);
        name = std::move(other.name);
        entryIds = other.entryIds;
        variables = std::move(other.variables);
        dirty = other.dirty;
        sourceLineOfLine = std::move(other.sourceLineOfLine);
        guard = std::move(other.guard);
        vector3TypeId = other.vector3TypeId;
        colorTypeId = other.colorTypeId;
        stringTypeId = other.stringTypeId;
    }
    return *this;
}

void Scriplet::release() {
    // The context, created by this engine, is released before the engine is shut down.
    if (context) context->Release();
    if (engine) engine->ShutDownAndRelease();
    context = nullptr;
    engine = nullptr;
}

int32_t Scriplet::sourceLine(int32_t preprocessedLine) const {
    if (preprocessedLine >= 1 && static_cast<size_t>(preprocessedLine) <= sourceLineOfLine.size())
        return sourceLineOfLine[static_cast<size_t>(preprocessedLine) - 1];
    return preprocessedLine;
}

ScriptHost::ScriptHost(Runtime& runtime, ScriptApiRegistration registerApi)
    : runtime_(&runtime), registerApi_(std::move(registerApi)) {
    runtime.scriptHost = this;
}

ScriptHost::~ScriptHost() {
    // Scriplets release their engines before the runtime forgets the host.
    scriplets.clear();
    // Cleared only if the runtime still points at this host.
    if (runtime_->scriptHost == this) runtime_->scriptHost = nullptr;
}

Scriplet* ScriptHost::find(const std::string& name) {
    auto it = scriplets.find(name);
    return it == scriplets.end() ? nullptr : &it->second;
}

} // namespace dp
