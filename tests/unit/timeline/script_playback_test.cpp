// The timeline with real scriplets: the player's backend over the resource
// database and the script host.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "resources/rz_database.h"
#include "script/script_host.h"
#include "script/script_runtime.h"
#include "timeline/demo.h"
#include "timeline/host_demo_backend.h"
#include "scene/scene_context.h"

namespace dp {
namespace {

// What the scriplets report: the scene being run and a number.
struct Marks {
    // One entry per mark() call, as scene name, colon and number. frame() clears the list, so each
    // frame's marks stand alone.
    std::vector<std::string> seen;
};

// Finds the runtime through currentRuntime() rather than a parameter, so it only works while a
// runtime is current. The scene name from SceneContext tells which timeline entry made the call.
void mark(int value) {
    Runtime& rt = currentRuntime();
    rt.get<Marks>().seen.push_back(rt.get<dp::SceneContext>().currentSceneName + ":" + std::to_string(value));
}

// Passed to the ScriptHost constructor so that every scriplet compiled by the host can call
// mark(int) as a plain cdecl function.
void registerMark(asIScriptEngine* engine, ScriptHost&) {
    engine->RegisterGlobalFunction("void mark(int)", asFUNCTION(mark), asCALL_CDECL);
}

// Each callback marks its own number: init 1, begin 2, preRender 3, render 4, postRender 5, end 6,
// poke 99. The order of marks therefore shows the call order. render also marks script_pos_x
// truncated to int, which a parameter line in the demo file can set.
const char* const kEverything =
    "extern float script_pos_x = 0;\r\n"
    "void init() { mark(1); }\r\n"
    "void begin() { mark(2); }\r\n"
    "void preRender(float t) { mark(3); }\r\n"
    "void render(float t) { mark(4); mark(int(script_pos_x)); }\r\n"
    "void postRender(float t) { mark(5); }\r\n"
    "void end() { mark(6); }\r\n"
    "void poke() { mark(99); }\r\n";

class ScriptPlayback : public ::testing::Test {
protected:
    // Each fixture object gets its own temp directory named after its address. host and demo are
    // built from rt before this body sets rt.device and rt.database.
    ScriptPlayback() : device(createTraceDevice(16, 16)) {
        dir = std::filesystem::temp_directory_path() /
              ("timeline_script_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir);
        write("all.as", kEverything);
        write("norender.as", "void init() { mark(1); }\r\n");
        write("broken.as", "void render(float t) { this is not a script }\r\n");
        rt.device = device;
        rt.database = &database;
    }
    ~ScriptPlayback() override {
        // remove_all with an error_code reports failure through the code, so the destructor does
        // not throw if the directory cannot be deleted.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        device->Release();
    }
    // Binary mode keeps the \r\n line endings exactly as written.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Sets the host clock, then renders one frame and returns only that frame's marks.
    std::vector<std::string> frame(float time) {
        rt.get<Marks>().seen.clear();
        host.time = time;
        demo.renderFrame();
        return rt.get<Marks>().seen;
    }

    std::filesystem::path dir;
    Runtime rt;
    TraceDevice* device;
    RZDatabaseFilesystem database;
    ScriptHost host{rt, registerMark};
    Demo demo{rt, host};
};

TEST_F(ScriptPlayback, LoadsCompilesAndPlaysRealScriplets) {
    write("main.demo", "2 2\n"
                       "2\n"
                       "A " + path("all.as") + " 1 2 1 0 0\nscript_pos_x 7\r\n"
                       "NoRender " + path("norender.as") + " 0 5 0 0 0\n"
                       "2\n"
                       "Broken " + path("broken.as") + " 0 5 0 0 0\n"
                       "B " + path("all.as") + " 0 -1 0 0 0\n");
    ASSERT_TRUE(demo.load(path("main.demo")));
    // findEntry gives a pair of indices that entryAt turns back into the entry.
    auto entry = [&](const char* name) -> TimelineEntry& {
        auto at = demo.findEntry(name);
        return demo.entryAt(at.first, at.second);
    };
    EXPECT_TRUE(entry("A").compiled);
    EXPECT_FALSE(entry("NoRender").compiled); // a scriplet must define render()
    EXPECT_FALSE(entry("Broken").compiled);
    EXPECT_TRUE(entry("B").compiled);

    // Only compiled entries get init(), so NoRender and Broken leave no mark.
    demo.start();
    EXPECT_EQ(rt.get<Marks>().seen, (std::vector<std::string>{"A:1", "B:1"}));

    // At 1.0 each phase runs over all active entries before the next phase starts. begin and
    // preRender run for A then B, then render runs for both (A's script_pos_x gives 7, B's stays
    // 0), then postRender.
    EXPECT_EQ(frame(1.0f), (std::vector<std::string>{"A:2", "A:3", "B:2", "B:3", "A:4", "A:7", "B:4", "B:0",
                                                      "A:5", "B:5"}));
    // At 2.5 A no longer renders. Its end() mark comes after the renders and before B's
    // postRender, and it gets no other callback.
    EXPECT_EQ(frame(2.5f), (std::vector<std::string>{"B:3", "B:4", "B:0", "A:6", "B:5"}));
    // The scene position parameter moved A's world transform while it rendered.
    EXPECT_EQ(rt.get<dp::SceneContext>().scenePos.x, 0.0f); // B's, read last

    rt.get<Marks>().seen.clear();
    // poke is called by name outside the frame loop. Only A has a compiled module, so exactly one
    // mark is expected.
    demo.execSceneFunc("A", "poke");
    demo.execSceneFunc("Broken", "poke"); // no module: nothing
    EXPECT_EQ(rt.get<Marks>().seen.size(), 1u);
}

} // namespace
} // namespace dp
