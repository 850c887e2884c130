// The cost of the math value types as scripts use them: each benchmark runs
// a loop of N iterations, once as a scriplet through the registered
// vector3/matrix4 interface and once as the same loop in C++ on the D3DX
// functions. Items processed = iterations, so the per-item times compare
// directly; their ratio is what calling through the script engine costs.

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/render_state_api.h"
#include "scriptapi/string_api.h"
#include "timeline/timeline_script_api.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "script/script_runtime.h"
#include "scriptapi/math_types.h"

namespace {

// The same n drives the script and C++ loops, and is also the item count per iteration, so
// per-item times line up.
constexpr int kIterations = 10000;

const char* kScript = R"(
float vectorLoop(int n) {
    vector3 a(1, 2, 3);
    vector3 b(0.5, 0.25, 0.125);
    for (int i = 0; i < n; i++) {
        a = (a + b) * 0.5f;
        b = cross(a, b) - a / 3.0f;
    }
    return a.x + b.y;
}
float matrixLoop(int n) {
    matrix4 r;
    r.rotateAxis(vector3(0, 1, 0), 0.01f);
    matrix4 m;
    m.identity();
    vector3 p(1, 0, 0);
    for (int i = 0; i < n; i++) {
        m = m * r;
        p = p * m;
    }
    return p.x + m._11;
}
)";

float vectorLoopCpp(int n) {
    // c receives the cross product, because D3DXVec3Cross writes through a pointer rather than
    // returning a value.
    D3DXVECTOR3 a(1, 2, 3), b(0.5f, 0.25f, 0.125f), c;
    for (int i = 0; i < n; i++) {
        a = (a + b) * 0.5f;
        D3DXVec3Cross(&c, &a, &b);
        b = c - a / 3.0f;
    }
    return a.x + b.y;
}

float matrixLoopCpp(int n) {
    D3DXMATRIX r, m;
    D3DXVECTOR3 axis(0, 1, 0), p(1, 0, 0);
    D3DXMatrixRotationAxis(&r, &axis, 0.01f);
    D3DXMatrixIdentity(&m);
    D3DXVECTOR4 t;
    for (int i = 0; i < n; i++) {
        // m is both output and left input, accumulating one 0.01 rotation about y per step, as m =
        // m * r does in the script.
        D3DXMatrixMultiply(&m, &m, &r);
        // D3DXVec3Transform yields a 4-vector; only x, y and z are kept as the next p.
        D3DXVec3Transform(&t, &p, &m);
        p = D3DXVECTOR3(t.x, t.y, t.z);
    }
    return p.x + m._11;
}

// One engine made as the host makes them, with the string, math,
// render-state and global-function groups, the benchmark script built.
class ScriptFixture {
public:
    // device_ is created in the initialiser list, and the body then stores it in rt_ before the
    // engine is made from host_.
    ScriptFixture() : device_(dp::createTraceDevice(64, 64)) {
        rt_.device = device_;
        engine_ = dp::createScripletEngine(host_);
        // asGM_ALWAYS_CREATE replaces any module already named "bench" with an empty one.
        asIScriptModule* mod = engine_->GetModule("bench", asGM_ALWAYS_CREATE);
        mod->AddScriptSection("bench", kScript);
        if (mod->Build() < 0)
            std::fprintf(stderr, "benchmark script does not build\n");
        context_ = engine_->CreateContext();
    }
    // Releases in reverse order of creation: context first, then the engine, then the device.
    ~ScriptFixture() {
        context_->Release();
        engine_->ShutDownAndRelease();
        device_->Release();
    }
    float call(const char* decl, int n) {
        // The function is looked up by declaration on every call, so the lookup falls inside the
        // timed loop.
        asIScriptFunction* f = engine_->GetModule("bench")->GetFunctionByDecl(decl);
        context_->Prepare(f);
        // The loop count goes in as argument 0, and the float return is read back after Execute.
        context_->SetArgDWord(0, static_cast<asDWORD>(n));
        context_->Execute();
        return context_->GetReturnFloat();
    }

private:
    dp::Runtime rt_;
    dp::TraceDevice* device_;
    // The registration callback for host_, adding the string, math, render-state, timeline and
    // global-function groups to the engine.
    dp::ScriptHost host_{rt_, [](asIScriptEngine* e, dp::ScriptHost& h) {
                         dp::registerStringApi(e, h);
                         dp::registerMathApi(e, h);
                         dp::registerRenderStateApi(e, h);
                         dp::registerTimelineApi(e, h);
                         dp::registerGlobalFunctionsApi(e, h);
                     }};
    asIScriptEngine* engine_ = nullptr;
    asIScriptContext* context_ = nullptr;
};

void BM_Vector3FromScript(benchmark::State& state) {
    ScriptFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.call("float vectorLoop(int)", kIterations));
    // Counts loop iterations as items, so the per-item time is one script loop body.
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Vector3FromScript);

void BM_Vector3InCpp(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vectorLoopCpp(kIterations));
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Vector3InCpp);

void BM_Matrix4FromScript(benchmark::State& state) {
    ScriptFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.call("float matrixLoop(int)", kIterations));
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Matrix4FromScript);

void BM_Matrix4InCpp(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(matrixLoopCpp(kIterations));
    state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_Matrix4InCpp);

} // namespace

BENCHMARK_MAIN();
