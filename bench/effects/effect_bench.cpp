// Effect compile and draw costs. A typical effect: two techniques of two
// passes, four distinct shaders, about 150 lines.
#include "bench_devices.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/fx_compiler.h"
#include "platform/d3dx9/fx_glslang.h"
#include "platform/d3dx9/fx_shader_cache.h"

#include <benchmark/benchmark.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The raw string holds parameters with semantics and defaults, a sampler_state block, and
// functions taking uniform arguments, so the effect front end has each of these to handle. The
// padding lines follow the techniques.
std::string typicalEffect() {
    std::string s = R"(
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float4x4 world : WORLD;
float4x4 worldInverseTranspose;
float3 lightDirection = {0.3, -0.8, 0.5};
float4 lightColour = {1, 0.9, 0.8, 1};
float4 ambient = {0.1, 0.1, 0.15, 1};
float time;
float shininess = 32;
texture diffuseMap;
sampler2D diffuseSampler = sampler_state { Texture = <diffuseMap>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };
struct VSIn { float4 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 normal : TEXCOORD1; float3 world : TEXCOORD2; float4 colour : COLOR0; };
VSOut vsLit(VSIn i) {
    VSOut o;
    o.pos = mul(i.pos, WorldViewProjection);
    o.uv = i.uv + float2(time * 0.1, 0);
    o.normal = normalize(mul(i.normal, (float3x3)worldInverseTranspose));
    o.world = mul(i.pos, world).xyz;
    float d = saturate(dot(o.normal, -normalize(lightDirection)));
    o.colour = ambient + lightColour * d;
    return o;
}
VSOut vsWave(VSIn i, uniform float amplitude) {
    VSOut o;
    float4 p = i.pos;
    p.y += sin(p.x * 4 + time * 3) * amplitude;
    o.pos = mul(p, WorldViewProjection);
    o.uv = i.uv;
    o.normal = i.normal;
    o.world = mul(p, world).xyz;
    o.colour = float4(1, 1, 1, 1);
    return o;
}
float4 psLit(VSOut i) : COLOR0 {
    float3 n = normalize(i.normal);
    float3 l = -normalize(lightDirection);
    float3 h = normalize(l + float3(0, 0, -1));
    float highlight = pow(saturate(dot(n, h)), shininess);
    float4 tex = tex2D(diffuseSampler, i.uv);
    return tex * i.colour + lightColour * highlight;
}
float4 psGlow(VSOut i, uniform float strength) : COLOR0 {
    float4 tex = tex2D(diffuseSampler, i.uv);
    float pulse = 0.5 + 0.5 * sin(time * 6.2831);
    return float4(tex.rgb * strength * pulse, tex.a * 0.5);
}
technique Lit {
    pass Base {
        VertexShader = compile vs_2_0 vsLit();
        PixelShader = compile ps_2_0 psLit();
        ZEnable = true; ZWriteEnable = true; CullMode = CCW; AlphaBlendEnable = false;
    }
    pass Glow {
        VertexShader = compile vs_2_0 vsLit();
        PixelShader = compile ps_2_0 psGlow(0.75);
        ZWriteEnable = false; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;
    }
}
technique Wave {
    pass Base {
        VertexShader = compile vs_2_0 vsWave(0.2);
        PixelShader = compile ps_2_0 psLit();
        ZEnable = true; CullMode = None;
    }
    pass Glow {
        VertexShader = compile vs_2_0 vsWave(0.2);
        PixelShader = compile ps_2_0 psGlow(1.5);
        AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
    }
}
)";
    // Padding comments up to a typical file's length.
    for (int i = 0; i < 60; ++i)
        s += "// notes on the effect, line " + std::to_string(i) + "\n";
    // plainHlsl relies on the techniques coming after the functions and before the padding.
    return s;
}

// The same entry points straight through glslang (HLSL to SPIR-V), with the
// effect syntax already out of the way: the work a bare compiler must do.
void glslangAlone(const std::string& hlsl, const char* entry, EShLanguage stage) {
    // One shader object per call, so each entry point is parsed and converted from scratch.
    glslang::TShader shader(stage);
    const char* text = hlsl.c_str();
    const int length = int(hlsl.size());
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entry);
    // HLSL input for an OpenGL 4.5 client, producing SPIR-V 1.0. Auto-mapped locations and
    // bindings mean the source needs no explicit register assignments.
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    // Reads the source as HLSL in DX9-compatible mode with SPIR-V rules. The same flags serve both
    // parse and link.
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    // Default resource limits, version 100, no forward compatibility. A failed parse prints
    // glslang's log before aborting.
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        std::fprintf(stderr, "%s\n", shader.getInfoLog());
        std::abort(); // a failed parse would time nothing
    }
    glslang::TProgram program;
    program.addShader(&shader);
    program.link(messages);
    // mapIO assigns the automatic locations and bindings before any SPIR-V is generated.
    program.mapIO();
    std::vector<uint32_t> spirv;
    // Converts only the requested stage's intermediate, and the result goes to DoNotOptimize.
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    benchmark::DoNotOptimize(spirv.data());
}

// Plain HLSL for glslangAlone: the effect's functions with the uniform
// arguments written in.
std::string plainHlsl() {
    std::string s = typicalEffect();
    // Cutting at the first technique drops both techniques and the padding after them.
    s = s.substr(0, s.find("technique Lit"));
    // Drops the 19-character texture declaration, which only the sampler_state block refers to.
    s.replace(s.find("texture diffuseMap;"), 19, "");
    // a is the "=" before sampler_state and b is the ';' after that block's closing brace. Erasing
    // [a, b) leaves "sampler2D diffuseSampler;".
    const size_t a = s.find("= sampler_state"), b = s.find(';', s.find('}', a));
    s.replace(a, b - a, "");
    // Wrappers with the uniform arguments baked in, using the values the technique passes give:
    // 0.2 for vsWave, and 0.75 and 1.5 for psGlow.
    s += "VSOut vsWave2(VSIn i) { return vsWave(i, 0.2); }\n"
         "float4 psGlow1(VSOut i) : COLOR0 { return psGlow(i, 0.75); }\n"
         "float4 psGlow2(VSOut i) : COLOR0 { return psGlow(i, 1.5); }\n";
    return s;
}

// Cold: a fresh constant makes every shader's generated source new. The
// compiler process is started before the timing (once per player run).
void BM_EffectCompileCold(benchmark::State& state) {
    // Headless OpenGL-backed device of 256 x 256, released at the end of the function.
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(256, 256);
    const std::string base = typicalEffect();
    dp::fx::ShaderCache cache; // in memory only: every source is new anyway
    static int n = 0;          // distinct across the benchmark's runs
    {
        // The warm-up uses a different constant name and omits the cache argument. It shares no
        // source with the timed effects and leaves this cache's stats untouched.
        const std::string warm = base + "static const float benchWarm = 1;\n";
        ID3DXEffect* e = nullptr;
        if (dp::createEffect(d, warm.data(), warm.size(), "typical.fx", &e, nullptr) == D3D_OK)
            e->Release();
    }
    // Stats are taken as differences from this snapshot, so only the timed effects count.
    const dp::fx::ShaderCache::Stats before = cache.stats();
    const int first = n;
    for (auto _ : state) {
        // Each round appends a new constant value (benchBuild = 0, then 1, and so on), which
        // changes every shader's generated source.
        const std::string text = base + "static const float benchBuild = " + std::to_string(n++) + ";\n";
        ID3DXEffect* e = nullptr;
        std::string errors;
        if (dp::createEffect(d, text.data(), text.size(), "typical.fx", &e, &errors, &cache) != D3D_OK) {
            // The compiler's error text becomes the skip message.
            state.SkipWithError(errors.c_str());
            break;
        }
        e->Release();
    }
    // Where the time goes, per effect: glslang (HLSL to SPIR-V) and
    // SPIRV-Cross, CPU time of the compiler process.
    const dp::fx::ShaderCache::Stats& stats = cache.stats();
    // n - first is the number of effects built here. The max with 1 keeps the division defined
    // when the loop stopped before any.
    const double effects = double(std::max(1, n - first));
    state.counters["shader_compiles_per_effect"] = double(stats.compiles - before.compiles) / effects;
    // Seconds summed in the stats become milliseconds per effect: 0.6 s over 10 effects gives 60.
    state.counters["child_glslang_ms"] = 1000.0 * (stats.glslangSeconds - before.glslangSeconds) / effects;
    state.counters["child_cross_ms"] = 1000.0 * (stats.crossSeconds - before.crossSeconds) / effects;
    d->Release();
}
// Real time, since much of the work happens in the compiler process and not on this process's CPU
// clock.
BENCHMARK(BM_EffectCompileCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlslangAloneSameEntryPoints(benchmark::State& state) {
    // glslang's process-wide setup runs before the timing.
    dp::fx::ensureGlslangInitialised();
    const std::string hlsl = plainHlsl();
    // Five compiles, one per distinct function and argument pair among the four passes: vsLit,
    // vsWave(0.2), psLit, psGlow(0.75) and psGlow(1.5).
    for (auto _ : state) {
        glslangAlone(hlsl, "vsLit", EShLangVertex);
        glslangAlone(hlsl, "vsWave2", EShLangVertex);
        glslangAlone(hlsl, "psLit", EShLangFragment);
        glslangAlone(hlsl, "psGlow1", EShLangFragment);
        glslangAlone(hlsl, "psGlow2", EShLangFragment);
    }
}
BENCHMARK(BM_GlslangAloneSameEntryPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every shader a hit of the runtime's cache: the front end runs, the
// compiler does not.
void BM_EffectCompileCached(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(256, 256);
    const std::string text = typicalEffect();
    dp::fx::ShaderCache cache;
    // The first iteration compiles and fills the cache, and later ones find every shader in it.
    for (auto _ : state) {
        ID3DXEffect* e = nullptr;
        std::string errors;
        // The result is not checked; Release runs only when an effect came back.
        dp::createEffect(d, text.data(), text.size(), "typical.fx", &e, &errors, &cache);
        if (e)
            e->Release();
    }
    d->Release();
}
BENCHMARK(BM_EffectCompileCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// A later run: every shader read from the disk cache (a new runtime's
// cache on the same directory each time).
void BM_EffectCompileFromDisk(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(256, 256);
    const std::string text = typicalEffect();
    // mkdtemp replaces the XXXXXX in place, so dir then names the created directory.
    char dir[] = "/tmp/dp-shader-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    {
        // A first cache on the directory compiles once and leaves the shaders on disk for the
        // timed rounds.
        dp::fx::ShaderCache first;
        first.setDiskDirectory(dir);
        ID3DXEffect* e = nullptr;
        if (dp::createEffect(d, text.data(), text.size(), "typical.fx", &e, nullptr, &first) == D3D_OK)
            e->Release();
    }
    for (auto _ : state) {
        // A new cache each round has nothing in memory, so every shader must come from the
        // directory.
        dp::fx::ShaderCache cache;
        cache.setDiskDirectory(dir);
        ID3DXEffect* e = nullptr;
        dp::createEffect(d, text.data(), text.size(), "typical.fx", &e, nullptr, &cache);
        if (e)
            e->Release();
        // Any compile means a disk lookup missed and compilation would be timed instead, so the
        // run stops.
        if (cache.stats().compiles != 0) {
            state.SkipWithError("a shader missed the disk cache");
            break;
        }
    }
    // Removes the directory and the shaders cached in it.
    std::filesystem::remove_all(dir);
    d->Release();
}
BENCHMARK(BM_EffectCompileFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight floats (32 bytes) in the order the FVF below declares: position, normal, and one
// two-component texture coordinate.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// 10,000 small triangles in one pass, SetMatrix + CommitChanges before each.
void BM_EffectDraws(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(256, 256);
    const std::string text = typicalEffect();
    ID3DXEffect* e = nullptr;
    std::string errors;
    dp::createEffect(d, text.data(), text.size(), "typical.fx", &e, &errors);
    // A triangle 0.01 units across at depth 0.5 with its normal facing -z, so each draw covers few
    // pixels.
    const Vertex tri[3] = {{0, 0, 0.5f, 0, 0, -1, 0, 0}, {0.01f, 0, 0.5f, 0, 0, -1, 1, 0}, {0, 0.01f, 0.5f, 0, 0, -1, 0, 1}};
    // Looked up once by name, and the handle is reused for all 10,000 sets.
    D3DXHANDLE wvp = e->GetParameterByName(nullptr, "WorldViewProjection");
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    for (auto _ : state) {
        d->BeginScene();
        UINT passes = 0;
        // Only pass 0 is drawn, whatever count Begin reports.
        e->Begin(&passes, 0);
        e->BeginPass(0);
        for (int i = 0; i < 10000; ++i) {
            // The translation in the fourth row places triangle i on a 100 x 100 grid from -1 to
            // 0.98. For example, i = 150 gives x = 0 and y = -0.98.
            D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 100) * 0.02f - 1, float(i / 100) * 0.02f - 1, 0, 1);
            e->SetMatrix(wvp, &m);
            // Pushes the changed matrix to the device while the pass is active.
            e->CommitChanges();
            d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
        }
        e->EndPass();
        e->End();
        d->EndScene();
        // Present ends every timed iteration, as a frame would.
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    e->Release();
    d->Release();
}
BENCHMARK(BM_EffectDraws)->Unit(benchmark::kMillisecond);

// The same draws with the four registers set on the device directly.
void BM_DeviceConstantDraws(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(256, 256);
    const std::string text = typicalEffect();
    ID3DXEffect* e = nullptr;
    std::string errors;
    dp::createEffect(d, text.data(), text.size(), "typical.fx", &e, &errors);
    const Vertex tri[3] = {{0, 0, 0.5f, 0, 0, -1, 0, 0}, {0.01f, 0, 0.5f, 0, 0, -1, 1, 0}, {0, 0.01f, 0.5f, 0, 0, -1, 0, 1}};
    // Begin and BeginPass still bind the pass's shaders. Only the constant path differs from
    // BM_EffectDraws.
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    for (auto _ : state) {
        d->BeginScene();
        UINT passes = 0;
        e->Begin(&passes, 0);
        e->BeginPass(0);
        for (int i = 0; i < 10000; ++i) {
            // The same matrix as m, transposed: the translation sits in the fourth element of the
            // first two rows.
            const float regs[16] = {1, 0, 0, float(i % 100) * 0.02f - 1, 0, 1, 0, float(i / 100) * 0.02f - 1,
                                    0, 0, 1, 0, 0, 0, 0, 1};
            // Writes four float4 registers from c0 directly, bypassing the effect's parameter
            // handle and CommitChanges.
            d->SetVertexShaderConstantF(0, regs, 4);
            d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
        }
        e->EndPass();
        e->End();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    e->Release();
    d->Release();
}
BENCHMARK(BM_DeviceConstantDraws)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
