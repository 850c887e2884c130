// The script types texture, volumeTexture and cubeTexture with their global
// functions and methods. Each type is a value type holding one resource
// handle; copying a variable shares the texture.
#include "graphics/texture_api.h"

#include "core/runtime.h"
#include "graphics/texture_ops.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"

#include <string>

namespace dp {

namespace {

// The runtime is looked up on every call rather than stored when registering, so each wrapper acts
// on whichever runtime is current while the script runs.
Runtime& rt() { return dp::currentRuntime(); }

// ---- global functions ----
TextureHandle createTextureFromFile(std::string name) { return dp::createTextureFromFile(rt(), name, false); }
// Any nonzero int asks for a dynamic texture; the one-argument form above always passes false.
TextureHandle createTextureFromFileEx(std::string name, int dynamic) {
    return dp::createTextureFromFile(rt(), name, dynamic != 0);
}
TextureHandle createTexture(int w, int h) { return dp::createTexture(rt(), w, h); }
// This form and the mipmapped one below call the same function and differ only in the last flag.
TextureHandle createRenderTarget(int w, int h) { return dp::createRenderTarget(rt(), w, h, false); }
TextureHandle createMipmappedRenderTarget(int w, int h) { return dp::createRenderTarget(rt(), w, h, true); }
TextureHandle getCommonRenderTarget(int key, int mipmapped, int w, int h) {
    return dp::getCommonRenderTarget(rt(), key, mipmapped, w, h);
}
// The script declares both parameters as &inout, so the sizes written here reach the script's
// variables.
void getRenderTargetSize(int& w, int& h) { dp::getRenderTargetSize(rt(), w, h); }
CubeTextureHandle createCubeTextureFromFile(std::string name) { return dp::createCubeTextureFromFile(rt(), name); }
CubeTextureHandle createCubeTexture(int edge) { return dp::createCubeTexture(rt(), edge); }
VolumeTextureHandle createVolumeTextureFromFile(std::string name) {
    return dp::createVolumeTextureFromFile(rt(), name);
}
CubeTextureHandle createCubeRenderTarget(int edge) { return dp::createCubeRenderTarget(rt(), edge); }
// Each shared setter and getter takes its key by const reference, which matches the string &in
// declarations below.
void setSharedTexture(const std::string& id, const TextureHandle& t) { dp::setSharedTexture(rt(), id, t); }
TextureHandle getSharedTexture(const std::string& id) { return dp::getSharedTexture(rt(), id); }
void setSharedVolumeTexture(const std::string& id, const VolumeTextureHandle& t) {
    dp::setSharedVolumeTexture(rt(), id, t);
}
VolumeTextureHandle getSharedVolumeTexture(const std::string& id) { return dp::getSharedVolumeTexture(rt(), id); }
void setSharedCubeTexture(const std::string& id, const CubeTextureHandle& t) { dp::setSharedCubeTexture(rt(), id, t); }
CubeTextureHandle getSharedCubeTexture(const std::string& id) { return dp::getSharedCubeTexture(rt(), id); }
// The script name setSamplerLinear is also bound to this wrapper, so both names call
// setSamplerFilter with the same two ints.
void setSamplerState(int sampler, int kind) { dp::setSamplerFilter(rt(), sampler, kind); }
void setSamplerRepeatStyle(int sampler, int mode) { dp::setSamplerRepeatStyle(rt(), sampler, mode); }

// ---- texture methods ----
void setCurrent(int stage, TextureHandle* self) { dp::setCurrentTexture(rt(), *self, stage); }
// The texture the method is called on plays no part: whatever is bound at that stage is removed.
void removeCurrent(int stage, TextureHandle*) { dp::removeCurrentTexture(rt(), stage); }
void fill(const std::string& scriplet, const std::string& function, TextureHandle* self) {
    dp::fillTexture(rt(), *self, scriplet, function);
}
// Neither noise nor blur passes the runtime; each works on the handle alone.
void noise(float period, float octaves, TextureHandle* self) { dp::noiseTexture(*self, period, octaves); }
void blur(float h, float v, int wrap, TextureHandle* self) { dp::blurTexture(*self, h, v, wrap); }
// This backs the two-argument script overload and passes opaque black (0, 0, 0, 1) where the
// three-argument form passes the script's colour.
void renderToTextureBlack(const std::string& scriplet, const std::string& function, TextureHandle* self) {
    dp::renderToTexture(rt(), *self, scriplet, function, D3DXCOLOR(0, 0, 0, 1));
}
void renderToTexture(const std::string& scriplet, const std::string& function, const D3DXCOLOR& colour,
                     TextureHandle* self) {
    dp::renderToTexture(rt(), *self, scriplet, function, colour);
}
void renderOverlay(int x, int y, TextureHandle* self) { dp::renderOverlay(rt(), *self, x, y); }
void renderOverlayForVertexShader(int, int, TextureHandle* self) { dp::renderOverlayForVertexShader(rt(), *self); }
void renderScaledOverlay(float cx, float cy, float sx, float sy, TextureHandle* self) {
    dp::renderScaledOverlay(rt(), *self, cx, cy, sx, sy);
}
void copyFromBackBuffer(TextureHandle* self) { dp::copyFromBackBuffer(rt(), *self); }
// The handle the method is called on is the source and the argument is the destination, so
// t.copyTo(d) copies t into d.
void copyTo(TextureHandle& destination, TextureHandle* self) { dp::copyTexture(rt(), *self, destination); }
void getSize(int& w, int& h, TextureHandle* self) { dp::getTextureSize(*self, w, h); }

// In this file's own namespace, so each name below is the script's
// wrapper above and never a same-named function of the subsystem.
void registerGroup(asIScriptEngine* engine) {
    // All three types are registered before any function, because the declarations below name them
    // as return and parameter types.
    dp::registerValueType<TextureHandle>(engine, "texture");
    dp::registerValueType<VolumeTextureHandle>(engine, "volumeTexture");
    dp::registerValueType<CubeTextureHandle>(engine, "cubeTexture");

    // Binds the engine once, so each line below gives only the script declaration and its wrapper.
    auto global = [&](const char* decl, const asSFuncPtr& f) {
        dp::registerGlobal(engine, decl, f);
    };
    global("texture createTextureFromFile(string)", asFUNCTION(createTextureFromFile));
    global("texture createTextureFromFileEx(string,int)", asFUNCTION(createTextureFromFileEx));
    global("texture createTexture(int,int)", asFUNCTION(createTexture));
    global("texture createRenderTarget(int,int)", asFUNCTION(createRenderTarget));
    global("texture createMipmappedRenderTarget(int,int)", asFUNCTION(createMipmappedRenderTarget));
    global("texture getCommonRenderTarget(int,int,int,int)", asFUNCTION(getCommonRenderTarget));
    global("void getRenderTargetSize(int &inout,int &inout)", asFUNCTION(getRenderTargetSize));
    global("cubeTexture createCubeTextureFromFile(string)", asFUNCTION(createCubeTextureFromFile));
    global("cubeTexture createCubeTexture(int)", asFUNCTION(createCubeTexture));
    global("volumeTexture createVolumeTextureFromFile(string)", asFUNCTION(createVolumeTextureFromFile));
    global("cubeTexture createCubeRenderTarget(int)", asFUNCTION(createCubeRenderTarget));
    global("void setSharedTexture(string &in,texture &in)", asFUNCTION(setSharedTexture));
    global("texture getSharedTexture(string &in)", asFUNCTION(getSharedTexture));
    global("void setSharedVolumeTexture(string &in,volumeTexture &in)", asFUNCTION(setSharedVolumeTexture));
    global("volumeTexture getSharedVolumeTexture(string &in)", asFUNCTION(getSharedVolumeTexture));
    global("void setSharedCubeTexture(string &in,cubeTexture &in)", asFUNCTION(setSharedCubeTexture));
    global("cubeTexture getSharedCubeTexture(string &in)", asFUNCTION(getSharedCubeTexture));
    global("void setSamplerState(int,int)", asFUNCTION(setSamplerState));
    // Another script name for the same wrapper as setSamplerState, so old and new names behave the
    // same.
    global("void setSamplerLinear(int,int)", asFUNCTION(setSamplerState));
    global("void setSamplerRepeatStyle(int,int)", asFUNCTION(setSamplerRepeatStyle));

    // Every method goes to texture; this group registers no methods for volumeTexture or
    // cubeTexture.
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        dp::registerMethod(engine, "texture", decl, f);
    };
    method("void setCurrent(int)", asFUNCTION(setCurrent));
    method("void removeCurrent(int)", asFUNCTION(removeCurrent));
    method("void fill(string &in,string &in)", asFUNCTION(fill));
    method("void noise(float,float)", asFUNCTION(noise));
    method("void blur(float,float,int)", asFUNCTION(blur));
    // The two renderToTexture declarations are overloads, and the script picks one by whether a
    // colour is given.
    method("void renderToTexture(string &in,string &in)", asFUNCTION(renderToTextureBlack));
    method("void renderToTexture(string &in,string &in,color &in)", asFUNCTION(renderToTexture));
    method("void renderOverlay(int,int)", asFUNCTION(renderOverlay));
    method("void renderOverlayForVertexShader(int,int)", asFUNCTION(renderOverlayForVertexShader));
    method("void renderScaledOverlay(float,float,float,float)", asFUNCTION(renderScaledOverlay));
    method("void copyFromBackBuffer()", asFUNCTION(copyFromBackBuffer));
    // Declared inout so that the script's destination variable is passed in as the handle that
    // copyTexture writes to.
    method("void copyTo(texture& inout)", asFUNCTION(copyTo));
    method("void getSize(int &inout,int &inout)", asFUNCTION(getSize));
}

} // namespace

// This is the group's entry point; one call registers the three types, then the global functions,
// then the texture methods.
void registerTextureApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp
