#pragma once
// The OpenGL 3.3 core context the device draws with: an SDL window (windowed
// or desktop full screen) or, for headless runs, SDL's offscreen driver.
// This and the device are the only places that touch SDL.

#include <memory>
#include <string>

struct SDL_Window;

namespace dp::gl {

struct ContextOptions {
    int width = 800;
    int height = 600;
    bool headless = false;     // SDL's offscreen video driver, no window shown
    bool fullscreen = false;   // desktop full screen (the desktop's mode, no mode switch)
    bool vsync = false;
    std::string title = "demoplayer";
    SDL_Window* window = nullptr;  // use this window instead of making one (not owned)
};

// What the context offers beyond core 3.3.
struct ContextCaps {
    bool clipControl = false;     // depth 0..1 without remapping in the shaders
    bool s3tc = false;            // DXT1/3/5 upload without decompression
    bool anisotropic = false;
    float maxAnisotropy = 1.0f;
    int major = 0, minor = 0;
    std::string renderer;
};

class GlContext {
public:
    // Makes the window and the context and makes it current. On failure
    // returns null and puts into *error a sentence naming what is missing.
    static std::unique_ptr<GlContext> create(const ContextOptions& options, std::string* error);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    void makeCurrent();
    void swap();
    void setVsync(bool on);
    // Size of the window's drawable in pixels.
    void drawableSize(int* width, int* height) const;
    const ContextCaps& caps() const { return caps_; }
    SDL_Window* window() const { return window_; }
    bool headless() const { return headless_; }

private:
    GlContext() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool ownsWindow_ = false;
    bool headless_ = false;
    bool initedVideo_ = false;
    ContextCaps caps_;
};

}  // namespace dp::gl
