#include "api/register_script_api.h"

#include "api/api_groups.h"

void registerScriptApi(asIScriptEngine* engine, ScriptHost& host) {
    registerStringApi(engine, host);
    registerMathApi(engine, host);
    registerTextureApi(engine, host);
    registerEffectApi(engine, host);
    registerMeshApi(engine, host);
    registerFontApi(engine, host);
    registerRenderStateApi(engine, host);
    registerPostProcessApi(engine, host);
    registerPhysicsApi(engine, host);
    registerMusicApi(engine, host);
    registerBspApi(engine, host);
    registerTextureArrayApi(engine, host);
    registerDiagnosticsApi(engine, host);
    registerGlobalFunctionsApi(engine, host);
}
