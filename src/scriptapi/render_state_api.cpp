// Direct control of the device's fixed-function state for scripts:
// transforms, clears, scenes, texture matrices, lights and materials, the
// render presets, fog, the camera and the script's own save points.
// Registered in this order; registering the group makes the state trackers.

#include "scriptapi/render_state_api.h"

#include <angelscript.h>

#include <new>

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scene/camera_state.h"
#include "scriptapi/light_material.h"
#include "scriptapi/math_types.h"
#include "scriptapi/matrix4_ops.h"
#include "scriptapi/render_presets.h"
#include "scriptapi/render_state_ops.h"
#include "scene/state_tracker.h"

namespace dp {

namespace {

// Each wrapper looks up the current runtime at call time, not at registration.
Runtime& rt() { return dp::currentRuntime(); }

// The three getters read the device's transform into the script's out argument.
void getWorldMatrix(D3DXMATRIX& out) { out = dp::deviceTransform(rt(), D3DTS_WORLD); }
void getViewMatrix(D3DXMATRIX& out) { out = dp::deviceTransform(rt(), D3DTS_VIEW); }
void getProjectionMatrix(D3DXMATRIX& out) { out = dp::deviceTransform(rt(), D3DTS_PROJECTION); }
void setWorldMatrix(const D3DXMATRIX& m) { dp::setDeviceTransform(rt(), D3DTS_WORLD, m); }
void clearZBuffer() { dp::clearZBuffer(rt()); }
void beginScene() { dp::beginScene(rt()); }
void endScene() { dp::endScene(rt()); }
void clearColorBuffer(const D3DXCOLOR& c) { dp::clearColorBuffer(rt(), c); }
void clearAllBuffers(const D3DXCOLOR& c) { dp::clearAllBuffers(rt(), c); }
void setTextureMatrix(int stage, const D3DXMATRIX& m) { dp::setTextureMatrix(rt(), stage, m); }
void enableTextureMatrix(int stage, int flag) { dp::enableTextureMatrix(rt(), stage, flag); }
void enableLight(int index, int flag) { dp::enableLight(rt(), index, flag); }
void setGlobalAmbient(const D3DXCOLOR& c) { dp::setGlobalAmbient(rt(), c); }
void setSpecularEnabled(int flag) { dp::setSpecularEnabled(rt(), flag); }

// The light is constructed in place and then given initLight's values. A material, by contrast, is
// simply zero-filled.
void lightConstruct(ScriptLight* self) { dp::initLight(*new (self) ScriptLight); }
void lightBind(int index, ScriptLight* self) { dp::bindLight(rt(), *self, index); }
void lightEnable(int flag, ScriptLight* self) { dp::enableBoundLight(rt(), *self, flag); }
void materialConstruct(ScriptMaterial* self) { new (self) ScriptMaterial{}; }
void materialSetCurrent(int flag, ScriptMaterial* self) { dp::setCurrentMaterial(rt(), *self, flag); }

void textureOpNull() { dp::textureOpNull(rt()); }
void textureOpStdLighting() { dp::textureOpStdLighting(rt()); }
void textureOpModulate(int mode, float factor) { dp::textureOpModulate(rt(), mode, factor); }
void textureOpCustomColorStage(int stage, int op, int first, int second, int result) {
    dp::textureOpCustomColorStage(rt(), stage, op, first, second, result);
}
void textureOpCustomAlphaStage(int stage, int op, int first, int second) {
    dp::textureOpCustomAlphaStage(rt(), stage, op, first, second);
}
void blendOpColorBurn() { dp::blendOpColorBurn(rt()); }
void blendOp2StageModulateAlpha() { dp::blendOp2StageModulateAlpha(rt()); }
void blendOpNull() { dp::blendOpNull(rt()); }
void blendOpAdditiveBlending() { dp::blendOpAdditiveBlending(rt()); }
void blendOpAdditiveBlendingNoSaturate() { dp::blendOpAdditiveBlendingNoSaturate(rt()); }
void blendOpAdditiveBlendingFactor(float f) { dp::blendOpAdditiveBlendingFactor(rt(), f); }
void blendOpBlend(float f) { dp::blendOpBlend(rt(), f); }
void blendOpAlphaDecal(float f) { dp::blendOpAlphaDecal(rt(), f); }
void drawOpEnableZ(int flag) { dp::drawOpEnableZ(rt(), flag); }
void drawOpEnableZwrite(int flag) { dp::drawOpEnableZwrite(rt(), flag); }
void drawOpCCWCull() { dp::drawOpCCWCull(rt()); }
void drawOpCWCull() { dp::drawOpCWCull(rt()); }
void drawOpNoCull() { dp::drawOpNoCull(rt()); }
void drawOpSetWireframe(int flag) { dp::drawOpSetWireframe(rt(), flag); }
void drawOpClipPlane(int flag, int ignored, float a, float b, float c, float d) {
    dp::drawOpClipPlane(rt(), flag, ignored, a, b, c, d);
}
void enableFog(const D3DXCOLOR& c, const float& start, const float& end) { dp::enableFog(rt(), c, start, end); }
void disableFog() { dp::disableFog(rt()); }

// The camera getters return copies. Changing one in a script moves nothing; use the setters for
// that.
D3DXVECTOR3 getCameraPos() { return rt().get<CameraState>().cameraEye; }
D3DXVECTOR3 getCameraTarget() { return rt().get<CameraState>().cameraTarget; }
D3DXVECTOR3 getCameraUp() { return rt().get<CameraState>().cameraUp; }
D3DXMATRIX getCameraViewMatrix() { return rt().get<CameraState>().cameraView; }
D3DXMATRIX getCameraProjMatrix() { return rt().get<CameraState>().cameraProjection; }
int getScreenWidth() { return rt().screenWidth; }
int getScreenHeight() { return rt().screenHeight; }
void setCameraPerspective(float fov, float aspectScale, float zNear, float zFar) {
    dp::setCameraPerspective(rt(), fov, aspectScale, zNear, zFar);
}
void setCameraPos(const D3DXVECTOR3& v) { dp::setCameraPos(rt(), v); }
void setCameraTarget(const D3DXVECTOR3& v) { dp::setCameraTarget(rt(), v); }
void setCameraUp(const D3DXVECTOR3& v) { dp::setCameraUp(rt(), v); }
void startCameraOverride() { dp::startCameraOverride(rt()); }
void endCameraOverride() { dp::endCameraOverride(rt()); }
// Always reports 0.
int isInteractiveCamera() { return 0; }
void pushRenderState() { dp::pushRenderState(rt()); }
void popRenderState() { dp::popRenderState(rt()); }
void pushTextureStageState(int stage) { dp::pushTextureStageState(rt(), stage); }
void popTextureStageState(int stage) { dp::popTextureStageState(rt(), stage); }

void registerLightAndMaterialTypes(asIScriptEngine* engine) {
    // As an asOBJ_POD value type, the light may be copied bytewise by the engine, with no
    // destructor call.
    dp::registerObjectType(engine, "light", sizeof(ScriptLight), asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<ScriptLight>());
    struct Property {
        const char* decl;
        int offset;
    };
    // Each offset must match ScriptLight's layout. A colour takes 16 bytes and a vector3 takes 12.
    // Example: diffuse at 4 plus 16 puts specular at 20, and position at 52 plus 12 puts direction
    // at 64.
    const Property lightProperties[] = {
        {"int type", 0},           {"color diffuse", 4},      {"color specular", 20},    {"color ambient", 36},
        {"vector3 position", 52},  {"vector3 direction", 64}, {"float range", 76},       {"float falloff", 80},
        {"float attenuation0", 84}, {"float attenuation1", 88}, {"float attenuation2", 92}, {"float theta", 96},
        {"float phi", 100},
    };
    for (const Property& p : lightProperties)
        dp::registerObjectProperty(engine, "light", p.decl, p.offset);

    dp::registerObjectType(engine, "material", sizeof(ScriptMaterial),
                           asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<ScriptMaterial>());
    // Four 16-byte colours at 0, 16, 32 and 48, then power at 64.
    const Property materialProperties[] = {
        {"color diffuse", 0}, {"color ambient", 16}, {"color specular", 32}, {"color emissive", 48}, {"float power", 64},
    };
    for (const Property& p : materialProperties)
        dp::registerObjectProperty(engine, "material", p.decl, p.offset);
}

// In this file's own namespace, so each name below is the script's
// wrapper above and never a same-named function of the subsystem.
void registerGroup(asIScriptEngine* engine) {
    // Builds the trackers for the runtime that owns this engine, before any preset is registered.
    // The presets write through these trackers when scripts run.
    dp::createTrackers(dp::runtimeOf(engine));
    // The light and material types must exist before the constructors and methods registered below
    // name them.
    registerLightAndMaterialTypes(engine);

    auto global = [&](const char* decl, const asSFuncPtr& f) {
        dp::registerGlobal(engine, decl, f);
    };
    auto behaviour = [&](const char* type, const char* decl, const asSFuncPtr& f) {
        dp::registerBehaviour(engine, type, asBEHAVE_CONSTRUCT, decl, f);
    };
    auto method = [&](const char* type, const char* decl, const asSFuncPtr& f) {
        dp::registerMethod(engine, type, decl, f);
    };

    global("void getWorldMatrix(matrix4 &out)", asFUNCTION(getWorldMatrix));
    global("void getViewMatrix(matrix4 &out)", asFUNCTION(getViewMatrix));
    global("void getProjectionMatrix(matrix4 &out)", asFUNCTION(getProjectionMatrix));
    global("void setWorldMatrix(matrix4 &in)", asFUNCTION(setWorldMatrix));
    global("void clearZBuffer()", asFUNCTION(clearZBuffer));
    // Scripts see these two as DXbeginScene and DXendScene.
    global("void DXbeginScene()", asFUNCTION(beginScene));
    global("void DXendScene()", asFUNCTION(endScene));
    global("void clearColorBuffer(color &in)", asFUNCTION(clearColorBuffer));
    global("void clearAllBuffers(color &in)", asFUNCTION(clearAllBuffers));
    global("void setTextureMatrix(int,matrix4 &in)", asFUNCTION(setTextureMatrix));
    global("void enableTextureMatrix(int,int)", asFUNCTION(enableTextureMatrix));
    global("void enableLight(int,int)", asFUNCTION(enableLight));
    global("void setGlobalAmbient(color &in)", asFUNCTION(setGlobalAmbient));
    global("void setSpecularEnabled(int)", asFUNCTION(setSpecularEnabled));
    behaviour("light", "void f()", asFUNCTION(lightConstruct));
    method("light", "void bind(int)", asFUNCTION(lightBind));
    method("light", "void enable(int)", asFUNCTION(lightEnable));
    behaviour("material", "void f()", asFUNCTION(materialConstruct));
    method("material", "void setCurrent(int)", asFUNCTION(materialSetCurrent));
    global("void textureOp_null()", asFUNCTION(textureOpNull));
    global("void textureOp_stdLighting()", asFUNCTION(textureOpStdLighting));
    global("void textureOp_modulate(int,float)", asFUNCTION(textureOpModulate));
    global("void textureOp_customColorStage(int,int,int,int,int)", asFUNCTION(textureOpCustomColorStage));
    global("void textureOp_customAlphaStage(int,int,int,int)", asFUNCTION(textureOpCustomAlphaStage));
    global("void blendOp_colorBurn()", asFUNCTION(blendOpColorBurn));
    global("void blendOp_2stageModulateAlpha()", asFUNCTION(blendOp2StageModulateAlpha));
    global("void blendOp_null()", asFUNCTION(blendOpNull));
    global("void blendOp_additiveBlending()", asFUNCTION(blendOpAdditiveBlending));
    global("void blendOp_additiveBlendingNoSaturate()", asFUNCTION(blendOpAdditiveBlendingNoSaturate));
    global("void blendOp_additiveBlendingFactor(float)", asFUNCTION(blendOpAdditiveBlendingFactor));
    global("void blendOp_blend(float)", asFUNCTION(blendOpBlend));
    global("void blendOp_alphaDecal(float)", asFUNCTION(blendOpAlphaDecal));
    global("void drawOp_enableZ(int)", asFUNCTION(drawOpEnableZ));
    global("void drawOp_enableZwrite(int)", asFUNCTION(drawOpEnableZwrite));
    global("void drawOp_CCWCull()", asFUNCTION(drawOpCCWCull));
    global("void drawOp_CWCull()", asFUNCTION(drawOpCWCull));
    global("void drawOp_noCull()", asFUNCTION(drawOpNoCull));
    global("void drawOp_setWireframe(int)", asFUNCTION(drawOpSetWireframe));
    // The script's second int is passed through, and the preset ignores it.
    global("void drawOp_clipPlane(int,int,float,float,float,float)", asFUNCTION(drawOpClipPlane));
    // Fog start and end are taken by reference to match "float &in".
    global("void enableFog(color &in,float &in,float &in)", asFUNCTION(enableFog));
    global("void disableFog()", asFUNCTION(disableFog));
    global("vector3 getCameraPos()", asFUNCTION(getCameraPos));
    global("vector3 getCameraTarget()", asFUNCTION(getCameraTarget));
    global("vector3 getCameraUp()", asFUNCTION(getCameraUp));
    global("matrix4 getCameraViewMatrix()", asFUNCTION(getCameraViewMatrix));
    global("matrix4 getCameraProjMatrix()", asFUNCTION(getCameraProjMatrix));
    global("int getScreenWidth()", asFUNCTION(getScreenWidth));
    global("int getScreenHeight()", asFUNCTION(getScreenHeight));
    global("void setCameraPerspective(float,float,float,float)", asFUNCTION(setCameraPerspective));
    global("void setCameraPos(vector3 &in)", asFUNCTION(setCameraPos));
    global("void setCameraTarget(vector3 &in)", asFUNCTION(setCameraTarget));
    global("void setCameraUp(vector3 &in)", asFUNCTION(setCameraUp));
    global("void startCameraOverride()", asFUNCTION(startCameraOverride));
    global("void endCameraOverride()", asFUNCTION(endCameraOverride));
    global("int isInteractiveCamera()", asFUNCTION(isInteractiveCamera));
    global("void pushRenderState()", asFUNCTION(pushRenderState));
    global("void popRenderState()", asFUNCTION(popRenderState));
    // The per-stage save points take the stage index from the script.
    global("void pushTextureStageState(int)", asFUNCTION(pushTextureStageState));
    global("void popTextureStageState(int)", asFUNCTION(popTextureStageState));
}

} // namespace

// The script host parameter is unused here.
void registerRenderStateApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp
