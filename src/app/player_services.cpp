// The platform pieces of a real run: the OpenGL device (windowed or
// offscreen), the ImGui setup dialog, loading-screen pictures through the
// texture handler, and back-buffer read-back for screenshots.
#include "app/player.h"

#include "graphics/texture_handlers.h"
#include "platform/d3d9/gl/gl_device_api.h"
#include "platform/os/setup_dialog.h"
#include "resources/rz_database.h"

namespace dp {

PlayerServices playerServices() {
    PlayerServices services;
    services.createDirect3D = [](bool headless) -> IDirect3D9* {
        gl::GlDeviceOptions options;
        options.headless = headless;
        options.title = "demoplayer";
        return Direct3DCreate9GL(D3D_SDK_VERSION, options);
    };
    services.runDialog = [](SetupDialogModel& model, const RgbaImage* splash) {
        return runSetupDialog(model, splash);
    };
    // As createTextureFromFile loads: shared (flags 0), not dynamic.
    services.loadTexture = [](RZDatabase& database, IDirect3DDevice9* device, const std::string& name,
                              TextureHandle& handle) {
        RZDataHandler_Texture handler(device, false);
        std::string missing;
        database.load(name, handler, handle, 0, missing);
    };
    services.readBackBuffer = [](IDirect3DDevice9* device, RgbaImage& image) {
        return gl::readBackBuffer(device, image.pixels, &image.width, &image.height);
    };
    services.queuedBackBufferReads.start = [](IDirect3DDevice9* device) { return gl::startBackBufferRead(device); };
    services.queuedBackBufferReads.finish = [](IDirect3DDevice9* device, RgbaImage& image) {
        return gl::finishBackBufferRead(device, image.pixels, &image.width, &image.height);
    };
    return services;
}

} // namespace dp
