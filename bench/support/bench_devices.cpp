/*
 * Builds the two devices the benchmarks draw on. The first is a headless OpenGL device made from
 * fixed present parameters; when it cannot be made, the function prints the creator's error on
 * standard error and returns null. The second is a trace device whose log recording is switched
 * off straight after creation.
 */
#include "bench_devices.h"

#include "platform/d3d9/gl/gl_device_api.h"
#include "platform/d3d9/trace/trace_device.h"

#include <cstdio>
#include <string>

namespace dp::bench {

IDirect3DDevice9* makeHeadlessGlDevice(int width, int height) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = UINT(width);
    pp.BackBufferHeight = UINT(height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    gl::GlDeviceOptions options;
    options.headless = true;
    IDirect3DDevice9* device = nullptr;
    std::string error;
    // Any result other than D3D_OK counts as failure, and the device pointer is then not handed
    // back.
    if (gl::createGlDevice(pp, options, &device, &error) != D3D_OK) {
        std::fprintf(stderr, "no device: %s\n", error.c_str());
        return nullptr;
    }
    return device;
}

TraceDevice* makeQuietTraceDevice(int width, int height) {
    TraceDevice* device = createTraceDevice(width, height);
    if (device)
        device->log().setRecording(false);
    return device;
}

} // namespace dp::bench
