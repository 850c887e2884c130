#pragma once
// The loading screen: "loader.jpg" over the whole back buffer and
// "loader_bar.jpg" revealed from the left edge in proportion to the
// progress, on a clear colour that darkens from white to black.

#include "graphics/vertex_formats.h"
#include "platform/d3d9/d3d9.h"
#include "resources/rz_smart_pointer.h"

#include <functional>
#include <string>

namespace dp {

class KeyState;

using TextureHandle = RZSmartPointer<IDirect3DTexture9, DXReleaseDestruct<IDirect3DTexture9>>;

// Loads a named picture into an empty handle as createTextureFromFile does
// (shared load, flags 0); a picture that is missing leaves it empty.
using TextureLoader = std::function<void(const std::string& name, TextureHandle& handle)>;

class LoadingScreen {
public:
    LoadingScreen(IDirect3DDevice9* device, KeyState& keys) : device_(device), keys_(keys) {}

    // Reads the back-buffer size and loads both pictures.
    void init(const TextureLoader& loadTexture);

    // Draws and presents one frame at fraction f. With Escape held it draws
    // nothing and returns false: the viewer cancelled the loading, and the
    // player ends (exit code 1) through its usual teardown.
    bool draw(float f);

    int backBufferWidth() const { return backBufferWidth_; }
    int backBufferHeight() const { return backBufferHeight_; }
    bool hasLoader() const { return static_cast<bool>(loaderTexture_); }
    bool hasLoaderBar() const { return static_cast<bool>(loaderBarTexture_); }

    // The four strip vertices that show the left `widthFraction` of a
    // picture over the left `widthFraction` of a W x H screen (cropped, not
    // squeezed).
    static void quad(float widthFraction, int width, int height, ScreenVertex out[4]);

    // The clear colour at fraction f: opaque grey 255 * (1 - f).
    static D3DCOLOR clearColour(float f);

private:
    void drawTexture(const TextureHandle& texture, float widthFraction);

    IDirect3DDevice9* device_;
    KeyState& keys_;
    int backBufferWidth_ = 0;
    int backBufferHeight_ = 0;
    TextureHandle loaderTexture_;
    TextureHandle loaderBarTexture_;
};

} // namespace dp
