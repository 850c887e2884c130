// The compiler process: glslang crashes and hangs end in the helper and come
// back as that shader's compile error; the next compile starts a new helper.
// The wire encoding refuses damaged bytes.
#include "platform/d3dx9/fx_compiler_process.h"
#include "platform/d3dx9/fx_wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using dp::fx::CompiledShader;
using dp::fx::CompilerProcess;
using dp::fx::ShaderRequest;

ShaderRequest pixelShader(const std::string& body) {
    ShaderRequest q;
    q.source = body;
    q.profile = "ps_2_0";
    q.resourceName = "probe.fx";
    return q;
}

const char* const kGoodShader = "float4 dp_entry(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv, 0, 1); }\n";

dp::fx::Deadline inSeconds(double s) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

TEST(CompilerProcess, CompilesInTheHelper) {
    CompilerProcess process;
    dp::fx::TranslateTimes times;
    const CompiledShader s = process.compile(pixelShader(kGoodShader), inSeconds(30), &times);
    ASSERT_TRUE(s.ok) << s.errors;
    EXPECT_NE(s.glsl.find("fragColor = "), std::string::npos);
    EXPECT_GT(process.pid(), 0);
    EXPECT_GT(times.glslang, 0.0);
}

// glslang has no tx_1_0 noise and dies on it; an entry point with an unnamed
// parameter kills it too. The effect compiler never sends either (it renames
// noise and names every parameter), so they stand in for any crash.
TEST(CompilerProcess, AGlslangCrashIsThatShadersErrorAndTheNextCompileWorks) {
    CompilerProcess process;
    const char* const crashers[] = {
        "float4 dp_entry(float2 uv : TEXCOORD0) : COLOR0 { return noise(uv); }\n",
        "float4 dp_entry(float4 : POSITION) : POSITION { return 0; }\n",
    };
    for (const char* crasher : crashers) {
        SCOPED_TRACE(crasher);
        ShaderRequest q = pixelShader(crasher);
        if (std::string(crasher).find("POSITION)") != std::string::npos) {
            q.profile = "vs_2_0";
            q.vertex = true;
        }
        const CompiledShader crashed = process.compile(q, inSeconds(30));
        EXPECT_FALSE(crashed.ok);
        EXPECT_TRUE(crashed.processFailure);
        EXPECT_EQ(crashed.errors.rfind("probe.fx: the shader compiler ", 0), 0u) << crashed.errors;
        const CompiledShader next = process.compile(pixelShader(kGoodShader), inSeconds(30));
        EXPECT_TRUE(next.ok) << next.errors;
    }
}

// A file's shaders travel in one message; the compile stops at the first
// failure, and a crash in the middle still belongs to the shader that
// caused it, after the ones before it compiled.
TEST(CompilerProcess, AFilesShadersGoTogetherAndStopAtTheFirstFailure) {
    const ShaderRequest good = pixelShader(kGoodShader);
    ShaderRequest broken = pixelShader("float4 dp_entry() : COLOR0 { return undeclared; }\n");
    const ShaderRequest crasher = pixelShader("float4 dp_entry(float2 uv : TEXCOORD0) : COLOR0 { return noise(uv); }\n");
    const struct {
        const char* what;
        std::vector<ShaderRequest> requests;
        size_t results;
        bool processFailure;
    } cases[] = {
        {"all good", {good, good, good}, 3, false},
        {"an error in the middle", {good, broken, good}, 2, false},
        {"a crash in the middle", {good, crasher, good}, 2, true},
    };
    CompilerProcess process;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CompiledShader> results = process.compileAll(c.requests, inSeconds(30));
        ASSERT_EQ(results.size(), c.results);
        for (size_t i = 0; i + 1 < results.size(); ++i)
            EXPECT_TRUE(results[i].ok) << results[i].errors;
        EXPECT_EQ(results.back().ok, c.results == c.requests.size());
        EXPECT_EQ(results.back().processFailure, c.processFailure);
        if (c.processFailure) {
            EXPECT_EQ(results.back().errors.rfind("probe.fx: the shader compiler ", 0), 0u) << results.back().errors;
        } else if (!results.back().ok) {
            EXPECT_NE(results.back().errors.find("undeclared"), std::string::npos) << results.back().errors;
        }
    }
}

// Stand-in helpers written as shell scripts: one that never answers, one
// that ends at once, one that answers garbage.
class FakeHelperTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_ = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/dp-fake-compiler-XXXXXX";
        return std::string(mkdtemp(d.data()));
    }();
};

TEST_F(FakeHelperTest, HangsCrashesAndGarbageAreErrorsWithTheResourceName) {
    struct Case {
        const char* name;
        const char* body;
        const char* message;
    } const cases[] = {
        {"hangs", "exec sleep 30", "probe.fx: the shader compiler did not finish within"},
        // Each reads the start of the request before it fails, so it fails on
        // this shader: a helper that dies before the request is even written
        // is a helper that does not take requests. The waits `exec` their sleep,
        // so the kill at the time limit ends it: a left-over sleep would keep
        // the test's output open for 30 s.
        {"exits", "head -c 4 >/dev/null; exit 7", "probe.fx: the shader compiler stopped on this shader (exit code 7)"},
        {"aborts", "head -c 4 >/dev/null; kill -ABRT $$", "probe.fx: the shader compiler crashed on this shader (signal 6)"},
        {"garbage", "head -c 4 >/dev/null; printf 'xyzwxyzw' >&0; exec sleep 30", "probe.fx: the shader compiler gave a damaged answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompilerProcess process;
        process.setExecutable(script(c.name, c.body));
        const auto before = std::chrono::steady_clock::now();
        const CompiledShader s = process.compile(pixelShader(kGoodShader), inSeconds(0.5));
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(s.processFailure);
        EXPECT_EQ(s.errors.rfind(c.message, 0), 0u) << s.errors;
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
        EXPECT_EQ(process.pid(), -1); // nothing left running
    }
}

TEST_F(FakeHelperTest, AMissingHelperIsAnErrorEveryTime) {
    CompilerProcess process;
    process.setExecutable(dir_ + "/no-such-compiler");
    for (int i = 0; i < 2; ++i) {
        const CompiledShader s = process.compile(pixelShader(kGoodShader), inSeconds(5));
        EXPECT_FALSE(s.ok);
        EXPECT_NE(s.errors.find("cannot start the shader compiler"), std::string::npos) << s.errors;
    }
}

TEST(ShaderWire, ResultsRoundTripAndEveryTruncationIsRefused) {
    CompiledShader s;
    s.ok = true;
    s.vertex = true;
    s.glsl = "void main() {}";
    s.constants = {{"WorldViewProjection", 0, 0, 4, true}, {"time", 4, 2, 1, false}};
    s.samplers = {{"smp", 3}};
    const std::string bytes = dp::fx::encodeResult(s);
    CompiledShader back;
    ASSERT_TRUE(dp::fx::decodeResult(bytes, back));
    EXPECT_EQ(back.glsl, s.glsl);
    ASSERT_EQ(back.constants.size(), 2u);
    EXPECT_EQ(back.constants[1].parameter, "time");
    EXPECT_EQ(back.constants[1].component, 2u);
    EXPECT_FALSE(back.constants[1].columnMajor);
    ASSERT_EQ(back.samplers.size(), 1u);
    EXPECT_EQ(back.samplers[0].stage, 3u);
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(dp::fx::decodeResult(bytes.substr(0, n), back)) << n;
    EXPECT_FALSE(dp::fx::decodeResult(bytes + "x", back));

    ShaderRequest q = pixelShader(kGoodShader);
    q.samplerRegisters = {{"a", -1}, {"b", 5}};
    q.rowMajor = {"m"};
    ShaderRequest qBack;
    ASSERT_TRUE(dp::fx::decodeRequest(dp::fx::encodeRequest(q), qBack));
    EXPECT_EQ(qBack.samplerRegisters, q.samplerRegisters);
    EXPECT_EQ(qBack.rowMajor, q.rowMajor);
    EXPECT_EQ(qBack.source, q.source);

    // A file's requests and the answers, in one message each.
    const std::string requests = dp::fx::encodeRequests({q, pixelShader("float4 other;")});
    std::vector<ShaderRequest> requestsBack;
    ASSERT_TRUE(dp::fx::decodeRequests(requests, requestsBack));
    ASSERT_EQ(requestsBack.size(), 2u);
    EXPECT_EQ(requestsBack[0].samplerRegisters, q.samplerRegisters);
    EXPECT_EQ(requestsBack[1].source, "float4 other;");
    const std::string answers = dp::fx::encodeResponses({s, CompiledShader{}}, {0.5, 0.25});
    std::vector<CompiledShader> answersBack;
    dp::fx::TranslateTimes times;
    ASSERT_TRUE(dp::fx::decodeResponses(answers, answersBack, times));
    ASSERT_EQ(answersBack.size(), 2u);
    EXPECT_EQ(answersBack[0].glsl, s.glsl);
    EXPECT_FALSE(answersBack[1].ok);
    EXPECT_EQ(times.cross, 0.25);
    for (size_t n = 0; n < requests.size(); ++n)
        EXPECT_FALSE(dp::fx::decodeRequests(requests.substr(0, n), requestsBack)) << n;
    for (size_t n = 0; n < answers.size(); ++n)
        EXPECT_FALSE(dp::fx::decodeResponses(answers.substr(0, n), answersBack, times)) << n;
    EXPECT_FALSE(dp::fx::decodeRequests(requests + "x", requestsBack));
    EXPECT_FALSE(dp::fx::decodeResponses(answers + "x", answersBack, times));
}

} // namespace
