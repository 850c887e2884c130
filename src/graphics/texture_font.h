#pragma once
// The script type `font`: a bitmap font (a glyph texture and its ".mini"
// description) drawn as one camera-facing textured quad per character, in
// five layouts: one character, a line, a fixed-advance line, a wrapped block
// and a circle.

#include "graphics/mini_font.h"
#include "graphics/texture_handles.h"
#include "platform/d3dx9/d3dx9math.h"
#include "resources/rz_smart_pointer.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace dp {

class Runtime;

class TextureFont {
public:
    bool loaded = false;
    int32_t size = 0; // glyph geometry is divided by it
    std::array<FontGlyph, 256> glyphs{};
    int32_t headerExtra1 = 0, headerExtra2 = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t padX = 0, padY = 0;
    TextureHandle texture;
};

// The script type `font`.
using FontHandle = RZSmartPointer<TextureFont, DeleteDestruct<TextureFont>>;

// Fonts by the exact name scripts load them with; each entry holds one
// reference for the runtime's life. Failed loads are not kept.
struct FontCache {
    std::map<std::string, FontHandle> fonts;
};

// The cached font of that name, or one loaded from name + ".mini" and its
// texture. An empty handle on failure: a missing description gets one line
// on standard error, a texture that does not load prints "Failed to load
// font texture" on standard output.
FontHandle createFontFromFile(Runtime& rt, const std::string& name);

// The pre-transformed-free glyph vertex: position and one texture
// coordinate pair (FVF 0x102).
struct FontVertex {
    float x, y, z;
    float u, v;
};
inline constexpr DWORD kFontVertexFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// The draws. Each does nothing for a font that is not loaded. The text's
// bytes are character codes 0 ... 255.
void drawCharacter(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size,
                   const std::string& text);
void drawString(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size,
                const std::string& text);
void drawStringFixed(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size, float advance,
                     float lineSpacing, const std::string& text);
void drawTextBlock(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, const D3DXVECTOR3& blockOrigin,
                   const D3DXVECTOR3& blockSize, float size, float advance, float lineSpacing,
                   const std::string& text);
void drawStringCircle(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size, float radius,
                      float startAngle, const std::string& text);

} // namespace dp
