// The shader caches: a runtime compiles each request once (failures too),
// a later runtime on the same directory reads the disk instead of
// compiling, a damaged or truncated record is a miss that gets rewritten,
// and effects sharing a shader share its device object.
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/fx_disk_cache.h"
#include "platform/d3dx9/fx_shader_cache.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

namespace fs = std::filesystem;
using dp::fx::CompiledShader;
using dp::fx::ShaderCache;
using dp::fx::ShaderRequest;

// Every request uses ps_2_0 and the same resource name, so two requests differ only by their
// source.
ShaderRequest request(const std::string& body) {
    ShaderRequest q;
    q.source = body;
    q.profile = "ps_2_0";
    q.resourceName = "cached.fx";
    return q;
}

const char* const kShader = "float4 tint;\nfloat4 dp_entry(float2 uv : TEXCOORD0) : COLOR0 { return tint * uv.x; }\n";
// This shader refers to a name that is never declared, so its compile fails; the failure is cached
// as well.
const char* const kBroken = "float4 dp_entry() : COLOR0 { return undeclared; }\n";

// Each compile gets a deadline sixty seconds after the call.
dp::fx::Deadline later() { return std::chrono::steady_clock::now() + std::chrono::seconds(60); }

class ShaderCacheTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the first file in the cache directory, or empty if there is none; the tests that
    // call it write exactly one record.
    std::string recordFile() const {
        for (const auto& entry : fs::directory_iterator(dir_))
            return entry.path().string();
        return {};
    }
    // mkdtemp creates a unique directory. The "/nested/shaders" below it does not exist yet, so
    // the cache must create the missing directories itself.
    std::string dir_ = [] {
        std::string d = fs::temp_directory_path().string() + "/dp-shader-cache-XXXXXX";
        return std::string(mkdtemp(d.data()));
    }() + "/nested/shaders";
};

TEST_F(ShaderCacheTest, EachRequestCompilesOnceAndALaterRuntimeReadsTheDisk) {
    CompiledShader first, broken;
    {
        ShaderCache cache;
        cache.setDiskDirectory(dir_);
        first = cache.compile(request(kShader), later());
        ASSERT_TRUE(first.ok) << first.errors;
        broken = cache.compile(request(kBroken), later());
        EXPECT_FALSE(broken.ok);
        const CompiledShader again = cache.compile(request(kShader), later());
        cache.compile(request(kBroken), later());
        EXPECT_EQ(again.glsl, first.glsl);
        // Two compiles, one per source, and two memory hits, one for each repeated request, failed
        // one included.
        EXPECT_EQ(cache.stats().compiles, 2u);
        EXPECT_EQ(cache.stats().memoryHits, 2u);
    }
    // A new cache on the same directory stands in for a later runtime; the first cache was
    // destroyed at the end of the block.
    ShaderCache next;
    next.setDiskDirectory(dir_);
    const CompiledShader fromDisk = next.compile(request(kShader), later());
    const CompiledShader brokenFromDisk = next.compile(request(kBroken), later());
    // Both records, the failure too, come from disk, and the broken one keeps its error text.
    EXPECT_EQ(next.stats().compiles, 0u);
    EXPECT_EQ(next.stats().diskHits, 2u);
    EXPECT_EQ(fromDisk.glsl, first.glsl);
    ASSERT_EQ(fromDisk.constants.size(), first.constants.size());
    EXPECT_EQ(fromDisk.constants[0].parameter, "tint");
    EXPECT_EQ(brokenFromDisk.errors, broken.errors);
    // Another profile, name or stage is another request.
    ShaderRequest other = request(kShader);
    // The profile is part of the key, so this request compiles afresh.
    other.profile = "ps_3_0";
    next.compile(other, later());
    EXPECT_EQ(next.stats().compiles, 1u);
}

TEST_F(ShaderCacheTest, DamagedRecordsAreMissesAndAreWrittenAgain) {
    {
        ShaderCache cache;
        cache.setDiskDirectory(dir_);
        ASSERT_TRUE(cache.compile(request(kShader), later()).ok);
    }
    // Only one request was compiled, so the directory holds a single record.
    const std::string path = recordFile();
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    struct Damage {
        const char* what;
        std::string bytes;
    };
    // Toggles bit 0x20 of one byte of the good record.
    auto flipped = [&](size_t at) {
        std::string b = good;
        b[at] = char(b[at] ^ 0x20);
        return b;
    };
    // Damage covers empty and cut-short files, one extra byte, and a flipped byte in magic (0),
    // format (8), compiler version (16), the key just past the version, and the payload.
    const Damage damages[] = {
        {"empty", ""},
        {"magic only", good.substr(0, 8)},
        {"truncated header", good.substr(0, 40)},
        {"truncated payload", good.substr(0, good.size() - 1)},
        {"one byte more", good + "x"},
        {"magic", flipped(0)},
        {"format", flipped(8)},
        {"compiler version", flipped(16)},
        {"payload", flipped(good.size() - 10)},
        {"key", flipped(16 + dp::fx::compilerVersion().size() + 2)},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each case overwrites the record, then checks for one compile with no disk hit and a
        // rewritten file byte-for-byte equal to the good record.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << d.bytes;
        ShaderCache cache;
        cache.setDiskDirectory(dir_);
        const CompiledShader s = cache.compile(request(kShader), later());
        EXPECT_TRUE(s.ok) << s.errors;
        EXPECT_EQ(cache.stats().diskHits, 0u);
        EXPECT_EQ(cache.stats().compiles, 1u);
        std::ifstream rewritten(path, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(rewritten)), {}), good);
    }
}

TEST_F(ShaderCacheTest, ADirectoryThatCannotBeMadeOnlyCostsTheDiskCache) {
    fs::create_directories(fs::path(dir_).parent_path());
    // A regular file sits where the cache directory should go, so the directory cannot be created.
    std::ofstream(dir_) << "a file where the directory should be";
    ShaderCache cache;
    cache.setDiskDirectory(dir_);
    testing::internal::CaptureStderr();
    // Compiling still works without the disk cache, for both success and failure.
    EXPECT_TRUE(cache.compile(request(kShader), later()).ok);
    EXPECT_FALSE(cache.compile(request(kBroken), later()).ok);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.find("demoplayer: shader cache " + dir_), 0u) << messages;
    // The only newline is the last character, so the problem is reported once over both compiles.
    EXPECT_EQ(messages.find('\n'), messages.size() - 1) << "reported once: " << messages;
}

class SharedShaderObjectTest : public TraceDeviceTest {};

TEST_F(SharedShaderObjectTest, EffectsWithTheSameShaderShareItsObject) {
    const std::string a = "float4x4 wvp;\nfloat4 vs(float4 p : POSITION) : POSITION { return mul(p, wvp); }\n"
                          "technique t { pass { VertexShader = compile vs_2_0 vs(); } }\n";
    // Only an unused parameter is added, so the generated GLSL is identical to a's.
    const std::string b = a + "float unused;\n"; // other text, same GLSL
    // Binds pass 0 and reads the device's vertex shader. The reference GetVertexShader adds is
    // dropped at once, because the pointer is only compared.
    auto vertexShaderOf = [&](ID3DXEffect* e) {
        UINT passes = 0;
        e->Begin(&passes, 0);
        e->BeginPass(0);
        IDirect3DVertexShader9* vs = nullptr;
        device->GetVertexShader(&vs);
        e->EndPass();
        e->End();
        if (vs)
            vs->Release();
        return vs;
    };
    for (const bool withCache : {true, false}) {
        SCOPED_TRACE(withCache ? "one runtime's cache" : "no cache");
        ShaderCache cache;
        ID3DXEffect* first = nullptr;
        ID3DXEffect* second = nullptr;
        std::string errors;
        ASSERT_EQ(dp::createEffect(device, a.data(), a.size(), "a.fx", &first, &errors, withCache ? &cache : nullptr),
                  D3D_OK) << errors;
        ASSERT_EQ(dp::createEffect(device, b.data(), b.size(), "b.fx", &second, &errors, withCache ? &cache : nullptr),
                  D3D_OK) << errors;
        IDirect3DVertexShader9* fromFirst = vertexShaderOf(first);
        IDirect3DVertexShader9* fromSecond = vertexShaderOf(second);
        ASSERT_NE(fromFirst, nullptr);
        // The two effects share one shader object exactly when they share a cache.
        EXPECT_EQ(fromFirst == fromSecond, withCache);
        first->Release();
        second->Release();
    }
}

} // namespace
