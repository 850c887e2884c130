#pragma once
// What the effect front end reads from an effect file: its parameters,
// techniques, passes and state assignments, and the HLSL that remains for
// the shader compiler once the effect-only syntax is blanked out (lines are
// kept, so the compiler's line numbers are the file's).

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/fx_states.h"

#include <string>
#include <vector>

namespace dp::fx {

enum class ParamClass { Numeric, String, Texture, Sampler, Shader, Struct };
enum class BaseType { Float, Int, Bool, Void };
enum class TextureDim { Any, Tex1D, Tex2D, Tex3D, Cube };

struct Annotation {
    std::string type, name, value; // value as written (strings without quotes)
};

// One state assignment of a pass or a sampler_state block.
struct StateAssignment {
    StateInfo info{};
    std::string name;      // as written, for messages
    unsigned index = 0;    // the [n], 0 without
    int line = 0;
    // What the value is. Exactly one applies:
    enum class Form { Number, Numbers, Reference, Compile, Null, Asm } form = Form::Number;
    std::vector<float> numbers;  // Number (one value, enumerations resolved), Numbers (vectors, matrices)
    bool integral = true;        // Number: written as an integer or an enumeration (a DWORD state takes it as is)
    // Number, integral: the value as written, exactly (a float holds only
    // 24 bits: a colour such as 0xFF0000FF would lose its low ones).
    uint32_t exact = 0;
    std::string reference;       // Reference: a parameter named in <p> or (p) or plain
    int shader = -1;             // Compile: index into EffectDesc::shaders
};

struct Parameter {
    ParamClass cls = ParamClass::Numeric;
    BaseType base = BaseType::Float;
    TextureDim dim = TextureDim::Any;
    std::string typeName;             // as written
    std::string name, semantic;
    unsigned rows = 1, columns = 1;   // float4x4: 4, 4; float3: 1, 3; float: 1, 1
    unsigned elements = 0;            // array length, 0 when not an array
    bool rowMajor = false;            // row_major modifier
    int reg = -1;                     // register(cN) / register(sN)
    std::vector<float> defaults;      // numeric defaults, in declaration order
    std::string stringValue;          // string parameters
    std::vector<Annotation> annotations;
    std::vector<StateAssignment> samplerStates; // sampler_state { ... }
    int shader = -1;                  // a shader-valued parameter: index into shaders
    int line = 0;
};

// One distinct `compile profile function(args)`.
struct ShaderRef {
    std::string profile;             // vs_2_0, ps_3_0, ...
    std::string function;
    std::vector<std::string> args;   // uniform arguments, as HLSL expressions
    bool isAsm = false;              // an `asm { }` block: loads, does not validate
    int line = 0;
    bool vertex() const { return profile.size() > 1 && (profile[0] == 'v' || profile[0] == 'V'); }
};

struct Pass {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<StateAssignment> states;
    int line = 0;
};

struct Technique {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<Pass> passes;
    int line = 0;
};

// A function definition the compiler may need to wrap.
struct FunctionInfo {
    std::string name;
    std::string signature; // from the return type to the ')' and its semantic, as written
    int line = 0;
    size_t begin = 0, end = 0; // the definition in `hlsl`, modifiers to closing brace
    std::vector<std::string> identifiers; // named in the definition (each once)
};

struct EffectDesc {
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
    std::vector<ShaderRef> shaders;
    std::vector<FunctionInfo> functions;
    // Identifiers of the HLSL outside function definitions (initialisers may
    // call functions); effect-only syntax does not count.
    std::vector<std::string> globalIdentifiers;
    std::string hlsl; // the source with effect-only syntax replaced by spaces
};

// Reads preprocessed effect text. On failure returns false and sets `error`
// to one message "NAME(LINE): what" naming the resource.
bool parseEffect(const std::string& text, const std::string& resourceName, EffectDesc& out, std::string& error);

// Runs the HLSL preprocessor over an effect file (macros, #if; #include
// fails: there is no include handler). Lines are kept. Text that uses no
// preprocessor feature only has its comments blanked (fx_plain_text.h).
bool preprocessEffect(const std::string& source, const std::string& resourceName, std::string& out,
                      std::string& error);
// The same, always through glslang's preprocessor.
bool preprocessEffectWithGlslang(const std::string& source, const std::string& resourceName, std::string& out,
                                 std::string& error);

} // namespace dp::fx
