// Texture loading against stb_image alone, and the CPU texture algorithms.
//
// Loads use the parameters of the texture handler (4 levels, colour key,
// file format) on a trace device whose log is switched off, so the figure is
// decoding + keying + mip building + the copy into the texture.
#include "graphics/texture_blur.h"
#include "graphics/texture_noise.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_image.h"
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

TraceDevice* benchDevice() {
    static TraceDevice* d = [] {
        TraceDevice* made = createTraceDevice(256, 256);
        made->log().setRecording(false);
        return made;
    }();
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

void ourLoader(benchmark::State& state, const Bytes& file) {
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

// Where the time goes: our decoding step alone (stb_image plus the swizzle
// to A8R8G8B8), and a load into a lockable (managed) texture.
void decodeOnly(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        dp::DecodedImage img;
        std::string error;
        benchmark::DoNotOptimize(dp::decodeImageFile(file.data(), file.size(), img, error));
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
BENCHMARK(BM_Jpg1024_DecodeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_ManagedPool)->Unit(benchmark::kMillisecond);

void BM_Png1024_StbImageAlone(benchmark::State& s) { stbAlone(s, pngFile()); }
void BM_Png1024_OurLoader(benchmark::State& s) { ourLoader(s, pngFile()); }
void BM_Jpg1024_StbImageAlone(benchmark::State& s) { stbAlone(s, jpgFile()); }
void BM_Jpg1024_OurLoader(benchmark::State& s) { ourLoader(s, jpgFile()); }
BENCHMARK(BM_Png1024_StbImageAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png1024_OurLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_StbImageAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpg1024_OurLoader)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
