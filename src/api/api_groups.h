#pragma once
// The registration groups of the scripting interface. registerScriptApi
// calls them in this order on every new engine; a declaration may only name
// script types registered by an earlier group, so the order is a contract.
// Each group lives in the file named beside it and belongs to its subsystem.

#include <angelscript.h>

class ScriptHost;

void registerStringApi(asIScriptEngine* engine, ScriptHost& host);       // scriptapi/string_api.cpp
void registerMathApi(asIScriptEngine* engine, ScriptHost& host);         // scriptapi/math_api.cpp
void registerTextureApi(asIScriptEngine* engine, ScriptHost& host);      // graphics/texture_api.cpp
void registerEffectApi(asIScriptEngine* engine, ScriptHost& host);       // graphics/effect_api.cpp
void registerMeshApi(asIScriptEngine* engine, ScriptHost& host);         // graphics/mesh_api.cpp
void registerFontApi(asIScriptEngine* engine, ScriptHost& host);         // graphics/font_api.cpp
void registerRenderStateApi(asIScriptEngine* engine, ScriptHost& host);  // scriptapi/render_state_api.cpp
void registerPostProcessApi(asIScriptEngine* engine, ScriptHost& host);  // graphics/postprocess_api.cpp
void registerPhysicsApi(asIScriptEngine* engine, ScriptHost& host);      // physics/physics_api.cpp
void registerMusicApi(asIScriptEngine* engine, ScriptHost& host);        // audio/music_api.cpp
void registerBspApi(asIScriptEngine* engine, ScriptHost& host);          // graphics/bsp_api.cpp
void registerTextureArrayApi(asIScriptEngine* engine, ScriptHost& host); // graphics/texture_array_api.cpp
void registerDiagnosticsApi(asIScriptEngine* engine, ScriptHost& host);  // script/diagnostics_api.cpp
void registerGlobalFunctionsApi(asIScriptEngine* engine,
                                ScriptHost& host); // scriptapi/global_functions_api.cpp
