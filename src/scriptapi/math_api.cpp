// The math value types of the scripting interface: vector3, quaternion,
// color, matrix4, matrixStack and vectorN. All types are registered first so
// that methods of one may name another (vector3 * matrix4).
//
// The old engine's global operator behaviours ("vector3 f(vector3 &in,
// vector3 &in)" for +) are methods here (opAdd, ...), which is how the
// engine we build on spells the same operators.

#include <angelscript.h>

#include "scriptapi/math_api.h"

#include "script/registration_helpers.h"
#include "scriptapi/math_api_parts.h"
#include "scriptapi/math_types.h"
#include "scriptapi/matrix_stack_proxy.h"
#include "scriptapi/vector_n.h"

namespace dp {

namespace {

template <class T> asDWORD floatValueFlags() {
    // Every field is a float: the native calling convention returns such
    // small objects in floating-point registers.
    return asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<T>() | asOBJ_APP_CLASS_ALLFLOATS;
}

} // namespace

void registerMathApi(asIScriptEngine* engine, ScriptHost& host) {
    registerObjectType(engine, "vector3", sizeof(D3DXVECTOR3), floatValueFlags<D3DXVECTOR3>());
    registerObjectType(engine, "quaternion", sizeof(D3DXQUATERNION), floatValueFlags<D3DXQUATERNION>());
    registerObjectType(engine, "color", sizeof(D3DXCOLOR), floatValueFlags<D3DXCOLOR>());
    registerObjectType(engine, "matrix4", sizeof(D3DXMATRIX), floatValueFlags<D3DXMATRIX>());
    registerObjectType(engine, "matrixStack", sizeof(MatrixStackHandle),
                       asOBJ_VALUE | asGetTypeTraits<MatrixStackHandle>());
    registerObjectType(engine, "vectorN", sizeof(VectorN), asOBJ_VALUE | asGetTypeTraits<VectorN>());

    dp::registerVector3Api(engine);
    dp::registerQuaternionApi(engine);
    dp::registerColorApi(engine);
    dp::registerMatrix4Api(engine);
    dp::registerMatrixStackApi(engine);
    dp::registerVectorNApi(engine);
}

} // namespace dp
