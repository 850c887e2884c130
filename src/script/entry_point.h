#pragma once
// The functions of a scriplet the timeline calls, by the index the script
// host keeps their ids under. The timeline names them through this header
// alone, without the script engine's.

#include <cstdint>

namespace dp {

enum class EntryPoint : int32_t {
    InitGlobals = 0, // "void initGlobals()"
    Init = 1,        // "void init()"
    Begin = 2,       // "void begin()"
    PreRender = 3,   // "void preRender(float)"
    Render = 4,      // "void render(float)", the one every scriplet must have
    PostRender = 5,  // "void postRender(float)"
    End = 6,         // "void end()"
    Died = 7,        // "void died()"
    Trigger = 8,     // "void trigger(float)": looked up, never called
};
inline constexpr int kEntryPointCount = 9;

// The declaration the host looks the entry point up by, and its bare name.
const char* entryPointDeclaration(EntryPoint kind);
const char* entryPointName(EntryPoint kind);

} // namespace dp
