// The script type effect: a value type holding one resource handle on an
// EffectData, its methods and the two global functions. Every method on an
// empty handle does nothing and returns 0.
#include "graphics/effect_api.h"

#include "core/runtime.h"
#include "graphics/effects.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_types.h"
#include "scriptapi/vector_n.h"

#include <string>

namespace dp {

namespace {

// Looked up on every call rather than captured at registration.
Runtime& rt() { return dp::currentRuntime(); }

// Null for an empty handle, which is what lets most methods below return 0 without doing anything.
ID3DXEffect* fx(EffectHandle* self) { return self->object ? self->object->effect : nullptr; }

EffectHandle scriptCreateEffectFromFile(std::string name) { return dp::createEffectFromFile(rt(), name); }
TextureHandle scriptGenerateProceduralTexture(std::string file, std::string function, std::string, int w, int h) {
    return dp::generateProceduralTextureFromFile(rt(), file, function, w, h);
}

int isValid(EffectHandle* self) { return self->object ? 1 : 0; }
int validateTechnique(const std::string& name, EffectHandle* self) {
    ID3DXEffect* e = fx(self);
    if (!e)
        return 0;
    D3DXHANDLE t = e->GetTechniqueByName(name.c_str());
    // Returns 1 only when the named technique exists and the device validates it.
    return t && SUCCEEDED(e->ValidateTechnique(t)) ? 1 : 0;
}
int setTechnique(const std::string& name, EffectHandle* self) {
    ID3DXEffect* e = fx(self);
    if (!e)
        return 0;
    D3DXHANDLE t = e->GetTechniqueByName(name.c_str());
    return t && SUCCEEDED(e->SetTechnique(t)) ? 1 : 0;
}
// self->object goes to beginEffect even when it is null, and passes receives the pass count
// through the reference.
int begin(unsigned& passes, int flags, EffectHandle* self) {
    return dp::beginEffect(rt().device, self->object, passes, flags);
}
int end(EffectHandle* self) {
    ID3DXEffect* e = fx(self);
    if (!e)
        return 0;
    // The HRESULT is returned as an int, so S_OK reads as 0. The effect's textures are cleaned up
    // even when End fails.
    const HRESULT hr = e->End();
    dp::cleanupEffectTextures(self->object);
    return int(hr);
}
// Same as end, but the textures set on the effect stay bound.
int endNoCleanup(EffectHandle* self) { return fx(self) ? int(fx(self)->End()) : 0; }
int beginPass(unsigned pass, EffectHandle* self) { return fx(self) ? int(fx(self)->BeginPass(pass)) : 0; }
int endPass(EffectHandle* self) { return fx(self) ? int(fx(self)->EndPass()) : 0; }
int commitChanges(EffectHandle* self) { return fx(self) ? int(fx(self)->CommitChanges()) : 0; }
void setParamTexture(std::string name, TextureHandle t, EffectHandle* self) {
    // The object, null or not, is handed to setEffectTexture as it is; the same holds for the cube
    // and volume texture setters.
    dp::setEffectTexture(self->object, name, t.object);
}
void setParamCubeTexture(std::string name, CubeTextureHandle t, EffectHandle* self) {
    dp::setEffectTexture(self->object, name, t.object);
}
void setParamVolumeTexture(std::string name, VolumeTextureHandle t, EffectHandle* self) {
    dp::setEffectTexture(self->object, name, t.object);
}
void setParamFloat(std::string name, const float& v, EffectHandle* self) {
    if (ID3DXEffect* e = fx(self))
        e->SetFloat(e->GetParameterByName(nullptr, name.c_str()), v);
}
void setParamInt(std::string name, const int& v, EffectHandle* self) {
    if (ID3DXEffect* e = fx(self))
        e->SetInt(e->GetParameterByName(nullptr, name.c_str()), v);
}
std::vector<float> floatsOf(const VectorN& v) {
    // A negative size is clamped to 0, and each element is read through get, whatever storage the
    // vectorN uses.
    std::vector<float> f(size_t(std::max(0, v.size())));
    for (int32_t i = 0; i < v.size(); ++i)
        f[size_t(i)] = v.get(i);
    return f;
}
void setParamVectorN(std::string name, const VectorN& v, EffectHandle* self) {
    ID3DXEffect* e = fx(self);
    if (!e || v.size() < 1) // nothing to set from an empty vectorN
        return;
    const std::vector<float> f = floatsOf(v);
    e->SetFloatArray(e->GetParameterByName(nullptr, name.c_str()), f.data(), UINT(f.size()));
}
void setParamVector(std::string name, const D3DXVECTOR3& v, EffectHandle* self) {
    if (ID3DXEffect* e = fx(self)) {
        // w is set to 1, so the vector reads as a point.
        const D3DXVECTOR4 v4(v.x, v.y, v.z, 1.0f);
        e->SetVector(e->GetParameterByName(nullptr, name.c_str()), &v4);
    }
}
void setParamVector4Array(std::string name, const VectorN& v, EffectHandle* self) {
    ID3DXEffect* e = fx(self);
    if (!e || v.size() < 4) // not one whole vector
        return;
    const std::vector<float> f = floatsOf(v);
    std::vector<D3DXVECTOR4> vectors;
    // Floats are taken four at a time and a trailing partial group is dropped; for example, 10
    // floats give 2 vectors.
    for (size_t i = 0; i + 4 <= f.size(); i += 4)
        vectors.emplace_back(f[i], f[i + 1], f[i + 2], f[i + 3]);
    e->SetVectorArray(e->GetParameterByName(nullptr, name.c_str()), vectors.data(), UINT(vectors.size()));
}
void setParamColor(std::string name, const D3DXCOLOR& c, EffectHandle* self) {
    if (ID3DXEffect* e = fx(self)) {
        // Channels are packed in r, g, b, a order into x, y, z, w.
        const D3DXVECTOR4 v4(c.r, c.g, c.b, c.a);
        e->SetVector(e->GetParameterByName(nullptr, name.c_str()), &v4);
    }
}
void setParamMatrix(std::string name, const D3DXMATRIX& m, EffectHandle* self) {
    if (ID3DXEffect* e = fx(self))
        e->SetMatrix(e->GetParameterByName(nullptr, name.c_str()), &m);
}
void cleanup(EffectHandle* self) { dp::cleanupEffectTextures(self->object); }

} // namespace

void registerEffectApi(asIScriptEngine* engine, ScriptHost&) {
    // The type must be registered before the global functions and methods below name it.
    registerValueType<EffectHandle>(engine, "effect");
    registerGlobal(engine, "effect createEffectFromFile(string)", asFUNCTION(scriptCreateEffectFromFile));
    registerGlobal(engine, "texture generateProceduralTextureFromFile(string,string,string,int,int)",
                   asFUNCTION(scriptGenerateProceduralTexture));
    auto method = [&](const char* decl, const asSFuncPtr& f) { registerMethod(engine, "effect", decl, f); };
    method("int isValid()", asFUNCTION(isValid));
    method("int validateTechnique(string &in)", asFUNCTION(validateTechnique));
    method("int setTechnique(string &in)", asFUNCTION(setTechnique));
    method("int begin(uint &inout,int)", asFUNCTION(begin));
    method("int end()", asFUNCTION(end));
    method("int endNoCleanup()", asFUNCTION(endNoCleanup));
    method("int beginPass(uint)", asFUNCTION(beginPass));
    method("int endPass()", asFUNCTION(endPass));
    method("int commitChanges()", asFUNCTION(commitChanges));
    method("void setParamTexture(string,texture)", asFUNCTION(setParamTexture));
    method("void setParamCubeTexture(string,cubeTexture)", asFUNCTION(setParamCubeTexture));
    method("void setParamVolumeTexture(string,volumeTexture)", asFUNCTION(setParamVolumeTexture));
    method("void setParamFloat(string,float &in)", asFUNCTION(setParamFloat));
    method("void setParamInt(string,int &in)", asFUNCTION(setParamInt));
    method("void setParamVectorN(string,vectorN &in)", asFUNCTION(setParamVectorN));
    method("void setParamVector(string,vector3 &in)", asFUNCTION(setParamVector));
    method("void setParamVector4Array(string,vectorN &in)", asFUNCTION(setParamVector4Array));
    method("void setParamColor(string,color &in)", asFUNCTION(setParamColor));
    method("void setParamMatrix(string,matrix4 &in)", asFUNCTION(setParamMatrix));
    method("void cleanup()", asFUNCTION(cleanup));
}

} // namespace dp
