#pragma once
// The parts of the math registration group, one file each. Each expects the
// six math types to be registered already (registerMathApi does that).

#include <angelscript.h>

namespace dp {

void registerVector3Api(asIScriptEngine* engine);
void registerQuaternionApi(asIScriptEngine* engine);
void registerColorApi(asIScriptEngine* engine);
void registerMatrix4Api(asIScriptEngine* engine);
void registerMatrixStackApi(asIScriptEngine* engine);
void registerVectorNApi(asIScriptEngine* engine);

} // namespace dp
