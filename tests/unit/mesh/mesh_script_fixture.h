/*
 * Extends the mesh trace fixture with what a scriplet needs. SetUp makes a per-test temporary
 * directory, a filesystem database, and a Runtime wired to the trace device and that database. It
 * then builds a ScriptHost whose callback registers the string, math, texture, effect, mesh and
 * global-function interfaces. Tests write files into the directory, compile a scriplet, call its
 * functions by name and read logPrint output through log(). TearDown undoes this in reverse: host,
 * runtime, database, directory, then the device.
 */
#pragma once
// A runtime with a trace device, a loose-file database in a fresh directory
// and a script host with the string, math and mesh interface registered.

#include "core/runtime.h"
#include "graphics/effect_api.h"
#include "graphics/mesh_api.h"
#include "graphics/texture_api.h"
#include "mesh_trace_fixture.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "resources/rz_database.h"
#include "script/script_host.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/script_log.h"
#include "scriptapi/string_api.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

class MeshScriptTest : public MeshTraceTest {
protected:
    void SetUp() override {
        MeshTraceTest::SetUp();
        // The process id and the test name keep the directories of parallel runs and of different
        // tests apart.
        dir = std::filesystem::temp_directory_path() /
              ("dp-meshes-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        database = std::make_unique<RZDatabaseFilesystem>();
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        rt->database = database.get();
        dp::ScriptLog& log = rt->get<dp::ScriptLog>();
        // Lines are kept in memory instead of printed, so tests can compare log() against exact
        // strings.
        log.toStderr = false;
        log.keepLines = true;
        host = std::make_unique<dp::ScriptHost>(*rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
            dp::registerStringApi(engine, h);
            dp::registerMathApi(engine, h);
            dp::registerTextureApi(engine, h); // the mesh group's declarations name
            dp::registerEffectApi(engine, h);  // texture and effect
            dp::registerMeshApi(engine, h);
            dp::registerGlobalFunctionsApi(engine, h);
        });
    }
    void TearDown() override {
        // The host goes before the runtime it was built on, and the runtime before the database it
        // points at.
        host.reset();
        rt.reset();
        database.reset();
        std::filesystem::remove_all(dir);
        MeshTraceTest::TearDown();
    }
    // Writes a file into the data set directory; returns the name to ask for.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    std::string write(const std::string& name, const dp::xfile::Document& doc) {
        return write(name, dp::xfile::writeXFile(doc, {}));
    }
    bool compile(const std::string& name, const std::string& source) {
        std::string errors;
        // Because an empty render(float) is appended, test sources only need the functions they
        // call.
        const std::string full = source + "\nvoid render(float t) {}\n";
        const bool ok = dp::compileScriplet(errors, full.c_str(), *host, name);
        EXPECT_TRUE(ok) << errors;
        return ok;
    }
    void call(const std::string& scriplet, const std::string& function) {
        dp::callScripletFunction(*host, function, scriplet);
    }
    std::vector<std::string>& log() { return rt->get<dp::ScriptLog>().lines; }

    std::filesystem::path dir;
    std::unique_ptr<RZDatabaseFilesystem> database;
    std::unique_ptr<dp::Runtime> rt;
    std::unique_ptr<dp::ScriptHost> host;
};
