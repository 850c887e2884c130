#include "platform/d3d9/gl/gl_context.h"

#include "platform/d3d9/driver_modules.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace dp::gl {

namespace {

// A headless run asks SDL for its offscreen driver unless the caller chose
// one already (tests set SDL_VIDEODRIVER themselves).
bool initVideo(bool headless, std::string* error) {
    if (headless && !std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot start the SDL video subsystem: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Mesa's software rasteriser (llvmpipe) takes a fresh 64 KiB block for its
// binned scene at every state change between draws and frees it again. With
// glibc's default trim threshold the freed top of the heap goes back to the
// system each time and the next block faults its pages in anew: 20-90 us per
// state change on a virtual machine, which made a frame of 10,000 small draws
// with 1,000 state changes 3 to 10 times slower depending on where earlier
// allocations happened to sit (see bench/gl). Keeping up to 64 MiB of freed
// heap (and serving large blocks from the heap, as glibc's own adaptive
// threshold would after the first large free) makes the cost steady. This is
// process-wide, hence only on software renderers, where the player's frame
// time is CPU time.
void keepFreedHeapOnSoftwareRenderer(const std::string& renderer) {
    if (renderer.find("llvmpipe") == std::string::npos && renderer.find("softpipe") == std::string::npos) return;
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(const ContextOptions& options, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    std::unique_ptr<GlContext> ctx(new GlContext());
    ctx->headless_ = options.headless;

    if (!options.window) {
        if (!initVideo(options.headless, error)) return nullptr;
        ctx->initedVideo_ = true;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The device draws into its own back-buffer framebuffer object; the
    // window's framebuffer only receives the finished picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    if (options.window) {
        ctx->window_ = options.window;
    } else {
        Uint32 flags = SDL_WINDOW_OPENGL;
        if (options.headless) flags |= SDL_WINDOW_HIDDEN;
        else if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        ctx->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width > 0 ? options.width : 1, options.height > 0 ? options.height : 1,
                                        flags);
        if (!ctx->window_) {
            *error = std::string("cannot create an OpenGL window: ") + SDL_GetError();
            return nullptr;
        }
        ctx->ownsWindow_ = true;
    }
    ctx->context_ = SDL_GL_CreateContext(ctx->window_);
    if (!ctx->context_) {
        *error = std::string("cannot create an OpenGL 3.3 core context (the driver offers no OpenGL 3.3: ") +
                 SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(ctx->window_, ctx->context_);
    pinDriverModules();
    int version = epoxy_gl_version();
    if (version < 33) {
        *error = "OpenGL 3.3 is required, the driver offers " + std::to_string(version / 10) + "." +
                 std::to_string(version % 10);
        return nullptr;
    }
    ContextCaps& caps = ctx->caps_;
    caps.major = version / 10;
    caps.minor = version % 10;
    if (const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) caps.renderer = r;
    keepFreedHeapOnSoftwareRenderer(caps.renderer);
    caps.clipControl = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    caps.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    caps.anisotropic = version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                       epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    if (caps.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &caps.maxAnisotropy);
    if (const char* env = std::getenv("DP_GL_NO_CLIP_CONTROL"); env && *env == '1') caps.clipControl = false;
    if (const char* env = std::getenv("DP_GL_NO_S3TC"); env && *env == '1') caps.s3tc = false;
    ctx->setVsync(options.vsync);
    return ctx;
}

GlContext::~GlContext() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_ && ownsWindow_) SDL_DestroyWindow(window_);
    // The video subsystem stays up: shutting it down unloads the GL driver,
    // and the next device (the next test) would load it again.
}

void GlContext::makeCurrent() { SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)); }

void GlContext::swap() { SDL_GL_SwapWindow(window_); }

void GlContext::setVsync(bool on) {
    // Adaptive first where asked for vsync, plain otherwise; the offscreen
    // driver refuses both, which is fine.
    if (on) {
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

void GlContext::drawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(window_, width, height); }

}  // namespace dp::gl
