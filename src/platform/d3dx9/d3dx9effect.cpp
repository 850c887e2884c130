// The effect object: parameters with their values, techniques and passes
// read by the front end, shaders compiled by fx_compiler, and the pass logic
// that puts it all on the device.
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3d9/ref_counted.h"

#include "platform/d3d9/float_bits.h"
#include "platform/d3d9/glsl_shader_blob.h"
#include "platform/d3dx9/fx_compiler.h"
#include "platform/d3dx9/fx_effect_desc.h"
#include "platform/d3dx9/fx_shader_cache.h"
#include "platform/d3dx9/fx_lexer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

using namespace dp::fx;

// Packs up to four floats, as r, g, b, a, into a DWORD laid out as ARGB. Each value is clamped to
// 0..1 and rounded to 0..255, and a missing alpha counts as 1. Example: {1, 0.5, 0} gives alpha
// 255, red 255, green 0.5 * 255 + 0.5 = 128 and blue 0, so 0xFFFF8000.
DWORD colorFrom(const float* v, size_t n) {
    auto c = [&](size_t i, float def) {
        const float x = i < n ? v[i] : def;
        return DWORD(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return (c(3, 1.0f) << 24) | (c(0, 0) << 16) | (c(1, 0) << 8) | c(2, 0);
}

// Live state of one parameter. Only numeric parameters get a value array. texture holds a
// reference taken in SetTexture and dropped when it is replaced or in the destructor.
struct ParamState {
    const Parameter* decl = nullptr;
    std::vector<float> value; // elements x rows x columns, row by row
    IDirect3DBaseTexture9* texture = nullptr;
    unsigned version = 1;     // raised on every change
};

// One entry per shader of the description, at the same index as in desc_.shaders. build fills it
// and the pass logic reads it.
struct StageShader {
    CompiledShader compiled;
    // Resolved once: the parameter of each constant binding (-1: none), and
    // each sampler's parameter, stage and the texture parameter its
    // sampler_state names (-1: none).
    std::vector<int> constantParams;
    struct Sampler {
        int param, texture;
        unsigned stage;
    };
    std::vector<Sampler> samplers;
    IUnknown* object = nullptr; // IDirect3DVertexShader9 or IDirect3DPixelShader9
    bool failed = false;        // an asm shader: loads, never validates
};

// One saved device value, for End.
struct Saved {
    enum Kind { Render, Stage, Sampler, Texture, VertexShader, PixelShader, Transform, LightEnable, Light, Material };
    Kind kind;
    // index is the stage, light or sampler number, and code is the state code. saveOne treats
    // kind, index and code together as the key of one saved value.
    DWORD index = 0, code = 0, value = 0;
    IUnknown* object = nullptr; // referenced
    D3DMATRIX matrix{};
    D3DLIGHT9 light{};
    D3DMATERIAL9 material{};
};

// Reference-counted ID3DXEffect built by createEffect. Construction lays out the parameter values,
// and build compiles the shaders and picks the technique. Drawing goes Begin; then BeginPass,
// CommitChanges and EndPass for each pass; then End, which puts back the device state that Begin
// saved.
class Effect final : public dp::RefCounted<ID3DXEffect> {
public:
    // Each numeric parameter gets rows x columns x elements floats, counting a non-array as one
    // element. The defaults fill it as far as they reach, and the rest stays zero. Example: a
    // float4x4[2] gets 32 floats.
    Effect(IDirect3DDevice9* device, EffectDesc desc) : device_(device), desc_(std::move(desc)) {
        device_->AddRef();
        params_.resize(desc_.parameters.size());
        for (size_t i = 0; i < params_.size(); ++i) {
            const Parameter& p = desc_.parameters[i];
            params_[i].decl = &p;
            if (p.cls == ParamClass::Numeric) {
                params_[i].value.assign(size_t(p.rows) * p.columns * std::max(1u, p.elements), 0.0f);
                std::copy_n(p.defaults.begin(), std::min(p.defaults.size(), params_[i].value.size()),
                            params_[i].value.begin());
            }
        }
    }
    // releaseSaved only drops the saved references. It does not put device state back; only End
    // and ValidateTechnique do that.
    ~Effect() override {
        releaseSaved();
        for (ParamState& p : params_)
            if (p.texture)
                p.texture->Release();
        for (StageShader& s : shaders_)
            if (s.object)
                s.object->Release();
        device_->Release();
    }

    // Compiles every shader; false with the messages on the first failure.
    bool build(const std::string& name, std::string& errors, ShaderCache* cache) {
        // shaders_ runs parallel to desc_.shaders, so a shader index from the description is also
        // an index into shaders_.
        shaders_.resize(desc_.shaders.size());
        std::vector<size_t> compiles;
        for (size_t i = 0; i < desc_.shaders.size(); ++i)
            if (!desc_.shaders[i].isAsm)
                compiles.push_back(i);
        // All in one request to the compiler, which stops at the first failure.
        std::vector<CompiledShader> compiled = compileShaders(desc_, compiles, name, deadlineForOneFile(), cache);
        // compileShaders returns its results in the order of compiles, so next walks them
        // alongside the non-asm shaders.
        size_t next = 0;
        for (size_t i = 0; i < desc_.shaders.size(); ++i) {
            StageShader& s = shaders_[i];
            if (desc_.shaders[i].isAsm) {
                // A failed shader makes every technique that uses it fail techniqueLoads, but the
                // build itself goes on.
                s.failed = true;
                std::fprintf(stderr, "demoplayer: effect \"%s\" line %d: asm shaders are not supported; "
                                     "its technique does not validate\n", name.c_str(), desc_.shaders[i].line);
                continue;
            }
            if (next < compiled.size())
                s.compiled = std::move(compiled[next++]);
            if (!s.compiled.ok) {
                errors += s.compiled.errors;
                return false;
            }
            // constantParams runs parallel to compiled.constants. A binding whose name matches no
            // parameter keeps -1, and uploadParameters skips it.
            for (const ConstantBinding& b : s.compiled.constants)
                s.constantParams.push_back(indexOf(b.parameter));
            for (const SamplerBinding& b : s.compiled.samplers) {
                const int param = indexOf(b.parameter);
                int texture = -1;
                // The sampler's texture is the parameter named by a Texture state of Reference
                // form; if there are several, the last wins.
                if (param >= 0)
                    for (const StateAssignment& st : desc_.parameters[size_t(param)].samplerStates)
                        if (st.info.kind == StateKind::Texture && st.form == StateAssignment::Form::Reference)
                            texture = indexOf(st.reference);
                // A sampler binding that names no parameter is dropped.
                if (param >= 0)
                    s.samplers.push_back({param, texture, b.stage});
            }
            // With a cache, the cache supplies the device object. Without one, the GLSL is wrapped
            // in a blob and created on the device directly.
            if (cache) {
                s.object = cache->shaderObject(device_, s.compiled.vertex, s.compiled.glsl);
            } else {
                const std::vector<DWORD> blob = dp::makeGlslShaderBlob(s.compiled.glsl);
                if (s.compiled.vertex) {
                    IDirect3DVertexShader9* vs = nullptr;
                    if (SUCCEEDED(device_->CreateVertexShader(blob.data(), &vs)))
                        s.object = vs;
                } else {
                    IDirect3DPixelShader9* ps = nullptr;
                    if (SUCCEEDED(device_->CreatePixelShader(blob.data(), &ps)))
                        s.object = ps;
                }
            }
            // A shader the device would not create fails the whole build, with a message naming
            // the shader's function.
            if (!s.object) {
                errors += name + ": the device refused a shader of " + desc_.shaders[i].function;
                return false;
            }
        }
        // The first technique whose shaders all compiled is current.
        for (size_t t = 0; t < desc_.techniques.size(); ++t)
            if (techniqueLoads(t)) {
                technique_ = int(t);
                break;
            }
        // When no technique loads, the first one is made current anyway, so Begin still runs it;
        // ValidateTechnique reports E_FAIL for it.
        if (technique_ < 0 && !desc_.techniques.empty())
            technique_ = 0;
        return true;
    }


    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device)
            return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

    // --- parameters -------------------------------------------------------------------------

    D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
        // Only top-level parameters are reachable: any non-null parent gives nullptr.
        if (parent || index >= params_.size())
            return nullptr;
        return handleOf(index);
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (parent || !name)
            return nullptr;
        for (size_t i = 0; i < params_.size(); ++i)
            if (params_[i].decl->name == name)
                return handleOf(i);
        return nullptr;
    }
    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) override {
        if (parent || !semantic)
            return nullptr;
        // Semantics compare without regard to case, and names compare with it. A parameter with no
        // semantic never matches.
        for (size_t i = 0; i < params_.size(); ++i)
            if (!params_[i].decl->semantic.empty() && equalsNoCase(params_[i].decl->semantic, semantic))
                return handleOf(i);
        return nullptr;
    }

    // Each of these setters passes one float, so store writes only the first component of the
    // parameter and leaves the rest as they were.
    HRESULT SetBool(D3DXHANDLE h, BOOL v) override { return setFloats(h, {v ? 1.0f : 0.0f}); }
    HRESULT SetInt(D3DXHANDLE h, INT v) override { return setFloats(h, {static_cast<float>(v)}); }
    HRESULT SetFloat(D3DXHANDLE h, FLOAT v) override { return setFloats(h, {v}); }
    // n may exceed the parameter's size; store writes only as many floats as the parameter holds.
    HRESULT SetFloatArray(D3DXHANDLE h, const FLOAT* v, UINT n) override {
        if (!v && n)
            return D3DERR_INVALIDCALL;
        return setFloats(h, std::vector<float>(v, v + n));
    }
    HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override {
        if (!v)
            return D3DERR_INVALIDCALL;
        ParamState* p = param(h);
        if (!p || p->decl->cls != ParamClass::Numeric)
            return D3DERR_INVALIDCALL;
        // A vector fills the parameter's columns (a float3 takes x, y, z).
        return setFloats(h, {v->x, v->y, v->z, v->w});
    }
    // Each vector contributes its first min(columns, 4) components, packed end to end. Example:
    // two vectors into a float3[2] give x0, y0, z0, x1, y1, z1.
    HRESULT SetVectorArray(D3DXHANDLE h, const D3DXVECTOR4* v, UINT n) override {
        if (!v && n)
            return D3DERR_INVALIDCALL;
        ParamState* p = param(h);
        if (!p || p->decl->cls != ParamClass::Numeric)
            return D3DERR_INVALIDCALL;
        std::vector<float> f;
        const unsigned cols = p->decl->columns;
        for (UINT i = 0; i < n; ++i) {
            const float all[4] = {v[i].x, v[i].y, v[i].z, v[i].w};
            f.insert(f.end(), all, all + std::min(cols, 4u));
        }
        return store(*p, f, true);
    }
    // Writes only the first element of an array parameter, as value[r * columns + c]. Example: a
    // float4x3 takes columns 0 to 2 of each of the four rows.
    HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        ParamState* p = param(h);
        if (!p || p->decl->cls != ParamClass::Numeric)
            return D3DERR_INVALIDCALL;
        // The matrix's top-left rows x columns (no allocation: set per draw).
        bool changed = false;
        const unsigned cols = p->decl->columns;
        for (unsigned r = 0; r < p->decl->rows; ++r)
            for (unsigned c = 0; c < cols; ++c) {
                float& v = p->value[r * cols + c];
                // The version is raised only on a real change, so an unchanged matrix set on every
                // draw does not make CommitChanges send it again.
                changed = changed || v != m->m[r][c];
                v = m->m[r][c];
            }
        if (changed)
            ++p->version;
        return D3D_OK;
    }
    HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override {
        ParamState* p = param(h);
        if (!p || (p->decl->cls != ParamClass::Texture && p->decl->cls != ParamClass::Sampler))
            return D3DERR_INVALIDCALL;
        // AddRef comes before Release, so setting the texture already held cannot drop its last
        // reference in between. The version is raised even then.
        if (texture)
            texture->AddRef();
        if (p->texture)
            p->texture->Release();
        p->texture = texture;
        ++p->version;
        return D3D_OK;
    }
    HRESULT GetFloat(D3DXHANDLE h, FLOAT* v) override { return GetFloatArray(h, v, 1); }
    // Copies n floats and pads with zeros past the parameter's size; n is not bounded by that
    // size.
    HRESULT GetFloatArray(D3DXHANDLE h, FLOAT* v, UINT n) override {
        ParamState* p = param(h);
        if (!p || !v || p->decl->cls != ParamClass::Numeric)
            return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < n; ++i)
            v[i] = i < p->value.size() ? p->value[i] : 0.0f;
        return D3D_OK;
    }
    HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override {
        ParamState* p = param(h);
        if (!p || !m || p->decl->cls != ParamClass::Numeric)
            return D3DERR_INVALIDCALL;
        // Cleared first, so cells outside the parameter's rows x columns read as zero.
        std::memset(m, 0, sizeof(*m));
        for (unsigned r = 0; r < p->decl->rows; ++r)
            for (unsigned c = 0; c < p->decl->columns; ++c)
                m->m[r][c] = p->value[r * p->decl->columns + c];
        return D3D_OK;
    }
    // Works for a parameter of any class; one without a texture gives nullptr. The caller gets its
    // own reference.
    HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9** texture) override {
        ParamState* p = param(h);
        if (!p || !texture)
            return D3DERR_INVALIDCALL;
        *texture = p->texture;
        if (p->texture)
            p->texture->AddRef();
        return D3D_OK;
    }

    // --- techniques -------------------------------------------------------------------------

    D3DXHANDLE GetTechnique(UINT index) override {
        return index < desc_.techniques.size() ? techniqueHandle(index) : nullptr;
    }
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        if (!name)
            return nullptr;
        for (size_t t = 0; t < desc_.techniques.size(); ++t)
            if (desc_.techniques[t].name == name)
                return techniqueHandle(t);
        return nullptr;
    }
    // The technique cannot change between Begin and End, because saved_ and pass_ belong to the
    // technique that Begin started.
    HRESULT SetTechnique(D3DXHANDLE h) override {
        const int t = technique(h);
        if (t < 0 || inBegin_)
            return D3DERR_INVALIDCALL;
        technique_ = t;
        return D3D_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override {
        return technique_ >= 0 ? techniqueHandle(size_t(technique_)) : nullptr;
    }
    // Returns E_FAIL at once, without touching the device, when the technique uses a shader that
    // did not load.
    HRESULT ValidateTechnique(D3DXHANDLE h) override {
        const int t = technique(h);
        if (t < 0 || inBegin_)
            return D3DERR_INVALIDCALL;
        if (!techniqueLoads(size_t(t)))
            return E_FAIL;
        // Each pass applied and asked of the device; the device's state is
        // what it was afterwards.
        saveStates(size_t(t), 0);
        HRESULT result = D3D_OK;
        for (const Pass& pass : desc_.techniques[size_t(t)].passes) {
            applyPass(pass);
            DWORD passes = 0;
            // Validation stops at the first pass the device rejects.
            if (FAILED(device_->ValidateDevice(&passes))) {
                result = E_FAIL;
                break;
            }
        }
        restoreStates();
        return result;
    }

    // --- drawing ----------------------------------------------------------------------------

    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (inBegin_ || technique_ < 0) {
            if (passes)
                *passes = 0;
            return D3DERR_INVALIDCALL;
        }
        const Technique& t = desc_.techniques[size_t(technique_)];
        saveStates(size_t(technique_), flags);
        inBegin_ = true;
        pass_ = -1;
        if (passes)
            *passes = UINT(t.passes.size());
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        // A pass may begin only when none is open, and its index must exist in the current
        // technique.
        if (!inBegin_ || pass_ >= 0 || pass >= desc_.techniques[size_t(technique_)].passes.size())
            return D3DERR_INVALIDCALL;
        pass_ = int(pass);
        applyPass(desc_.techniques[size_t(technique_)].passes[pass]);
        return D3D_OK;
    }
    // Sends only the parameters changed since the last upload, to the shaders of the open pass.
    HRESULT CommitChanges() override {
        if (!inBegin_ || pass_ < 0)
            return D3DERR_INVALIDCALL;
        uploadParameters(false);
        return D3D_OK;
    }
    // Only closes the pass; the device state stays as the pass left it until End.
    HRESULT EndPass() override {
        if (!inBegin_ || pass_ < 0)
            return D3DERR_INVALIDCALL;
        pass_ = -1;
        return D3D_OK;
    }
    HRESULT End() override {
        if (!inBegin_)
            return D3DERR_INVALIDCALL;
        inBegin_ = false;
        pass_ = -1;
        // End restores the saved state even when a pass is still open; pass_ is simply reset.
        restoreStates();
        return D3D_OK;
    }

private:
    IDirect3DDevice9* device_;
    EffectDesc desc_;
    std::vector<ParamState> params_;
    std::vector<StageShader> shaders_;
    // Index into desc_.techniques; -1 until build picks one.
    int technique_ = -1;
    bool inBegin_ = false;
    // -1 when no pass is open.
    int pass_ = -1;
    std::vector<Saved> saved_;
    // What the current pass put on the device, for CommitChanges.
    int vs_ = -1, ps_ = -1;
    // Starts empty and is sized in uploadParameters. A new entry is 0, below any version, since
    // versions start at 1.
    std::vector<unsigned> uploaded_; // per parameter: the version last sent

    // Handles: the address of the parameter's (technique's) own record, so a
    // handle is told from a name by where it points.
    D3DXHANDLE handleOf(size_t i) const { return reinterpret_cast<D3DXHANDLE>(&params_[i]); }
    // Points into desc_.techniques; technique() matches by address before trying a name.
    D3DXHANDLE techniqueHandle(size_t t) const { return reinterpret_cast<D3DXHANDLE>(&desc_.techniques[t]); }

    // Resolves a handle first as an address, then as a name. An address that falls inside the span
    // of params_ must be the start of a record; otherwise the handle is rejected rather than read
    // as a name.
    ParamState* param(D3DXHANDLE h) {
        if (!h)
            return nullptr;
        const auto* p = reinterpret_cast<const void*>(h);
        std::less<const void*> before;
        // std::less gives a total order even for pointers into different objects, where the
        // built-in < leaves the result unspecified.
        if (!params_.empty() && !before(p, &params_.front()) && !before(&params_.back(), p)) {
            for (ParamState& q : params_)
                if (static_cast<const void*>(&q) == p)
                    return &q;
            return nullptr;
        }
        for (ParamState& q : params_)
            if (q.decl->name == h)
                return &q;
        return nullptr;
    }
    // A handle that matches no technique by address is compared as a name; an unknown handle gives
    // -1.
    int technique(D3DXHANDLE h) const {
        if (!h)
            return -1;
        for (size_t t = 0; t < desc_.techniques.size(); ++t)
            if (static_cast<const void*>(&desc_.techniques[t]) == static_cast<const void*>(h))
                return int(t);
        for (size_t t = 0; t < desc_.techniques.size(); ++t)
            if (desc_.techniques[t].name == h)
                return int(t);
        return -1;
    }

    // Shared by the scalar and array setters; non-numeric parameters are refused.
    HRESULT setFloats(D3DXHANDLE h, const std::vector<float>& v) {
        ParamState* p = param(h);
        if (!p || p->decl->cls != ParamClass::Numeric)
            return D3DERR_INVALIDCALL;
        return store(*p, v, false);
    }
    // Copies only the overlapping part, and raises the version only when that part differs.
    // Example: SetFloat(5) on a float4 {1, 2, 3, 4} compares one float, leaves {5, 2, 3, 4} and
    // raises the version; SetFloat(1) on the original changes nothing.
    HRESULT store(ParamState& p, const std::vector<float>& v, bool) {
        const size_t n = std::min(v.size(), p.value.size());
        if (std::equal(v.begin(), v.begin() + long(n), p.value.begin()))
            return D3D_OK;
        std::copy_n(v.begin(), n, p.value.begin());
        ++p.version;
        return D3D_OK;
    }

    // Returns false when any pass sets a shader marked failed; an index outside shaders_ does not
    // count against the technique.
    bool techniqueLoads(size_t t) const {
        for (const Pass& pass : desc_.techniques[t].passes)
            for (const StateAssignment& s : pass.states) {
                const int shader = shaderOf(s);
                if (shader >= 0 && size_t(shader) < shaders_.size() && shaders_[size_t(shader)].failed)
                    return false;
            }
        return true;
    }
    // Gives the shader index a state names: directly for a compile expression, through the named
    // parameter's shader for a reference, and -1 for states that are not shaders.
    int shaderOf(const StateAssignment& s) const {
        if (s.info.kind != StateKind::VertexShader && s.info.kind != StateKind::PixelShader)
            return -1;
        if (s.form == StateAssignment::Form::Compile)
            return s.shader;
        if (s.form == StateAssignment::Form::Reference)
            for (const Parameter& p : desc_.parameters)
                if (p.name == s.reference)
                    return p.shader;
        return -1;
    }
    int indexOf(const std::string& name) const {
        for (size_t i = 0; i < desc_.parameters.size(); ++i)
            if (desc_.parameters[i].name == name)
                return int(i);
        return -1;
    }
    const ParamState* paramNamed(const std::string& name) const {
        for (const ParamState& p : params_)
            if (p.decl->name == name)
                return &p;
        return nullptr;
    }

    // The value of a state assignment as the DWORD the device takes.
    DWORD dwordOf(const StateAssignment& s) const {
        // Starts from the state's literal numbers. A reference replaces them with the named
        // parameter's current value, and an unknown name gives 0.
        std::vector<float> v = s.numbers;
        bool integral = s.integral;
        if (s.form == StateAssignment::Form::Reference) {
            const ParamState* p = paramNamed(s.reference);
            v = p ? p->value : std::vector<float>{};
            // A referenced parameter counts as integral when its base type is anything but float.
            integral = p && p->decl->base != BaseType::Float;
        }
        if (v.empty())
            return 0;
        // exact marks a literal whole number, whose DWORD is taken from s.exact instead of going
        // through the float.
        const bool exact = s.form == StateAssignment::Form::Number && s.integral;
        switch (s.info.type) {
        // Float states take the float's bit pattern, not its integer value.
        case ValueType::Float: return dp::floatBits(v[0]);
        case ValueType::Color:
            if (exact)
                return s.exact;
            // A single integral value passes through as a raw DWORD; anything else is packed by
            // colorFrom. Example: a float4 parameter {1, 0, 0, 1} becomes 0xFFFF0000.
            return (v.size() == 1 && integral) ? DWORD(int64_t(v[0])) : colorFrom(v.data(), v.size());
        // Other types truncate the first value toward zero through int64_t before narrowing it to
        // DWORD.
        default: return exact ? s.exact : DWORD(int64_t(v[0]));
        }
    }
    // For a reference, returns the parameter's value; an unknown name gives an empty vector.
    std::vector<float> floatsOf(const StateAssignment& s) const {
        if (s.form == StateAssignment::Form::Reference) {
            const ParamState* p = paramNamed(s.reference);
            return p ? p->value : std::vector<float>{};
        }
        return s.numbers;
    }
    // Only a reference can name a texture. The named parameter's texture is returned without a new
    // reference.
    IDirect3DBaseTexture9* textureOf(const StateAssignment& s) const {
        if (s.form != StateAssignment::Form::Reference)
            return nullptr;
        const ParamState* p = paramNamed(s.reference);
        return p ? p->texture : nullptr;
    }

    // Sampler parameters the pass's shaders read, with their stages.
    void samplersOf(int shader, std::vector<std::pair<const ParamState*, unsigned>>& out) const {
        if (shader < 0 || size_t(shader) >= shaders_.size())
            return;
        for (const StageShader::Sampler& b : shaders_[size_t(shader)].samplers)
            out.emplace_back(&params_[size_t(b.param)], b.stage);
    }

    // Applies a sampler parameter's own states to one stage, then binds its texture. That is the
    // parameter's own texture, unless a Texture state references a parameter that holds one.
    void applySamplerParameter(const ParamState& sampler, unsigned stage) {
        IDirect3DBaseTexture9* texture = sampler.texture;
        for (const StateAssignment& s : sampler.decl->samplerStates) {
            if (s.info.kind == StateKind::Texture)
                texture = textureOf(s) ? textureOf(s) : texture;
            else
                device_->SetSamplerState(stage, D3DSAMPLERSTATETYPE(s.info.code), dwordOf(s));
        }
        // Bound after the sampler states. A nullptr here unbinds the stage.
        device_->SetTexture(stage, texture);
    }

    // Sets one pass state on the device. Light and material states change a single field of what
    // the device currently holds.
    void applyState(const StateAssignment& s) {
        switch (s.info.kind) {
        case StateKind::Render: device_->SetRenderState(D3DRENDERSTATETYPE(s.info.code), dwordOf(s)); break;
        case StateKind::Stage:
            device_->SetTextureStageState(s.index, D3DTEXTURESTAGESTATETYPE(s.info.code), dwordOf(s));
            break;
        case StateKind::Sampler: device_->SetSamplerState(s.index, D3DSAMPLERSTATETYPE(s.info.code), dwordOf(s)); break;
        case StateKind::Texture: device_->SetTexture(s.index, textureOf(s)); break;
        case StateKind::VertexShader:
        case StateKind::PixelShader: {
            const int shader = shaderOf(s);
            // A shader index that is -1 or outside shaders_ sets a null shader.
            IUnknown* object = shader >= 0 && size_t(shader) < shaders_.size() ? shaders_[size_t(shader)].object : nullptr;
            if (s.info.kind == StateKind::VertexShader) {
                device_->SetVertexShader(static_cast<IDirect3DVertexShader9*>(object));
                // vs_ and ps_ record only shaders actually set, so uploadParameters sends nothing
                // for a stage that was cleared.
                vs_ = object ? shader : -1;
            } else {
                device_->SetPixelShader(static_cast<IDirect3DPixelShader9*>(object));
                ps_ = object ? shader : -1;
            }
            break;
        }
        case StateKind::Transform: {
            const std::vector<float> v = floatsOf(s);
            // A transform needs 16 floats; shorter values set nothing. The floats are copied in
            // order into the matrix, row by row.
            if (v.size() < 16)
                break;
            D3DMATRIX m;
            std::memcpy(&m, v.data(), sizeof(m));
            // The transform type is the state's code plus its index, the same key that saveStates
            // records under.
            device_->SetTransform(D3DTRANSFORMSTATETYPE(s.info.code + s.index), &m);
            break;
        }
        case StateKind::LightEnable: device_->LightEnable(s.index, dwordOf(s) != 0); break;
        case StateKind::Light: {
            D3DLIGHT9 l{};
            // Reads, changes one field and writes back, so several light states in one pass build
            // up a whole light.
            device_->GetLight(s.index, &l);
            const std::vector<float> v = floatsOf(s);
            auto f = [&](size_t i) { return i < v.size() ? v[i] : 0.0f; };
            // A colour takes its alpha from a fourth value, or 1 when there is none.
            auto colour = [&](D3DCOLORVALUE& c) { c = {f(0), f(1), f(2), v.size() > 3 ? f(3) : 1.0f}; };
            auto vec = [&](D3DVECTOR& d) { d = {f(0), f(1), f(2)}; };
            switch (s.info.code) {
            case kLightType: l.Type = D3DLIGHTTYPE(dwordOf(s)); break;
            case kLightDiffuse: colour(l.Diffuse); break;
            case kLightSpecular: colour(l.Specular); break;
            case kLightAmbient: colour(l.Ambient); break;
            case kLightPosition: vec(l.Position); break;
            case kLightDirection: vec(l.Direction); break;
            case kLightRange: l.Range = f(0); break;
            case kLightFalloff: l.Falloff = f(0); break;
            case kLightAttenuation0: l.Attenuation0 = f(0); break;
            case kLightAttenuation1: l.Attenuation1 = f(0); break;
            case kLightAttenuation2: l.Attenuation2 = f(0); break;
            case kLightTheta: l.Theta = f(0); break;
            case kLightPhi: l.Phi = f(0); break;
            default: break;
            }
            device_->SetLight(s.index, &l);
            break;
        }
        case StateKind::Material: {
            D3DMATERIAL9 m{};
            // The same read-modify-write, here for the device's single material.
            device_->GetMaterial(&m);
            const std::vector<float> v = floatsOf(s);
            auto f = [&](size_t i) { return i < v.size() ? v[i] : 0.0f; };
            auto colour = [&](D3DCOLORVALUE& c) { c = {f(0), f(1), f(2), v.size() > 3 ? f(3) : 1.0f}; };
            switch (s.info.code) {
            case kMaterialDiffuse: colour(m.Diffuse); break;
            case kMaterialAmbient: colour(m.Ambient); break;
            case kMaterialSpecular: colour(m.Specular); break;
            case kMaterialEmissive: colour(m.Emissive); break;
            case kMaterialPower: m.Power = f(0); break;
            default: break;
            }
            device_->SetMaterial(&m);
            break;
        }
        // Binds a sampler parameter, by name, to the stage in index; an unknown name does nothing.
        case StateKind::SamplerBind:
            if (const ParamState* p = paramNamed(s.reference))
                applySamplerParameter(*p, s.index);
            break;
        }
    }

    // Resets the shader record before applying the states, so a pass that sets no shader uploads
    // nothing. Every parameter is then sent to the shaders the pass did set.
    void applyPass(const Pass& pass) {
        vs_ = ps_ = -1;
        for (const StateAssignment& s : pass.states)
            applyState(s);
        uploadParameters(true);
    }

    // Registers of the current shaders from the parameters: all of them at
    // BeginPass, those whose values changed since at CommitChanges.
    void uploadParameters(bool all) {
        // Parameters added since the last call start at 0, so the first CommitChanges sends them
        // too.
        uploaded_.resize(params_.size(), 0);
        for (int which : {vs_, ps_}) {
            if (which < 0)
                continue;
            const StageShader& shader = shaders_[size_t(which)];
            for (size_t k = 0; k < shader.compiled.constants.size(); ++k) {
                const int index = shader.constantParams[k];
                if (index < 0)
                    continue;
                const ParamState& p = params_[size_t(index)];
                // Texture and sampler parameters have no registers. At CommitChanges, an unchanged
                // version is skipped.
                if (p.decl->cls != ParamClass::Numeric || (!all && uploaded_[size_t(index)] == p.version))
                    continue;
                sendRegisters(shader.compiled.vertex, shader.compiled.constants[k], p);
            }
            for (const StageShader::Sampler& b : shader.samplers) {
                const ParamState& sampler = params_[size_t(b.param)];
                // A sampler is reapplied when it has changed, or when the texture parameter its
                // sampler_state names has changed.
                const bool changed = all || uploaded_[size_t(b.param)] != sampler.version ||
                                     (b.texture >= 0 && uploaded_[size_t(b.texture)] != params_[size_t(b.texture)].version);
                if (changed)
                    applySamplerParameter(sampler, b.stage);
            }
        }
        // Recorded after both stages, so a parameter used by both shaders is sent to each before
        // it counts as uploaded.
        for (size_t i = 0; i < params_.size(); ++i)
            uploaded_[i] = params_[i].version;
    }

    // Lays out one parameter into b.registers float4 registers. A matrix takes one register per
    // row, or per column when columnMajor; other values take one register per element, starting at
    // b.component. Example: a column-major float4x3 fills 3 registers, and register k holds the
    // four row values of column k.
    void sendRegisters(bool vertex, const ConstantBinding& b, const ParamState& p) {
        const Parameter& d = *p.decl;
        std::vector<float> regs(size_t(b.registers) * 4, 0.0f);
        const unsigned elements = std::max(1u, d.elements);
        const bool matrix = d.rows > 1;
        // Registers per array element of a matrix: the column count when column-major, the row
        // count otherwise.
        const unsigned perElement = matrix ? (b.columnMajor ? d.columns : d.rows) : 1;
        const size_t stride = size_t(d.rows) * d.columns;
        for (unsigned e = 0; e < elements; ++e) {
            const float* src = p.value.data() + e * stride;
            if (matrix) {
                for (unsigned k = 0; k < perElement; ++k) {
                    const size_t r = size_t(e * perElement + k);
                    // Registers beyond the binding's count are not written, so the rest of the
                    // value is cut off.
                    if (r >= b.registers)
                        break;
                    for (unsigned j = 0; j < 4; ++j) {
                        float v = 0.0f;
                        if (b.columnMajor && j < d.rows)
                            v = src[j * d.columns + k];
                        else if (!b.columnMajor && j < d.columns)
                            v = src[k * d.columns + j];
                        regs[r * 4 + j] = v;
                    }
                }
            } else {
                const size_t r = e;
                if (r >= b.registers)
                    break;
                // Components past w are cut off: a float3 bound at component 2 writes only z and
                // w.
                for (unsigned j = 0; j < d.columns && b.component + j < 4; ++j)
                    regs[r * 4 + b.component + j] = src[j];
            }
        }
        // Example: a float2 at component 2 writes z and w from the parameter and copies x and y
        // back from the register's current contents, so another parameter sharing the register
        // keeps its part.
        if (!matrix && elements == 1 && (b.component > 0 || d.columns < 4)) {
            // A register shared with other parameters: merge with what is there.
            float current[4];
            if (vertex)
                device_->GetVertexShaderConstantF(b.reg, current, 1);
            else
                device_->GetPixelShaderConstantF(b.reg, current, 1);
            for (unsigned j = 0; j < 4; ++j)
                if (j < b.component || j >= b.component + d.columns)
                    regs[j] = current[j];
        }
        if (vertex)
            device_->SetVertexShaderConstantF(b.reg, regs.data(), b.registers);
        else
            device_->SetPixelShaderConstantF(b.reg, regs.data(), b.registers);
    }

    // --- saving and restoring ---------------------------------------------------------------

    void saveOne(Saved s) {
        // The first save of a key wins, so a state that several passes set is recorded once, with
        // its value from before any pass ran.
        for (const Saved& o : saved_)
            if (o.kind == s.kind && o.index == s.index && o.code == s.code)
                return;
        switch (s.kind) {
        case Saved::Render: device_->GetRenderState(D3DRENDERSTATETYPE(s.code), &s.value); break;
        case Saved::Stage: device_->GetTextureStageState(s.index, D3DTEXTURESTAGESTATETYPE(s.code), &s.value); break;
        case Saved::Sampler: device_->GetSamplerState(s.index, D3DSAMPLERSTATETYPE(s.code), &s.value); break;
        case Saved::Texture: {
            IDirect3DBaseTexture9* t = nullptr;
            // D3D9 calls that return an interface add a reference; it is kept in object until
            // releaseSaved drops it.
            device_->GetTexture(s.index, &t);
            s.object = t;
            break;
        }
        case Saved::VertexShader: {
            IDirect3DVertexShader9* v = nullptr;
            device_->GetVertexShader(&v);
            s.object = v;
            break;
        }
        case Saved::PixelShader: {
            IDirect3DPixelShader9* v = nullptr;
            device_->GetPixelShader(&v);
            s.object = v;
            break;
        }
        case Saved::Transform: device_->GetTransform(D3DTRANSFORMSTATETYPE(s.code), &s.matrix); break;
        case Saved::LightEnable: {
            BOOL on = FALSE;
            device_->GetLightEnable(s.index, &on);
            s.value = DWORD(on);
            break;
        }
        case Saved::Light: device_->GetLight(s.index, &s.light); break;
        case Saved::Material: device_->GetMaterial(&s.material); break;
        }
        saved_.push_back(s);
    }

    // Saves a sampler parameter's states and the stage's texture, unless sampler saving is off.
    void saveSampler(const ParamState& sampler, unsigned stage, bool samplers) {
        if (!samplers)
            return;
        for (const StateAssignment& s : sampler.decl->samplerStates)
            if (s.info.kind != StateKind::Texture)
                saveOne({Saved::Sampler, stage, s.info.code});
        saveOne({Saved::Texture, stage, 0});
    }

    // Drops any earlier save, then records the current device value of every state any pass of the
    // technique sets, before any pass runs.
    void saveStates(size_t technique, DWORD flags) {
        releaseSaved();
        // With D3DXFX_DONOTSAVESTATE nothing is saved, so End leaves the device as the last pass
        // set it.
        if (flags & D3DXFX_DONOTSAVESTATE)
            return;
        const bool shaders = !(flags & D3DXFX_DONOTSAVESHADERSTATE);
        const bool samplers = !(flags & D3DXFX_DONOTSAVESAMPLERSTATE);
        for (const Pass& pass : desc_.techniques[technique].passes)
            for (const StateAssignment& s : pass.states) {
                switch (s.info.kind) {
                case StateKind::Render: saveOne({Saved::Render, 0, s.info.code}); break;
                case StateKind::Stage: saveOne({Saved::Stage, s.index, s.info.code}); break;
                case StateKind::Sampler:
                    if (samplers)
                        saveOne({Saved::Sampler, s.index, s.info.code});
                    break;
                case StateKind::Texture:
                    if (samplers)
                        saveOne({Saved::Texture, s.index, 0});
                    break;
                case StateKind::VertexShader:
                case StateKind::PixelShader: {
                    // D3DXFX_DONOTSAVESHADERSTATE skips the shader itself, but the samplers its
                    // code reads are still saved unless sampler saving is off too.
                    if (shaders)
                        saveOne({s.info.kind == StateKind::VertexShader ? Saved::VertexShader : Saved::PixelShader, 0, 0});
                    std::vector<std::pair<const ParamState*, unsigned>> used;
                    samplersOf(shaderOf(s), used);
                    for (const auto& [sampler, stage] : used)
                        saveSampler(*sampler, stage, samplers);
                    break;
                }
                // Keyed by code plus index, matching the transform type that applyState sets.
                case StateKind::Transform: saveOne({Saved::Transform, 0, s.info.code + s.index}); break;
                case StateKind::LightEnable: saveOne({Saved::LightEnable, s.index, 0}); break;
                case StateKind::Light: saveOne({Saved::Light, s.index, 0}); break;
                case StateKind::Material: saveOne({Saved::Material, 0, 0}); break;
                case StateKind::SamplerBind:
                    if (const ParamState* p = paramNamed(s.reference))
                        saveSampler(*p, s.index, samplers);
                    break;
                }
            }
    }

    // Sets every saved value back, newest first, then drops the saved references. saveOne keeps
    // each key to a single entry.
    void restoreStates() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            const Saved& s = *it;
            switch (s.kind) {
            case Saved::Render: device_->SetRenderState(D3DRENDERSTATETYPE(s.code), s.value); break;
            case Saved::Stage: device_->SetTextureStageState(s.index, D3DTEXTURESTAGESTATETYPE(s.code), s.value); break;
            case Saved::Sampler: device_->SetSamplerState(s.index, D3DSAMPLERSTATETYPE(s.code), s.value); break;
            case Saved::Texture: device_->SetTexture(s.index, static_cast<IDirect3DBaseTexture9*>(s.object)); break;
            case Saved::VertexShader: device_->SetVertexShader(static_cast<IDirect3DVertexShader9*>(s.object)); break;
            case Saved::PixelShader: device_->SetPixelShader(static_cast<IDirect3DPixelShader9*>(s.object)); break;
            case Saved::Transform: device_->SetTransform(D3DTRANSFORMSTATETYPE(s.code), &s.matrix); break;
            case Saved::LightEnable: device_->LightEnable(s.index, BOOL(s.value)); break;
            case Saved::Light: device_->SetLight(s.index, &s.light); break;
            case Saved::Material: device_->SetMaterial(&s.material); break;
            }
        }
        releaseSaved();
    }

    // Releases the references the Get calls handed out and empties the list; no device state
    // changes.
    void releaseSaved() {
        for (Saved& s : saved_)
            if (s.object)
                s.object->Release();
        saved_.clear();
    }
};

} // namespace

namespace dp {

// Preprocesses and parses the text, then builds the effect. *effect is cleared first, so every
// failure leaves it null; preprocessor, parser and build messages go to errors when it is given.
HRESULT createEffect(IDirect3DDevice9* device, const void* data, size_t length, const std::string& name,
                     ID3DXEffect** effect, std::string* errors, fx::ShaderCache* cache) {
    if (effect)
        *effect = nullptr;
    if (!device || !data || !effect)
        return D3DERR_INVALIDCALL;
    const std::string text(static_cast<const char*>(data), length);
    std::string pre, error;
    fx::EffectDesc desc;
    if (!fx::preprocessEffect(text, name, pre, error) || !fx::parseEffect(pre, name, desc, error)) {
        if (errors)
            *errors = error;
        return E_FAIL;
    }
    auto* e = new (std::nothrow) Effect(device, std::move(desc));
    if (!e)
        return E_OUTOFMEMORY;
    // A failed build releases the new effect, so nothing is returned.
    if (!e->build(name, error, cache)) {
        e->Release();
        if (errors)
            *errors = error;
        return E_FAIL;
    }
    *effect = e;
    return D3D_OK;
}

} // namespace dp

// D3DX entry point over createEffect, with the fixed name "effect" and no cache argument. Macros,
// include handlers and effect pools are refused, and flags are not read. Messages come back in a
// new buffer only on failure.
HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 device, const void* data, UINT length, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors) {
    if (errors)
        *errors = nullptr;
    // A defines list whose first entry has a null name counts as empty.
    if ((defines && defines[0].Name) || include || pool)
        return D3DERR_INVALIDCALL;
    std::string messages;
    const HRESULT hr = dp::createEffect(device, data, length, "effect", effect, &messages);
    // Sized one past the text, so the buffer also holds the terminating NUL.
    if (FAILED(hr) && errors && !messages.empty() &&
        SUCCEEDED(D3DXCreateBuffer(DWORD(messages.size() + 1), errors)))
        std::memcpy((*errors)->GetBufferPointer(), messages.c_str(), messages.size() + 1);
    return hr;
}
