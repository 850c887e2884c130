// The font script type through the real script host: a scene loads a font
// from a loose-file data set made here and draws with every layout.
#include "api/register_script_api.h"
#include "core/runtime.h"
#include "graphics/mini_font.h"
#include "platform/d3d9/trace/trace_device.h"
#include "resources/rz_database.h"
#include "script/script_check.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "scene/scene_context.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(FontScript, ASceneLoadsAFontFromItsDataSetAndDraws) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dp-font-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto png = fixtures::encodePng(32, 32, fixtures::solid(32, 32, {255, 255, 255, 255}));
    std::ofstream(dir / "letters.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    dp::MiniFontDescription f;
    f.size = 8;
    f.textureWidth = 32;
    f.textureHeight = 32;
    f.textureName = "letters.png";
    for (int code : {'H', 'I'}) {
        f.glyphs[size_t(code)].present = true;
        f.glyphs[size_t(code)].x = (code - 'H') * 8;
        f.glyphs[size_t(code)].width = 8;
        f.glyphs[size_t(code)].height = 8;
    }
    std::ofstream(dir / "letters.mini", std::ios::binary) << dp::writeMiniFont(f);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir); // loose files are named from the data set's directory

    {
        RZDatabaseFilesystem database; // outlives the runtime, as the player's does
        dp::Runtime rt;
        dp::TraceDevice* device = dp::createTraceDevice(320, 240);
        rt.device = device;
        rt.database = &database;
        dp::ScriptLog& log = rt.get<dp::ScriptLog>();
        log.toStderr = false;
        log.keepLines = true;
        {
            dp::ScriptHost host(rt, dp::registerScriptApi);
            std::string error;
            ASSERT_TRUE(dp::compileScriplet(error, R"(
font letters;
void init() {
    letters = createFontFromFile("letters");
    font again = createFontFromFile("letters");
    font none = createFontFromFile("none");
    none.drawString(vector3(0, 0, 0), 1, "HI");
}
void render(float t) {
    vector3 at(0, 0, 0);
    letters.drawCharacter(at, 1, "H");
    letters.drawString(at, 1, "HI");
    letters.drawStringFixed(at, 1, 2, 3, "HI");
    letters.drawTextBlock(at, vector3(0, 0, 0), vector3(10, 10, 0), 1, 0, 0, "HI HI");
    letters.drawStringCircle(at, 1, 5, 0, "HIH");
    logPrint("drawn");
}
)",
                                        host, "text"))
                << error;
            // The log prefix follows the current scene name, as the expected "[text] drawn" shows.
            rt.get<dp::SceneContext>().currentSceneName = "text";
            dp::callEntryPoint(host, "text", dp::EntryPoint::Init);
            // Clearing after init leaves only the render calls to count.
            device->log().clear();
            device->BeginScene();
            dp::callEntryPoint(host, "text", dp::EntryPoint::Render);
            device->EndScene();
            // 1 + 2 + 2 + 4 + 3 glyphs, one draw each.
            EXPECT_EQ(device->log().count(dp::TraceCall::DrawPrimitiveUP), 12u);
            EXPECT_EQ(device->log().count(dp::TraceCall::SetRenderState), 0u);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], "[text] drawn");
        }
        device->Release();
    }
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

// What `demoplayer --check` runs: the whole interface, every font declaration.
TEST(FontScript, AScripletCallingEveryDeclarationPassesTheCheck) {
    // The check needs only a runtime and a host; no device or database is set here.
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    const dp::ScripletCheck check = dp::checkScriplet(host, "s", R"(
void render(float t) {
    font f = createFontFromFile("title");
    font g;
    g = f;
    vector3 p(0, 0, 0);
    g.drawCharacter(p, 1.0, "A");
    g.drawString(p, 1.0, "AB");
    g.drawStringFixed(p, 1.0, 0.5, 2.0, "AB");
    g.drawTextBlock(p, p, vector3(4, 4, 0), 1.0, 0.0, 0.0, "AB");
    g.drawStringCircle(p, 1.0, 3.0, 0.0, "AB");
}
)");
    // The check's report is printed when it fails.
    EXPECT_TRUE(check.ok) << check.report;
}

} // namespace
