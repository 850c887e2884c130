// Texture loading against stb_image alone, and the CPU texture algorithms.
//
// The goal (CPU time, default C heap, no allocator settings):
//   BM_Jpg1024_OurLoader <= 1.3 x BM_Jpg1024_StbImageAlone
//   BM_Png1024_OurLoader <= 1.3 x BM_Png1024_StbImageAlone
// OurLoader is the texture handler's load as the player runs it (size from
// the file, 4 box-filtered levels, file format, colour key 0xFF000000,
// default pool, the Runtime's load scratch) on a trace device whose log is
// switched off: decoding + keying + mip building + the system-memory copy +
// UpdateTexture into the texture. StbImageAlone is Debian's shared stb_image
// decoding the same file to RGBA (malloc/free per picture);
// StbImageAloneOurBuild is the same decoder as compiled into our loader, and
// StbImageAloneKeptBuffers that build with the scratch's kept buffers (the
// decoder without page faults: the strictest baseline).
// OurLoaderGl is the same load on the OpenGL device the player uses (Mesa's
// software renderer, headless), upload to the driver included: for
// information, the goal is set on the trace device.
#include "bench_devices.h"
#include "graphics/texture_blur.h"
#include "graphics/texture_handlers.h"
#include "graphics/texture_noise.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_image.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"
#include "platform/d3dx9/d3dx9tex_stb_image.h"
#include "texture_fixtures.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cmath>
#include <cstring>

namespace {

using namespace fixtures;

// A 1024 x 1024 picture with detail everywhere (smooth waves plus a little
// noise), so that the encoders cannot shrink it to nothing.
const Picture& photo() {
    static const Picture p = [] {
        Picture out(1024 * 1024);
        uint32_t seed = 12345;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 28);
                out[size_t(y) * 1024 + x] = {uint8_t(128 + 100 * std::sin(x * 0.05) + n),
                                              uint8_t(128 + 100 * std::cos(y * 0.07) + n),
                                              uint8_t((x ^ y) & 255), 255};
            }
        return out;
    }();
    return p;
}

const Bytes& pngFile() {
    static const Bytes b = encodePng(1024, 1024, photo());
    return b;
}
const Bytes& jpgFile() {
    static const Bytes b = encodeJpg(1024, 1024, photo(), 90);
    return b;
}

dp::TraceDevice* benchDevice() {
    static dp::TraceDevice* d = dp::bench::makeQuietTraceDevice(256, 256);
    return d;
}

void stbAlone(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        int w, h, c;
        stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

void stbAloneOurBuild(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        int w, h, c;
        uint8_t* p = dp::stbImageLoadRgba(file.data(), int(file.size()), &w, &h, &c);
        benchmark::DoNotOptimize(p);
        dp::stbImageFree(p);
    }
}

void stbAloneKeptBuffers(benchmark::State& state, const Bytes& file) {
    static dp::TextureLoadScratch scratch;
    const dp::ScratchScope scope(&scratch);
    stbAloneOurBuild(state, file);
}

// The headless OpenGL device of the player (null when none can be made).
IDirect3DDevice9* glDevice() {
    static IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(256, 256);
    return d;
}

// The texture handler, with the load scratch the Runtime gives it.
void ourLoader(benchmark::State& state, const Bytes& file, IDirect3DDevice9* device = benchDevice()) {
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    static dp::TextureLoadScratch scratch;
    RZDataHandler_Texture handler(device, false);
    handler.scratch = &scratch;
    for (auto _ : state) {
        void* object = nullptr;
        std::string error;
        handler.load(file.data(), int32_t(file.size()), object, error);
        if (!object) {
            state.SkipWithError("load failed");
            break;
        }
        static_cast<IDirect3DTexture9*>(object)->Release();
    }
    // What the scratch holds between loads besides the twin (one scratch for
    // every OurLoader benchmark of the process, as one Runtime has one).
    state.counters["kept_MiB"] = double(scratch.keptBytes()) / (1 << 20);
}

// The same parameters through the plain entry point: no scratch, every
// buffer from the C heap.
void ourLoaderNoScratch(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        IDirect3DTexture9* t = nullptr;
        dp::createTextureFromFileInMemoryEx(benchDevice(), file.data(), UINT(file.size()), 0, 0, 4, 0,
                                            D3DFMT_FROM_FILE, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                            0xFF000000u, nullptr, &t, nullptr);
        if (!t) {
            state.SkipWithError("load failed");
            break;
        }
        t->Release();
    }
}

// Where the time goes: our decoding step alone (stb_image plus the byte
// order of A8R8G8B8 and the colour key in one pass), and a load into a
// lockable (managed) texture through the plain entry point (no scratch).
// The decoding step runs with kept buffers and the key, as in the loader.
void decodeOnly(benchmark::State& state, const Bytes& file) {
    static dp::TextureLoadScratch scratch;
    const dp::ScratchScope scope(&scratch);
    for (auto _ : state) {
        dp::DecodedImage img;
        std::string error;
        benchmark::DoNotOptimize(dp::decodeImageFile(file.data(), file.size(), img, error, 0xFF000000u));
    }
}
void managedLoad(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        IDirect3DTexture9* t = nullptr;
        D3DXCreateTextureFromFileInMemoryEx(benchDevice(), file.data(), UINT(file.size()), 0, 0, 4, 0,
                                            D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                            0xFF000000u, nullptr, nullptr, &t);
        if (t)
            t->Release();
    }
}
// The device's share: creating a 1024 x 1024 texture with 4 levels on the
// trace device and copying texels into every level, nothing decoded.
void BM_Device1024_CreateAndFill(benchmark::State& state) {
    static const std::vector<uint8_t> texels(1024 * 1024 * 4, 0x5A);
    for (auto _ : state) {
        IDirect3DTexture9* t = nullptr;
        D3DXCreateTexture(benchDevice(), 1024, 1024, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
        for (UINT level = 0; t && level < 4; ++level) {
            D3DLOCKED_RECT lr{};
            if (SUCCEEDED(t->LockRect(level, &lr, nullptr, 0))) {
                const UINT w = 1024 >> level;
                for (UINT y = 0; y < w; ++y)
                    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * UINT(lr.Pitch), texels.data() + y * w * 4, w * 4);
                t->UnlockRect(level);
            }
        }
        if (t)
            t->Release();
    }
}
BENCHMARK(BM_Device1024_CreateAndFill)->Unit(benchmark::kMillisecond);

void BM_Jpg1024_DecodeStep(benchmark::State& s) { decodeOnly(s, jpgFile()); }
void BM_Jpg1024_ManagedPool(benchmark::State& s) { managedLoad(s, jpgFile()); }
void BM_Png1024_DecodeStep(benchmark::State& s) { decodeOnly(s, pngFile()); }
BENCHMARK(BM_Jpg1024_DecodeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_DecodeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_ManagedPool)->Unit(benchmark::kMillisecond);

void BM_Png1024_StbImageAlone(benchmark::State& s) { stbAlone(s, pngFile()); }
void BM_Png1024_StbImageAloneOurBuild(benchmark::State& s) { stbAloneOurBuild(s, pngFile()); }
void BM_Png1024_StbImageAloneKeptBuffers(benchmark::State& s) { stbAloneKeptBuffers(s, pngFile()); }
void BM_Png1024_OurLoader(benchmark::State& s) { ourLoader(s, pngFile()); }
void BM_Png1024_OurLoaderGl(benchmark::State& s) { ourLoader(s, pngFile(), glDevice()); }
void BM_Png1024_OurLoaderNoScratch(benchmark::State& s) { ourLoaderNoScratch(s, pngFile()); }
void BM_Jpg1024_StbImageAlone(benchmark::State& s) { stbAlone(s, jpgFile()); }
void BM_Jpg1024_StbImageAloneOurBuild(benchmark::State& s) { stbAloneOurBuild(s, jpgFile()); }
void BM_Jpg1024_StbImageAloneKeptBuffers(benchmark::State& s) { stbAloneKeptBuffers(s, jpgFile()); }
void BM_Jpg1024_OurLoader(benchmark::State& s) { ourLoader(s, jpgFile()); }
void BM_Jpg1024_OurLoaderGl(benchmark::State& s) { ourLoader(s, jpgFile(), glDevice()); }
void BM_Jpg1024_OurLoaderNoScratch(benchmark::State& s) { ourLoaderNoScratch(s, jpgFile()); }
BENCHMARK(BM_Png1024_StbImageAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_StbImageAloneOurBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_StbImageAloneKeptBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_OurLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_OurLoaderGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_OurLoaderNoScratch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_StbImageAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_StbImageAloneOurBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_StbImageAloneKeptBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_OurLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_OurLoaderGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_OurLoaderNoScratch)->Unit(benchmark::kMillisecond);

void BM_Blur512(benchmark::State& state) {
    std::vector<uint8_t> texels(512 * 512 * 4);
    dp::fillTileableNoise(texels.data(), 512 * 4, 512, 512, 8.0f, 4.0f);
    const float radius = float(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> work = texels;
        dp::blurTexels(work.data(), 512 * 4, 512, 512, radius, radius, true);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_Blur512)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Noise256_FourOctaves(benchmark::State& state) {
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (auto _ : state) {
        dp::fillTileableNoise(texels.data(), 256 * 4, 256, 256, 4.0f, 4.0f);
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(BM_Noise256_FourOctaves)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("goal", "CPU time of Xxx1024_OurLoader <= 1.3 x Xxx1024_StbImageAlone (JPEG, PNG)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
