// Compiling one function of an HLSL file, and the texture shader object.
#include "platform/d3dx9/d3dx9shader.h"
#include "platform/d3d9/ref_counted.h"

#include "platform/d3d9/glsl_shader_blob.h"
#include "platform/d3dx9/fx_compiler.h"
#include "platform/os/filesystem_names.h"
#include "platform/os/wide_text.h"

#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

namespace {

// Follows a texture shader's GLSL blob: the tag, the float count, the floats.
// Any other compile's blob is followed by Direct3D's end token, so that a
// reader always finds one word after the blob.
constexpr DWORD kDefaultsTag = 0x544C4644; // "DFLT"
constexpr DWORD kEndToken = 0x0000FFFF;
constexpr DWORD kMaxDefaults = 4 * 224;

bool isTextureProfile(const std::string& profile) {
    return profile.size() > 2 && (profile[0] == 't' || profile[0] == 'T') && (profile[1] == 'x' || profile[1] == 'X');
}

// UTF-16 file names as UTF-8; backslashes (data sets written on Windows)
// become slashes.
std::string pathFromWide(LPCWSTR wide) {
    std::string out = dp::utf8FromWide(wide);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

HRESULT bufferOf(const void* data, size_t bytes, LPD3DXBUFFER* out) {
    if (FAILED(D3DXCreateBuffer(DWORD(bytes), out)) || !*out)
        return E_OUTOFMEMORY;
    std::memcpy((*out)->GetBufferPointer(), data, bytes);
    return D3D_OK;
}

class TextureShader final : public dp::RefCounted<ID3DXTextureShader> {
public:
    TextureShader(std::string glsl, std::vector<float> defaults)
        : glsl_(std::move(glsl)), defaults_(std::move(defaults)), constants_(defaults_.size(), 0.0f) {}
    HRESULT SetDefaults() override {
        constants_ = defaults_;
        return D3D_OK;
    }
    const std::string& glsl() const { return glsl_; }
    const std::vector<float>& constants() const { return constants_; }

private:
    std::string glsl_;
    std::vector<float> defaults_, constants_;
};

} // namespace

namespace dp {

bool textureShaderParts(ID3DXTextureShader* shader, std::string& glsl, std::vector<float>& constants) {
    auto* t = dynamic_cast<TextureShader*>(shader);
    if (!t)
        return false;
    glsl = t->glsl();
    constants = t->constants();
    return true;
}

HRESULT compileShaderFromFile(const std::string& path, const std::string& function, const std::string& profile,
                              std::vector<DWORD>& shader, std::string& errors, fx::ShaderCache* cache) {
    // Loose files are named as on Windows: separators and letter case are
    // resolved as for every other file the player reads.
    std::ifstream in(resolveFilesystemName(path), std::ios::binary);
    if (!in) {
        errors = path + ": no such file";
        return D3DERR_NOTFOUND;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const bool texture = isTextureProfile(profile);
    const fx::CompiledShader compiled = fx::compileFunction(text.str(), function, profile, path, cache, texture);
    if (!compiled.ok) {
        errors = compiled.errors;
        return E_FAIL;
    }
    shader = makeGlslShaderBlob(compiled.glsl);
    if (texture) {
        shader.push_back(kDefaultsTag);
        shader.push_back(DWORD(compiled.defaultRegisters.size()));
        for (float f : compiled.defaultRegisters) {
            DWORD d;
            std::memcpy(&d, &f, 4);
            shader.push_back(d);
        }
    } else {
        shader.push_back(kEndToken);
    }
    return D3D_OK;
}

} // namespace dp

HRESULT D3DXCompileShaderFromFileW(LPCWSTR srcFile, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                   const char* functionName, const char* profile, DWORD flags,
                                   LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMsgs, LPD3DXCONSTANTTABLE* constantTable) {
    if (shader)
        *shader = nullptr;
    if (errorMsgs)
        *errorMsgs = nullptr;
    if (constantTable)
        *constantTable = nullptr;
    if (!srcFile || !functionName || !profile || !shader || (defines && defines[0].Name) || include || constantTable)
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> code;
    std::string errors;
    const HRESULT hr = dp::compileShaderFromFile(pathFromWide(srcFile), functionName, profile, code, errors, nullptr);
    if (FAILED(hr)) {
        if (errorMsgs && !errors.empty())
            bufferOf(errors.c_str(), errors.size() + 1, errorMsgs);
        // A missing file fails like any other compile here.
        return hr == D3DERR_NOTFOUND ? E_FAIL : hr;
    }
    return bufferOf(code.data(), code.size() * sizeof(DWORD), shader);
}

HRESULT D3DXCreateTextureShader(const DWORD* function, LPD3DXTEXTURESHADER* textureShader) {
    if (textureShader)
        *textureShader = nullptr;
    size_t words = 0;
    std::string glsl;
    if (!function || !textureShader || !dp::readGlslShaderBlob(function, words, &glsl))
        return D3DERR_INVALIDCALL;
    const DWORD* tail = function + words;
    if (tail[0] != kDefaultsTag || tail[1] > kMaxDefaults)
        return D3DERR_INVALIDCALL; // not a tx_ compile
    std::vector<float> defaults(tail[1]);
    if (!defaults.empty())
        std::memcpy(defaults.data(), tail + 2, defaults.size() * sizeof(float));
    *textureShader = new (std::nothrow) TextureShader(std::move(glsl), std::move(defaults));
    return *textureShader ? D3D_OK : E_OUTOFMEMORY;
}
