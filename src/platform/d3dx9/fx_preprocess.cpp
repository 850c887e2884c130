// The HLSL preprocessor of glslang over an effect file: macros, #if and
// #define work as the effect compiler expects; #include fails because no
// include handler is given. glslang keeps the line structure. Text that
// uses none of it only has its comments blanked.
#include "platform/d3dx9/fx_effect_desc.h"
#include "platform/d3dx9/fx_glslang.h"
#include "platform/d3dx9/fx_plain_text.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

namespace dp::fx {

bool preprocessEffect(const std::string& source, const std::string& resourceName, std::string& out,
                      std::string& error) {
    return blankCommentsOfPlainText(source, out) || preprocessEffectWithGlslang(source, resourceName, out, error);
}

bool preprocessEffectWithGlslang(const std::string& source, const std::string& resourceName, std::string& out,
                                 std::string& error) {
    out.clear();
    ensureGlslangInitialised();
    glslang::TShader shader(EShLangFragment);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    const char* name = resourceName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    glslang::TShader::ForbidIncluder noIncludes;
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, &out, noIncludes)) {
        error = shader.getInfoLog();
        if (error.empty())
            error = resourceName + ": the preprocessor failed";
        return false;
    }
    return true;
}

} // namespace dp::fx
