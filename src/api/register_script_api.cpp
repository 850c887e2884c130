#include "api/register_script_api.h"

#include "audio/music_api.h"
#include "graphics/bsp_api.h"
#include "graphics/effect_api.h"
#include "graphics/font_api.h"
#include "graphics/mesh_api.h"
#include "graphics/postprocess_api.h"
#include "graphics/texture_api.h"
#include "graphics/texture_array_api.h"
#include "physics/physics_api.h"
#include "script/diagnostics_api.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/render_state_api.h"
#include "scriptapi/string_api.h"
#include "timeline/timeline_script_api.h"

namespace dp {

// Each group owns its declarations (in the header beside its file); this is
// the one list of the groups. A declaration may only name script types that
// an earlier group registered, so the order is a contract.
void registerScriptApi(asIScriptEngine* engine, ScriptHost& host) {
    dp::registerStringApi(engine, host);
    dp::registerMathApi(engine, host);
    dp::registerTextureApi(engine, host);
    dp::registerEffectApi(engine, host);
    dp::registerMeshApi(engine, host);
    dp::registerFontApi(engine, host);
    dp::registerRenderStateApi(engine, host);
    dp::registerPostProcessApi(engine, host);
    dp::registerPhysicsApi(engine, host);
    dp::registerMusicApi(engine, host);
    dp::registerBspApi(engine, host);
    dp::registerTextureArrayApi(engine, host);
    dp::registerDiagnosticsApi(engine, host);
    dp::registerTimelineApi(engine, host);
    dp::registerGlobalFunctionsApi(engine, host);
}

} // namespace dp
