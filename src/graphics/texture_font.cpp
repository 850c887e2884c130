/*
 * Loads bitmap fonts described by a text resource `<name>.mini` and draws text with them as
 * camera-facing quads in 3D. createFontFromFile reads the description, loads the glyph texture
 * through the ordinary texture loader and caches the result by name. Each draw call builds a
 * TextFrame, which installs a world matrix of billboard orientation, uniform scale and translation
 * and binds the font texture. layOut then walks the string byte by byte, and drawGlyph emits one
 * two-triangle strip per glyph. The frame's destructor restores the previous world matrix when the
 * call ends.
 */
#include "graphics/texture_font.h"

#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "graphics/resource_handles.h"
#include "graphics/texture_ops.h"
#include "scene/camera_state.h"
#include "scriptapi/text_resource.h"

#include <cmath>
#include <cstdio>

namespace dp {

FontHandle createFontFromFile(Runtime& rt, const std::string& name) {
    FontCache& cache = rt.get<FontCache>();
    // Only successful loads are stored, since every failure returns before emplace, so a broken
    // font is read and reported again on each request.
    if (auto it = cache.fonts.find(name); it != cache.fonts.end())
        return it->second;

    FontHandle handle;
    const std::string resource = name + ".mini";
    std::string text;
    if (!loadTextResource(rt, resource, text)) {
        std::fprintf(stderr, "demoplayer: font \"%s\": missing from the data set\n", resource.c_str());
        return handle;
    }
    MiniFontDescription description;
    std::string error, warning;
    if (!readMiniFont(text, description, error, warning)) {
        std::fprintf(stderr, "demoplayer: font \"%s\": %s; no font made\n", resource.c_str(), error.c_str());
        return handle;
    }
    if (!warning.empty())
        std::fprintf(stderr, "demoplayer: font \"%s\": %s; the complete ones are used\n", resource.c_str(),
                     warning.c_str());
    // The texture named in the description is loaded non-dynamic. An empty handle ends the load
    // with no font made.
    TextureHandle texture = createTextureFromFile(rt, description.textureName, false);
    if (!texture) {
        std::fputs("Failed to load font texture\n", stdout);
        return handle;
    }
    auto* font = new TextureFont;
    font->loaded = true;
    font->size = description.size;
    font->glyphs = description.glyphs;
    font->headerExtra1 = description.headerExtra1;
    font->headerExtra2 = description.headerExtra2;
    font->textureWidth = description.textureWidth;
    font->textureHeight = description.textureHeight;
    font->padX = description.padX;
    font->padY = description.padY;
    font->texture = texture;
    bindCreated(rt, handle, font);
    cache.fonts.emplace(name, handle);
    return handle;
}

namespace {

// Sets the text frame as the world transform for the draws of one call and
// puts the old one back; binds the font texture on stage 0 (left bound).
class TextFrame {
public:
    // `fudged` adjusts the camera basis with the BillboardFudge state: the string draws pass true,
    // drawCharacter false. orientation * scaling * translation rotates, then scales, then moves to
    // `position`, in Direct3D's row-vector order.
    TextFrame(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size, bool fudged)
        : device_(rt.device) {
        const CameraState& camera = rt.get<CameraState>();
        CameraBasis basis = cameraBasis(camera);
        if (fudged)
            basis = fudgedBasis(basis, rt.get<BillboardFudge>());
        D3DXMATRIX scaling, translation;
        D3DXMatrixScaling(&scaling, size, size, size);
        D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
        const D3DXMATRIX world = billboardOrientation(basis) * scaling * translation;
        // The old world matrix is read before it is replaced so the destructor can restore it. The
        // texture and FVF set next are not restored.
        device_->GetTransform(D3DTS_WORLD, &saved_);
        device_->SetTransform(D3DTS_WORLD, &world);
        device_->SetTexture(0, font.texture.object);
        device_->SetFVF(kFontVertexFvf);
    }
    ~TextFrame() { device_->SetTransform(D3DTS_WORLD, &saved_); }
    TextFrame(const TextFrame&) = delete;
    TextFrame& operator=(const TextFrame&) = delete;

private:
    IDirect3DDevice9* device_;
    D3DMATRIX saved_{};
};

// One glyph's quad, corners top-left, top-right, bottom-left, bottom-right
// in the text frame (x along the line, y down the page): clockwise on
// screen, so text survives Direct3D's default culling. `left` is the quad's
// left edge relative to the cursor; in circle mode the corners turn by
// `angle` about the cursor.
void drawGlyph(IDirect3DDevice9* device, const TextureFont& font, const FontGlyph& g, float cx, float cy, float left,
               bool rotate, float angle) {
    // Units are glyph pixels divided by font.size, and the quad is 2 * hx wide. Example: size 32,
    // width 20 and padX 4 give w 16 and hx 0.5, so x runs from left to left + 1, and u covers
    // texture pixels g.x .. g.x + 16.
    const float size = float(font.size);
    const int32_t w = g.width - font.padX, h = g.height - font.padY;
    // With size 32, yOffset 8, padY 4 and h 16, lift is 20, so y runs from -36/32 to -4/32 and the
    // glyph sits above the cursor line (y grows downward).
    const int32_t lift = font.size - g.yOffset - font.padY;
    const float hx = float(w) / size;
    const float x0 = left, x1 = left + 2 * hx;
    const float y0 = float(-lift - h) / size, y1 = float(h - lift) / size;
    const float u0 = float(g.x) / float(font.textureWidth), u1 = float(g.x + w) / float(font.textureWidth);
    const float v0 = float(g.y) / float(font.textureHeight), v1 = float(g.y + h) / float(font.textureHeight);
    const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    const float c = rotate ? std::cos(angle) : 1.0f, s = rotate ? std::sin(angle) : 0.0f;
    FontVertex quad[4];
    for (int k = 0; k < 4; ++k) {
        const float x = corners[k][0], y = corners[k][1];
        // A plain 2D rotation of each corner about the cursor, so the glyph turns with its place
        // on the circle.
        const float rx = rotate ? x * c - y * s : x, ry = rotate ? y * c + x * s : y;
        quad[k] = {rx + cx, ry + cy, 0.0f, corners[k][2], corners[k][3]};
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FontVertex));
}

enum class Layout { Line, Block, Circle };

struct LayoutArgs {
    Layout layout = Layout::Line;
    float advance = 0;     // replaces each glyph's own when > 0
    float lineSpacing = 0; // replaces 2 when > 0
    float originX = 0, originY = 0;
    float blockWidth = 0, blockHeight = 0;
    float radius = 0, drawSize = 1, startAngle = 0;
};

void layOut(IDirect3DDevice9* device, const TextureFont& font, const std::string& text, const LayoutArgs& a) {
    const float size = float(font.size);
    const bool circle = a.layout == Layout::Circle;
    // Divided by drawSize because the frame's scaling already multiplies every text unit by the
    // size.
    const float ring = a.radius / a.drawSize; // the radius in text units
    float cx = a.originX, cy = a.originY, angle = a.startAngle;
    const auto lineBreak = [&] {
        cx = a.originX;
        cy += a.lineSpacing > 0 ? a.lineSpacing : 2.0f;
    };
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        // Checked before each byte: once the cursor y has passed blockHeight, the rest of the text
        // is dropped.
        if (a.layout == Layout::Block && a.blockHeight < cy)
            break;
        // Stops after just under one turn, 6.2 radians past the start, so glyphs do not wrap onto
        // the first ones.
        if (circle && angle >= a.startAngle + 6.2f)
            break;
        const FontGlyph& g = font.glyphs[code];
        // A byte without a glyph only moves the cursor: by 1.2 * advance in line mode, which is
        // 0.36 with no fixed advance. On the circle the angle grows by atan2 of twice that step.
        // This test runs first, so '^' breaks a line only when the font has a glyph for it.
        if (!g.present && code != '\n') {
            const float advance = a.advance > 0 ? a.advance : 0.3f;
            if (circle)
                angle += std::atan2(2.0f * 1.2f * advance, ring);
            else
                cx += 1.2f * advance;
            continue;
        }
        if (code == '\n' || code == '^') {
            lineBreak();
            continue;
        }
        const float hx = float(g.width - font.padX) / size;
        if (circle) {
            // The glyph sits on the ring at (sin, -cos) * ring: angle 0 is straight up and growing
            // angles go clockwise. The line cursor cx, cy is not used here.
            const float px = std::sin(angle) * ring, py = -std::cos(angle) * ring;
            // left = -hx centres the quad on its point, spanning -hx..hx.
            drawGlyph(device, font, g, px, py, -hx, true, angle);
        } else {
            drawGlyph(device, font, g, cx, cy, -hx, false, 0.0f);
        }
        // The default step is the glyph's full quad width 2 * hx, and the 1.2 factor adds 20 per
        // cent spacing: hx 0.5 moves cx by 1.2.
        const float advance = a.advance > 0 ? a.advance : 2.0f * hx;
        if (circle)
            angle += std::atan2(1.2f * advance, ring);
        else
            cx += 1.2f * advance;
        // Tested after drawing, so the glyph that crosses the right edge is still drawn and the
        // break comes before the next one.
        if (a.layout == Layout::Block && a.originX + a.blockWidth < cx)
            lineBreak();
    }
}

bool drawable(const Runtime& rt, const TextureFont& font) { return rt.device && font.loaded && font.size > 0; }

} // namespace

void drawCharacter(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size,
                   const std::string& text) {
    if (!drawable(rt, font) || text.empty())
        return;
    // Only the first byte is drawn, with left 0 so the quad starts at the position instead of
    // centring on it, using the camera basis without the fudge.
    const FontGlyph& g = font.glyphs[static_cast<unsigned char>(text[0])];
    if (!g.present)
        return;
    TextFrame frame(rt, font, position, size, false);
    drawGlyph(rt.device, font, g, 0.0f, 0.0f, 0.0f, false, 0.0f);
}

void drawString(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size,
                const std::string& text) {
    // advance and lineSpacing of 0 make layOut use each glyph's own width and a line step of 2.
    drawStringFixed(rt, font, position, size, 0.0f, 0.0f, text);
}

void drawStringFixed(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size, float advance,
                     float lineSpacing, const std::string& text) {
    if (!drawable(rt, font))
        return;
    TextFrame frame(rt, font, position, size, true);
    LayoutArgs a;
    a.advance = advance;
    a.lineSpacing = lineSpacing;
    layOut(rt.device, font, text, a);
}

void drawTextBlock(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, const D3DXVECTOR3& blockOrigin,
                   const D3DXVECTOR3& blockSize, float size, float advance, float lineSpacing,
                   const std::string& text) {
    if (!drawable(rt, font))
        return;
    TextFrame frame(rt, font, position, size, true);
    LayoutArgs a;
    a.layout = Layout::Block;
    a.advance = advance;
    a.lineSpacing = lineSpacing;
    a.originX = blockOrigin.x;
    a.originY = blockOrigin.y;
    // The height test compares the block's size, not origin + size, with
    // the cursor: data sets were laid out against that.
    a.blockWidth = blockSize.x;
    a.blockHeight = blockSize.y;
    layOut(rt.device, font, text, a);
}

void drawStringCircle(Runtime& rt, const TextureFont& font, const D3DXVECTOR3& position, float size, float radius,
                      float startAngle, const std::string& text) {
    if (!drawable(rt, font))
        return;
    TextFrame frame(rt, font, position, size, true);
    LayoutArgs a;
    a.layout = Layout::Circle;
    a.radius = radius;
    // Kept so layOut can turn the radius into text units.
    a.drawSize = size;
    a.startAngle = startAngle;
    layOut(rt.device, font, text, a);
}

} // namespace dp
