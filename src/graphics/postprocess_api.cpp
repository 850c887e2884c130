// The script type postProcess: a blur made once, executed every frame.
#include "graphics/postprocess_api.h"

#include "core/runtime.h"
#include "graphics/post_process.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"

namespace dp {

namespace {

PostProcessHandle createBlur(int width, int height, double spread) {
    return dp::createBlur(dp::currentRuntime(), width, height, spread);
}

void executePostProcess(TextureHandle& first, TextureHandle& second, float strength, PostProcessHandle* self) {
    if (*self)
        dp::executePostProcess(dp::currentRuntime(), *self->object, first, second, strength);
}

// In this file's own namespace, so each name below is the script's wrapper
// above and never a same-named function of the subsystem.
void registerGroup(asIScriptEngine* engine) {
    dp::registerValueType<PostProcessHandle>(engine, "postProcess");
    dp::registerGlobal(engine, "postProcess createBlur(int,int,double)", asFUNCTION(createBlur));
    dp::registerMethod(engine, "postProcess", "void executePostProcess(texture &inout,texture &inout,float)",
                       asFUNCTION(executePostProcess));
}

} // namespace

void registerPostProcessApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp
