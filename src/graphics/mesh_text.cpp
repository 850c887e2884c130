// Extruded text and the letter cache. Names and texts are byte strings read
// as Windows-1252, as the ANSI conversion of the Windows player does; face
// names are cut to the 31 characters a font request holds and texts to the
// 1023 characters of the conversion buffer.
#include "core/runtime.h"
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "graphics/resource_handles.h"
#include "platform/d3dx9/d3dx9mesh.h"

namespace dp {

std::u16string fromWindows1252(const std::string& bytes, size_t maxChars) {
    // 0x80 .. 0x9F differ from Latin-1; the five unassigned codes map to themselves.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string out;
    for (unsigned char c : bytes) {
        if (c == 0 || out.size() >= maxChars)
            break; // the C string ends at its first NUL
        out += c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t(c);
    }
    return out;
}

MeshHandle createText(Runtime& rt, const std::string& text, const std::string& face, float extrusion) {
    MeshHandle handle;
    if (!rt.device)
        return handle;
    const std::u16string faceName = fromWindows1252(face, 31);
    const std::u16string wide = fromWindows1252(text, 1023);
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, faceName.c_str());
    if (font) {
        HGDIOBJ previous = SelectObject(dc, font);
        ID3DXMesh* mesh = nullptr;
        if (SUCCEEDED(D3DXCreateTextW(rt.device, dc, wide.c_str(), 0.001f, extrusion, &mesh, nullptr, nullptr)))
            bindCreated(rt, handle, mesh);
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
    return handle;
}

MeshHandle createFontLetter(Runtime& rt, const std::string& text, const std::string& face) {
    MeshState& state = rt.get<MeshState>();
    const int8_t key = text.empty() ? 0 : int8_t(text[0]);
    auto it = state.letterCache.find(key);
    if (it != state.letterCache.end())
        return it->second; // the face name is not looked at
    const char letter = key == ' ' ? '_' : char(key);
    MeshHandle made = createText(rt, std::string(1, letter), face, 0.1f);
    state.letterCache[key] = made;
    return made;
}

} // namespace dp
