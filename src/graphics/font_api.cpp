// The script type font: bitmap fonts loaded from ".mini" descriptions and
// drawn as camera-facing text.
#include "graphics/font_api.h"

#include "core/runtime.h"
#include "graphics/texture_font.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_types.h"

#include <string>

namespace dp {

namespace {

// The wrappers take the runtime of the current script call rather than keeping one.
Runtime& rt() { return dp::currentRuntime(); }

FontHandle createFontFromFile(std::string name) { return dp::createFontFromFile(rt(), name); }

// Every draw does nothing on an empty handle.
void drawCharacter(const D3DXVECTOR3& position, float size, const std::string& text, FontHandle* self) {
    // A handle that tests false, such as one from a failed load, draws nothing, so self->object is
    // only dereferenced when the handle is set.
    if (*self)
        dp::drawCharacter(rt(), *self->object, position, size, text);
}
void drawString(const D3DXVECTOR3& position, float size, const std::string& text, FontHandle* self) {
    if (*self)
        dp::drawString(rt(), *self->object, position, size, text);
}
// Arguments are passed on in the order the script declares them: position, size, advance,
// lineSpacing, text.
void drawStringFixed(const D3DXVECTOR3& position, float size, float advance, float lineSpacing,
                     const std::string& text, FontHandle* self) {
    if (*self)
        dp::drawStringFixed(rt(), *self->object, position, size, advance, lineSpacing, text);
}
// The three vectors arrive as position, origin and blockSize, matching the three vector3
// parameters of the declaration.
void drawTextBlock(const D3DXVECTOR3& position, const D3DXVECTOR3& origin, const D3DXVECTOR3& blockSize,
                   float size, float advance, float lineSpacing, const std::string& text, FontHandle* self) {
    if (*self)
        dp::drawTextBlock(rt(), *self->object, position, origin, blockSize, size, advance, lineSpacing, text);
}
// radius and startAngle are passed on unchanged after size.
void drawStringCircle(const D3DXVECTOR3& position, float size, float radius, float startAngle,
                      const std::string& text, FontHandle* self) {
    if (*self)
        dp::drawStringCircle(rt(), *self->object, position, size, radius, startAngle, text);
}

// In this file's own namespace, so each name below is the script's wrapper
// above and never a same-named function of the subsystem.
void registerGroup(asIScriptEngine* engine) {
    // The type goes first, since the global and method declarations below name "font".
    dp::registerValueType<FontHandle>(engine, "font");
    dp::registerGlobal(engine, "font createFontFromFile(string)", asFUNCTION(createFontFromFile));
    // Each wrapper takes the handle as its last parameter, self, and every method is registered on
    // the type "font".
    auto method = [&](const char* decl, const asSFuncPtr& f) { dp::registerMethod(engine, "font", decl, f); };
    // The declaration's parameters must line up with the wrapper's: vector3 &in is position, float
    // is size and string &in is text.
    method("void drawCharacter(vector3 &in,float,string &in)", asFUNCTION(drawCharacter));
    method("void drawString(vector3 &in,float,string &in)", asFUNCTION(drawString));
    method("void drawStringFixed(vector3 &in,float,float,float,string &in)", asFUNCTION(drawStringFixed));
    method("void drawTextBlock(vector3 &in,vector3 &in,vector3 &in,float,float,float,string &in)",
           asFUNCTION(drawTextBlock));
    method("void drawStringCircle(vector3 &in,float,float,float,string &in)", asFUNCTION(drawStringCircle));
}

} // namespace

// The host is not used by this group.
void registerFontApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp
