/*
 * Provides a minimal GDI font API. Device contexts and fonts are heap objects. CreateFontW
 * resolves a face name through fontconfig to a font file and face index, SelectObject stores a
 * font in a context, and selectedFontFile reads the file back. The caller owns fonts and frees
 * them with DeleteObject, and frees contexts with ReleaseDC. A context holds its selected font
 * without owning it.
 */
#include "platform/os/gdi_fonts.h"
#include "platform/os/wide_text.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cctype>
#include <cstring>
#include <set>

struct HFONT__ {
    dp::FontFile file;
};

struct HDC__ {
    HFONT selected = nullptr;
};

namespace {


// Compares the requested and matched family names ignoring case, to tell whether fontconfig picked
// a substitute.
bool sameFamily(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Names already warned about: the font set is the machine's, so is this.
std::set<std::string>& warnedNames() {
    static std::set<std::string> names;
    return names;
}

} // namespace

HDC GetDC(HWND) { return new HDC__; }

int ReleaseDC(HWND, HDC hDC) {
    delete hDC;
    return 1;
}

HFONT CreateFontW(int, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCWSTR faceName) {
    const std::string face = dp::utf8FromWide(faceName);
    // When FcInit fails there is no font set to search, so no font is made.
    if (!FcInit())
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // A weight of zero or less falls back to 400, and FcWeightFromOpenType converts it to
    // fontconfig's weight scale.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : FW_NORMAL));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Applies configuration substitutions, then defaults, to fill in the pattern before
    // FcFontMatch uses it.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    HFONT font = nullptr;
    // A match without a file path yields no font, and null is returned.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        font = new HFONT__{{reinterpret_cast<const char*>(file), index}};
        FcPatternGetString(match, FC_FAMILY, 0, &family);
        const char* used = family ? reinterpret_cast<const char*>(family) : "?";
        // The insert succeeds only the first time, so each missing face name is warned about once
        // per process.
        if (!sameFamily(face, used) && warnedNames().insert(face).second)
            std::fprintf(stderr, "demoplayer: font \"%s\" is not installed; using \"%s\" instead\n", face.c_str(),
                         used);
    }
    FcPatternDestroy(match);
    return font;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    if (!hdc)
        return nullptr;
    HFONT previous = hdc->selected;
    // The previous font is returned, not deleted, because the caller still owns it.
    hdc->selected = static_cast<HFONT>(h);
    return previous;
}

BOOL DeleteObject(HGDIOBJ ho) {
    delete static_cast<HFONT>(ho);
    return TRUE;
}

namespace dp {

bool selectedFontFile(HDC hdc, FontFile& out) {
    if (!hdc || !hdc->selected)
        return false;
    out = hdc->selected->file;
    return true;
}

HFONT createFontFromFile(const std::string& path, int index) { return new HFONT__{{path, index}}; }

} // namespace dp
