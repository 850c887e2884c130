// The effect front end: reads parameters, techniques and passes from
// preprocessed effect text and blanks the effect-only syntax (techniques,
// texture, string and shader declarations, sampler_state initialisers,
// annotations) so that what remains is plain HLSL for the shader compiler.
#include "platform/d3dx9/fx_effect_desc.h"
#include "platform/d3dx9/fx_lexer.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

namespace dp::fx {
namespace {

// Thrown by fail() and caught only in parseEffect, which turns it into "resource(line): what"; the
// line is either the current token's or the start line of the construct that was left open.
struct ParseError {
    int line;
    std::string what;
};

// A byte range [begin, end) of the original effect text; applyEdits does all blanks first, in
// place, and then the replacements.
struct Edit {
    size_t begin, end;
    std::string replacement; // empty: blank with spaces, newlines kept
};

// The cast to unsigned char keeps tolower defined for bytes above 127; only ASCII letters change.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Hex literals take the strtoul path from after the prefix and are always integral, so "0x1F"
// gives 31. Anything else goes through strtof, which only needs to consume one character, so
// suffixes such as "1.0f" are accepted. A value counts as integral when the text has no '.', 'e'
// or 'E': "2.5" and "1e3" are not integral, "7" is.
bool parseNumber(const std::string& text, float& value, bool& integral) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
        if (end == text.c_str() + 2)
            return false;
        value = static_cast<float>(v);
        integral = true;
        return true;
    }
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end == text.c_str())
        return false;
    value = v;
    integral = text.find_first_of(".eE") == std::string::npos;
    return true;
}

// The class, base type and shape of a type name; Struct for names we do not know.
void classifyType(const std::string& name, Parameter& p) {
    // Checks run in a fixed order: string, texture*, sampler* (but not sampler_state), the two
    // shader types, matrix, vector, then the numeric prefixes. "texture2D" gives Tex2D and a bare
    // "texture" gives Any. A bare "sampler" gives Tex2D. Numeric types leave cls as the
    // Parameter's own default.
    const std::string t = lower(name);
    p.typeName = name;
    if (t == "string") {
        p.cls = ParamClass::String;
        return;
    }
    if (t.rfind("texture", 0) == 0) {
        p.cls = ParamClass::Texture;
        const std::string d = t.substr(7);
        p.dim = d == "1d" ? TextureDim::Tex1D : d == "2d" ? TextureDim::Tex2D : d == "3d" ? TextureDim::Tex3D
                : d == "cube" ? TextureDim::Cube : TextureDim::Any;
        return;
    }
    if (t.rfind("sampler", 0) == 0 && t != "sampler_state") {
        p.cls = ParamClass::Sampler;
        const std::string d = t.substr(7);
        p.dim = d == "1d" ? TextureDim::Tex1D : d == "3d" ? TextureDim::Tex3D : d == "cube" ? TextureDim::Cube
                : TextureDim::Tex2D;
        return;
    }
    if (t == "vertexshader" || t == "pixelshader") {
        p.cls = ParamClass::Shader;
        return;
    }
    if (t == "matrix") {
        p.rows = p.columns = 4;
        return;
    }
    if (t == "vector") {
        p.columns = 4;
        return;
    }
    // "float3x4" matches "float" with rest "3x4", giving rows 3 and columns 4. "int2" sets columns
    // 2 only. "float5" or "floatx" match no shape and end as Struct.
    static const std::pair<const char*, BaseType> bases[] = {
        {"float", BaseType::Float}, {"half", BaseType::Float}, {"double", BaseType::Float},
        {"int", BaseType::Int},     {"uint", BaseType::Int},   {"dword", BaseType::Int},
        {"bool", BaseType::Bool}};
    for (const auto& [prefix, base] : bases) {
        const std::string_view pre(prefix);
        if (t.rfind(pre, 0) != 0)
            continue;
        const std::string rest = t.substr(pre.size());
        if (rest.empty()) {
            p.base = base;
            return;
        }
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            p.base = base;
            p.columns = unsigned(rest[0] - '0');
            return;
        }
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' && rest[2] <= '4') {
            p.base = base;
            p.rows = unsigned(rest[0] - '0');
            p.columns = unsigned(rest[2] - '0');
            return;
        }
    }
    p.cls = ParamClass::Struct;
}

// Holds a cursor over the token list and a list of text edits. run() must be called once; the
// edits take effect only after the whole text has parsed, so an error leaves no HLSL at all.
class Parser {
public:
    // text_ is kept by reference, so the caller's string must outlive the Parser; offsets in
    // tokens and edits refer to it.
    Parser(const std::string& text, EffectDesc& out) : text_(text), tokens_(tokenize(text)), out_(out) {}

    // Each branch must move pos_ forward or throw, otherwise the loop would not end. A top-level
    // token that is neither ';' nor an identifier reaches declaration() and fails with "expected a
    // type". Stray semicolons are consumed here, including the one after a static variable, which
    // declaration leaves unread.
    void run() {
        while (at().kind != Token::End) {
            const Token& t = at();
            if (t.is(";")) {
                ++pos_;
            } else if (t.kind == Token::Identifier && isTechniqueKeyword(t.text)) {
                technique();
            } else if (t.is("struct")) {
                structDefinition();
            } else if (t.is("typedef")) {
                // Typedefs are neither recorded nor blanked; they stay in the HLSL as written.
                skipPast(";");
            } else if (t.is("cbuffer") || t.is("tbuffer")) {
                // Buffer blocks are skipped whole. Their members are not recorded as parameters,
                // and the text stays in the HLSL.
                skipTo("{");
                skipBalanced();
            } else {
                declaration();
            }
        }
        applyEdits();
    }

private:
    const std::string& text_;
    std::vector<Token> tokens_;
    EffectDesc& out_;
    // Index into tokens_. next() never moves it past the last token, which is the End token.
    size_t pos_ = 0;
    // Kept in the order the edits were recorded. Blanks may overlap or nest, for example
    // annotations inside a technique.
    std::vector<Edit> edits_;

    // Clamps to the last token, so lookahead past the end yields End instead of reading out of
    // range. This relies on tokenize always ending the list with an End token.
    const Token& at(size_t ahead = 0) const {
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    // Returns the token it was on, then advances; at End it stays put, so repeated calls keep
    // returning End.
    const Token& next() {
        const Token& t = at();
        if (pos_ < tokens_.size() - 1)
            ++pos_;
        return t;
    }
    [[noreturn]] void fail(const std::string& what) const { throw ParseError{at().line, what}; }
    [[noreturn]] void fail(int line, const std::string& what) const { throw ParseError{line, what}; }
    void expect(std::string_view s) {
        if (!at().is(s))
            fail("expected '" + std::string(s) + "'" + near());
        next();
    }
    std::string near() const {
        if (at().kind == Token::End)
            return " at the end of the file";
        return " before '" + at().text + "'";
    }
    std::string identifier(const char* what) {
        if (at().kind != Token::Identifier)
            fail(std::string("expected ") + what + near());
        return next().text;
    }
    void blank(size_t begin, size_t end) { edits_.push_back({begin, end, {}}); }

    // Only these exact spellings start a technique; other casings are parsed as declarations.
    static bool isTechniqueKeyword(const std::string& s) {
        return s == "technique" || s == "Technique" || s == "technique9" || s == "technique10" || s == "TECHNIQUE";
    }

    // Skips a balanced (), [], {} or <> group starting at the current token.
    void skipBalanced() {
        // The current token must be the opener, and any opener other than (, [ or { is closed by
        // '>'. Only that one bracket kind is counted: "{ a { b } c }" goes to depth 1, 2, 1, 0 and
        // stops just after the last brace. If End comes first, the error reports the opener's
        // line.
        const std::string open = at().text;
        const std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : ">";
        const int line = at().line;
        int depth = 0;
        do {
            if (at().kind == Token::End)
                fail(line, "'" + open + "' is not closed");
            if (at().is(open))
                ++depth;
            else if (at().is(close))
                --depth;
            next();
        } while (depth > 0);
    }
    // Steps over {} and () groups as a whole, so a ';' inside a function body does not stop it.
    // The cursor is left on the matching token without consuming it, and reaching End is an error.
    void skipTo(std::string_view s) {
        while (at().kind != Token::End && !at().is(s)) {
            if (at().is("{") || at().is("("))
                skipBalanced();
            else
                next();
        }
        if (at().kind == Token::End)
            fail("expected '" + std::string(s) + "' at the end of the file");
    }
    void skipPast(std::string_view s) {
        skipTo(s);
        next();
    }

    // Only the syntax is consumed; the struct stays in the HLSL, and its members are not recorded.
    void structDefinition() {
        next(); // struct
        if (at().kind == Token::Identifier)
            next();
        if (!at().is("{"))
            fail("expected '{' after struct" + near());
        skipBalanced();
        // Declarators after the body (struct S {...} s;) are ordinary variables.
        while (!at().is(";") && at().kind != Token::End)
            next();
        if (at().is(";"))
            next();
    }

    // Each entry is "type name = value;". The value is the token texts joined, with a space before
    // every non-punctuation token after the first. So `float Min = -1.5;` stores "- 1.5", and
    // string values arrive without their quotes. The whole <...> range, angle brackets included,
    // is then blanked.
    std::vector<Annotation> annotations() {
        std::vector<Annotation> list;
        if (!at().is("<"))
            return list;
        const size_t begin = at().begin;
        next();
        while (!at().is(">")) {
            if (at().kind == Token::End)
                fail("annotation list is not closed");
            Annotation a;
            a.type = identifier("an annotation type");
            a.name = identifier("an annotation name");
            expect("=");
            while (!at().is(";")) {
                if (at().kind == Token::End)
                    fail("annotation is not closed");
                if (!a.value.empty() && at().kind != Token::Punct)
                    a.value += ' ';
                a.value += next().text;
            }
            next();
            list.push_back(std::move(a));
        }
        const size_t end = at().end;
        next();
        blank(begin, end);
        return list;
    }

    // Numbers of an initialiser or a state value: literals, true/false, any
    // constructor names and braces around them.
    // The integer written at token `at` (an optional minus, then a decimal or
    // hexadecimal literal) as the DWORD a state takes; `fallback` for
    // anything else (true, false, parentheses).
    uint32_t exactInteger(size_t at, float fallback) const {
        // The parameter `at` is a token index and hides the member at() in this body. The exact
        // path applies only to an optional '-', then one literal, then ';'. Otherwise the float
        // fallback is truncated through int64, so -1.0 wraps to 0xFFFFFFFF, and magnitudes of 4e9
        // or more give 0.
        bool negative = false;
        if (at < tokens_.size() && tokens_[at].is("-")) {
            negative = true;
            ++at;
        }
        if (at + 1 >= tokens_.size() || tokens_[at].kind != Token::Number || !tokens_[at + 1].is(";"))
            return std::fabs(fallback) < 4.0e9f ? uint32_t(int64_t(fallback)) : 0u;
        const std::string& text = tokens_[at].text;
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        // Rereading the literal keeps values a float cannot hold. "0xFFFFFFFF" would round to
        // 4294967296 as a float, but here it stays 4294967295. "-1" becomes 0u - 1 = 0xFFFFFFFF.
        const unsigned long long v = std::strtoull(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10);
        return negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    }

    // The stop token is not consumed. The walk also halts, without consuming it, at a closer that
    // takes depth below zero. Identifiers such as constructor names are skipped, and a '-' negates
    // the next literal. For example, `float4(1, -2, 0.5, 0)` gives {1, -2, 0.5, 0} with integral
    // false. true and false push 1 and 0 and leave integral unchanged.
    std::vector<float> numbersUntil(std::string_view stop, bool& integral) {
        std::vector<float> values;
        integral = true;
        bool negative = false;
        int depth = 0;
        while (at().kind != Token::End && !(depth == 0 && at().is(stop))) {
            const Token& t = at();
            if (t.is("(") || t.is("{"))
                ++depth;
            else if (t.is(")") || t.is("}"))
                --depth;
            if (depth < 0)
                break;
            if (t.is("-")) {
                negative = true;
            } else if (t.kind == Token::Number) {
                float v = 0;
                bool whole = true;
                if (!parseNumber(t.text, v, whole))
                    fail("bad number '" + t.text + "'");
                integral = integral && whole;
                values.push_back(negative ? -v : v);
                negative = false;
            } else if (t.is("true") || t.is("TRUE")) {
                values.push_back(1.0f);
            } else if (t.is("false") || t.is("FALSE")) {
                values.push_back(0.0f);
            }
            next();
        }
        return values;
    }

    // Returns an index into out_.shaders. A compiled shader with the same profile, function and
    // argument texts reuses its entry, while asm blocks always get a new one.
    int shaderRef(const std::string& profile, const std::string& function, std::vector<std::string> args, bool isAsm,
                  int line) {
        for (size_t i = 0; i < out_.shaders.size(); ++i) {
            const ShaderRef& s = out_.shaders[i];
            if (!isAsm && !s.isAsm && s.profile == profile && s.function == function && s.args == args)
                return int(i);
        }
        out_.shaders.push_back({profile, function, std::move(args), isAsm, line});
        return int(out_.shaders.size() - 1);
    }

    // compile profile function(args) at the current token (after `compile`).
    int compileExpression() {
        const int line = at().line;
        std::string profile = identifier("a shader profile");
        std::string function = identifier("a function name");
        std::vector<std::string> args;
        if (!at().is("("))
            fail("expected '(' after " + function + near());
        next();
        size_t argBegin = at().begin;
        int depth = 0;
        bool any = false;
        while (true) {
            if (at().kind == Token::End)
                fail("argument list of " + function + " is not closed");
            if (depth == 0 && (at().is(",") || at().is(")"))) {
                if (any || at().is(","))
                    args.emplace_back(text_.substr(argBegin, at().begin - argBegin));
                const bool done = at().is(")");
                next();
                argBegin = at().begin;
                if (done)
                    break;
                continue;
            }
            if (at().is("(") || at().is("{") || at().is("["))
                ++depth;
            else if (at().is(")") || at().is("}") || at().is("]"))
                --depth;
            any = true;
            next();
        }
        return shaderRef(profile, function, std::move(args), false, line);
    }

    // The body is only skipped. Its text is removed later only if an enclosing technique or shader
    // parameter declaration is blanked.
    int asmBlock() {
        const int line = at().line;
        next(); // asm
        if (!at().is("{"))
            fail("expected '{' after asm" + near());
        skipBalanced();
        return shaderRef("asm", "", {}, true, line);
    }

    // The name must be known to the pass or sampler state table. Forms are tried in order.
    // `compile` and `asm` create shaders, and NULL gives the Null form. `<tex>` or `(tex)`, or a
    // bare `vsMain;`, whose name is not an enumerator of the state's type, gives a Reference.
    // Other identifiers not followed by ( or { are enumerators, or-ed together. Everything else is
    // numbers: `float4(1,0,0,1)` gives four values in the Numbers form.
    StateAssignment stateAssignment(bool inSampler) {
        StateAssignment s;
        s.line = at().line;
        s.name = identifier("a state name");
        const auto info = inSampler ? findSamplerState(s.name) : findState(s.name);
        if (!info)
            fail(s.line, "unknown state '" + s.name + "'");
        s.info = *info;
        if (at().is("[")) {
            next();
            float v = 0;
            bool whole = true;
            // The index must be a whole literal from 0 to 255; a '-' is punctuation, so negative
            // indices never reach here as numbers.
            if (at().kind != Token::Number || !parseNumber(at().text, v, whole) || !whole || v < 0 || v > 255)
                fail("bad index of state '" + s.name + "'");
            s.index = unsigned(v);
            next();
            expect("]");
        }
        expect("=");
        const Token& t = at();
        if (t.is("compile")) {
            next();
            s.form = StateAssignment::Form::Compile;
            s.shader = compileExpression();
        } else if (t.is("asm")) {
            s.form = StateAssignment::Form::Compile;
            s.shader = asmBlock();
        } else if (t.is("NULL") || t.is("null")) {
            next();
            s.form = StateAssignment::Form::Null;
        } else if ((t.is("<") || t.is("(")) && at(1).kind == Token::Identifier && at(2).is(t.is("<") ? ">" : ")") &&
                   !findEnumValue(s.info.type, at(1).text)) {
            // Consumes the opener, the name and the closer; the lookahead above has already
            // checked all three.
            next();
            s.form = StateAssignment::Form::Reference;
            s.reference = next().text;
            next();
        } else if (t.kind == Token::Identifier && at(1).is(";") && !findEnumValue(s.info.type, t.text)) {
            // A parameter named plainly (VertexShader = vsParam;).
            s.form = StateAssignment::Form::Reference;
            s.reference = next().text;
        } else if (t.kind == Token::Identifier && !at(1).is("(") && !at(1).is("{")) {
            // Enumerations, possibly or-ed together (ColorWriteEnable = RED | GREEN).
            DWORD value = 0;
            while (true) {
                const std::string name = identifier("a value");
                const auto v = findEnumValue(s.info.type, name);
                if (!v)
                    fail(s.line, "unknown value '" + name + "' for state '" + s.name + "'");
                value |= *v;
                if (!at().is("|"))
                    break;
                next();
            }
            s.form = StateAssignment::Form::Number;
            // numbers carries the float, and exact keeps the same bits as a DWORD.
            s.numbers = {static_cast<float>(value)};
            s.integral = true;
            s.exact = value;
        } else {
            bool integral = true;
            // The start position lets exactInteger reread the literal after numbersUntil has moved
            // on.
            const size_t first = pos_;
            s.numbers = numbersUntil(";", integral);
            s.integral = integral;
            if (s.numbers.size() == 1 && integral)
                s.exact = exactInteger(first, s.numbers[0]);
            if (s.numbers.empty())
                fail(s.line, "no value for state '" + s.name + "'");
            s.form = s.numbers.size() == 1 ? StateAssignment::Form::Number : StateAssignment::Form::Numbers;
        }
        if (!at().is(";"))
            fail(s.line, "expected ';' after the value of state '" + s.name + "'" + near());
        next();
        return s;
    }

    // The name and annotations are optional, and a technique with no passes is accepted. Each pass
    // holds state assignments until its closing brace. The whole technique, from its keyword to
    // its closing brace, is blanked, so none of it reaches the HLSL.
    void technique() {
        const size_t begin = at().begin;
        Technique tech;
        tech.line = at().line;
        next();
        if (at().kind == Token::Identifier)
            tech.name = next().text;
        tech.annotations = annotations();
        expect("{");
        while (!at().is("}")) {
            if (at().kind == Token::End)
                fail(tech.line, "technique '" + tech.name + "' is not closed");
            if (!at().is("pass") && !at().is("Pass") && !at().is("PASS"))
                fail("expected 'pass'" + near());
            Pass pass;
            pass.line = at().line;
            next();
            if (at().kind == Token::Identifier)
                pass.name = next().text;
            pass.annotations = annotations();
            expect("{");
            while (!at().is("}")) {
                if (at().kind == Token::End)
                    fail(pass.line, "pass is not closed");
                pass.states.push_back(stateAssignment(false));
            }
            next();
            tech.passes.push_back(std::move(pass));
        }
        const size_t end = at().end;
        next();
        blank(begin, end);
        out_.techniques.push_back(std::move(tech));
    }

    // Modifiers may come in any order and repeat, but only static and row_major are kept. Static
    // variables are parsed but never become parameters, and their text stays. A name followed by
    // '(' makes this a function; otherwise exactly one declarator is allowed.
    void declaration() {
        const size_t declBegin = at().begin;
        const int line = at().line;
        bool isStatic = false, rowMajor = false;
        static const char* modifiers[] = {"static", "uniform", "extern", "const", "shared", "volatile",
                                          "row_major", "column_major", "inline", "precise", "nointerpolation"};
        while (at().kind == Token::Identifier &&
               std::any_of(std::begin(modifiers), std::end(modifiers), [&](const char* m) { return at().text == m; })) {
            if (at().text == "static")
                isStatic = true;
            if (at().text == "row_major")
                rowMajor = true;
            next();
        }
        Parameter p;
        p.line = line;
        p.rowMajor = rowMajor;
        const Token typeToken = at();
        std::string type = identifier("a type");
        classifyType(type, p);
        // This comparison is case-sensitive, unlike classifyType. Sizes are clamped to 1..4:
        // `matrix<float, 3, 2>` gives 3x2 and `vector<int, 8>` gives 4 columns. A size count that
        // does not fit the type leaves classifyType's 4x4 or 4.
        if (at().is("<") && (type == "matrix" || type == "vector")) {
            // matrix<float, R, C>, vector<float, N>
            next();
            Parameter base;
            classifyType(identifier("a component type"), base);
            p.base = base.base;
            std::vector<unsigned> dims;
            while (at().is(",")) {
                next();
                if (at().kind != Token::Number)
                    fail("expected a size" + near());
                dims.push_back(unsigned(std::atoi(next().text.c_str())));
            }
            expect(">");
            if (type == "matrix" && dims.size() == 2) {
                p.rows = std::clamp(dims[0], 1u, 4u);
                p.columns = std::clamp(dims[1], 1u, 4u);
            } else if (type == "vector" && dims.size() == 1) {
                p.rows = 1;
                p.columns = std::clamp(dims[0], 1u, 4u);
            }
        }
        if (at().kind != Token::Identifier)
            fail("expected a name after '" + type + "'" + near());
        // Copied rather than referenced, because the cursor moves on before the token is used.
        const Token nameToken = next();
        if (at().is("(")) {
            function(declBegin, typeToken, nameToken);
            return;
        }
        // One or more declarators.
        while (true) {
            Parameter q = p;
            q.name = nameToken.text;
            declarator(q);
            if (!isStatic)
                finishParameter(std::move(q), declBegin, typeToken);
            if (at().is(",")) {
                next();
                fail("declare one parameter per statement");
            }
            break;
        }
    }

    // begin covers the modifiers, but the signature starts at the return type and ends at the
    // parameter list's ')' or at the last return semantic. `float4 PS(float2 uv : TEXCOORD0) :
    // COLOR0 {...}` gives the signature "float4 PS(float2 uv : TEXCOORD0) : COLOR0". Prototypes
    // ending in ';' are not recorded.
    void function(size_t declBegin, const Token& typeToken, const Token& nameToken) {
        FunctionInfo f;
        f.name = nameToken.text;
        f.line = nameToken.line;
        f.begin = declBegin;
        skipBalanced(); // (params)
        // pos_ - 1 is the token just consumed by skipBalanced, the closing ')'.
        size_t end = tokens_[pos_ - 1].end;
        while (at().is(":")) { // return semantic
            next();
            identifier("a semantic");
            end = tokens_[pos_ - 1].end;
        }
        f.signature = text_.substr(typeToken.begin, end - typeToken.begin);
        if (at().is(";")) {
            next();
            return;
        }
        if (!at().is("{"))
            fail("expected the body of " + f.name + near());
        skipBalanced();
        f.end = tokens_[pos_ - 1].end;
        out_.functions.push_back(std::move(f));
    }

    // The array size must be a whole literal from 1 to 4096. In `register(c12)` the first letter
    // is dropped and reg becomes 12. A later semantic replaces an earlier one. The trailing ';' is
    // left for finishParameter, which needs its offset.
    void declarator(Parameter& p) {
        if (at().is("[")) {
            next();
            float v = 0;
            bool whole = true;
            if (at().kind != Token::Number || !parseNumber(at().text, v, whole) || !whole || v < 1 || v > 4096)
                fail("bad array size of '" + p.name + "'");
            p.elements = unsigned(v);
            next();
            expect("]");
        }
        while (at().is(":")) {
            next();
            const std::string word = identifier("a semantic or register");
            if (word == "register") {
                expect("(");
                const std::string r = identifier("a register");
                // The name needs at least one digit after its letter, so "c" alone or "cx" fails.
                if (r.size() < 2 || !std::isdigit(static_cast<unsigned char>(r[1])))
                    fail("bad register '" + r + "'");
                p.reg = std::atoi(r.c_str() + 1);
                expect(")");
            } else {
                p.semantic = word;
            }
        }
        p.annotations = annotations();
        if (at().is("=")) {
            const size_t eqBegin = at().begin;
            next();
            if (at().is("sampler_state")) {
                next();
                expect("{");
                while (!at().is("}")) {
                    if (at().kind == Token::End)
                        fail(p.line, "sampler_state of '" + p.name + "' is not closed");
                    p.samplerStates.push_back(stateAssignment(true));
                }
                next();
                // Blanks from '=' through '}', so `sampler2D s = sampler_state {...};` leaves
                // `sampler2D s ;` for the compiler.
                blank(eqBegin, tokens_[pos_ - 1].end);
            } else if (at().is("compile")) {
                next();
                p.shader = compileExpression();
            } else if (at().is("asm")) {
                p.shader = asmBlock();
            } else if (at().kind == Token::String) {
                p.stringValue = next().text;
            } else {
                bool integral = true;
                // Whether the defaults are integral is not stored for parameters.
                p.defaults = numbersUntil(";", integral);
            }
        }
        if (!at().is(";"))
            fail(p.line, "expected ';' after '" + p.name + "'" + near());
    }

    // Consumes the ';'. Texture, string and shader declarations are blanked from their first
    // modifier to the ';'. For other numeric bases, the type token is rewritten keeping its size
    // suffix: "int3" becomes "float3", "uint2x2" becomes "float2x2", and "bool" becomes "float". A
    // second parameter of the same name is an error.
    void finishParameter(Parameter p, size_t declBegin, const Token& typeToken) {
        const size_t end = at().end;
        next(); // ;
        if (p.cls == ParamClass::Texture || p.cls == ParamClass::String || p.cls == ParamClass::Shader)
            blank(declBegin, end);
        else if (p.cls == ParamClass::Numeric && p.base != BaseType::Float)
            // int and bool parameters live in float registers.
            edits_.push_back({typeToken.begin, typeToken.end, "float" + typeToken.text.substr(
                typeToken.text.find_first_of("1234") == std::string::npos ? typeToken.text.size()
                                                                           : typeToken.text.find_first_of("1234"))});
        for (const Parameter& q : out_.parameters)
            if (q.name == p.name)
                fail(p.line, "parameter '" + p.name + "' is declared twice");
        out_.parameters.push_back(std::move(p));
    }

    // Each function's identifiers, and those outside functions that survive
    // the blanking (`blanked`: the text with blanks, before replacements).
    void collectIdentifiers(const std::string& blanked) {
        // This runs on the blanked but not yet replaced text, so token offsets still match. The
        // functions are searched by one forward index. Identifiers outside functions count only if
        // their first character survived the blanking. The sets remove duplicates and sort the
        // names.
        std::set<std::string> outside;
        std::vector<std::set<std::string>> inside(out_.functions.size());
        size_t next = 0; // functions come in text order and do not overlap
        for (const Token& t : tokens_) {
            if (t.kind != Token::Identifier)
                continue;
            while (next < out_.functions.size() && out_.functions[next].end <= t.begin)
                ++next;
            if (next < out_.functions.size() && t.begin >= out_.functions[next].begin)
                inside[next].insert(t.text);
            else if (t.begin < blanked.size() && blanked[t.begin] != ' ')
                outside.insert(t.text);
        }
        for (size_t i = 0; i < inside.size(); ++i)
            out_.functions[i].identifiers.assign(inside[i].begin(), inside[i].end());
        out_.globalIdentifiers.assign(outside.begin(), outside.end());
    }

    // Blanks keep newlines, so each line of the HLSL keeps its line number in the effect text.
    // Sorting by descending begin means each replacement touches only text after the earlier,
    // still unmoved offsets.
    void applyEdits() {
        std::string s = text_;
        // Blanks first (they may nest: annotations inside techniques), in
        // place; then the replacements, from the back so offsets hold.
        for (const Edit& e : edits_)
            if (e.replacement.empty())
                for (size_t i = e.begin; i < e.end && i < s.size(); ++i)
                    if (s[i] != '\n')
                        s[i] = ' ';
        collectIdentifiers(s);
        std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
        for (const Edit& e : edits_)
            if (!e.replacement.empty() && e.end <= s.size())
                s.replace(e.begin, e.end - e.begin, e.replacement);
        // Replacements change lengths: function offsets move with them.
        for (FunctionInfo& f : out_.functions) {
            long long shiftBegin = 0, shiftEnd = 0;
            for (const Edit& e : edits_) {
                if (e.replacement.empty() || e.end > s.size())
                    continue;
                const long long delta = (long long)e.replacement.size() - (long long)(e.end - e.begin);
                if (e.end <= f.begin)
                    shiftBegin += delta;
                if (e.end <= f.end)
                    shiftEnd += delta;
            }
            f.begin = size_t((long long)f.begin + shiftBegin);
            f.end = size_t((long long)f.end + shiftEnd);
        }
        out_.hlsl = std::move(s);
    }
};

} // namespace

// out is cleared first and again on any error, so a failure never leaves a partial description.
// Errors read "resourceName(line): message".
bool parseEffect(const std::string& text, const std::string& resourceName, EffectDesc& out, std::string& error) {
    out = EffectDesc{};
    try {
        Parser(text, out).run();
    } catch (const ParseError& e) {
        error = resourceName + "(" + std::to_string(e.line) + "): " + e.what;
        out = EffectDesc{};
        return false;
    }
    // Every reference of a pass names a parameter.
    for (const Technique& t : out.techniques)
        for (const Pass& p : t.passes)
            for (const StateAssignment& s : p.states)
                if (s.form == StateAssignment::Form::Reference &&
                    std::none_of(out.parameters.begin(), out.parameters.end(),
                                 [&](const Parameter& q) { return q.name == s.reference; })) {
                    // A reference that matches no parameter was a bare or bracketed name. For
                    // object or matrix states it is reported as not being a parameter, and for
                    // other states as an unknown value. Only pass states are walked here.
                    error = resourceName + "(" + std::to_string(s.line) + "): " +
                            (s.info.type == ValueType::Object || s.info.type == ValueType::Matrix
                                 ? "'" + s.reference + "' is not a parameter"
                                 : "unknown value '" + s.reference + "' for state '" + s.name + "'");
                    out = EffectDesc{};
                    return false;
                }
    return true;
}

} // namespace dp::fx
