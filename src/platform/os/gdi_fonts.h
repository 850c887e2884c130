#pragma once
// The few GDI font calls extruded text uses: a device context, a font made
// from a face name and selected into it. Face names are resolved through
// fontconfig the way the Windows font mapper treats the request the player
// makes (weight 400, roman, TrueType outlines): the named family when it is
// installed, otherwise the closest substitute, with one warning per name.

#include "platform/d3d9/windows_types.h"

#include <string>

struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;

#define FW_NORMAL 400
#define DEFAULT_CHARSET 1
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define ANTIALIASED_QUALITY 4

HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// Null when no font at all can be found. Only the face name, weight and
// italic flag are looked at.
HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);

namespace dp {

// The font file a face name resolves to.
struct FontFile {
    std::string path;
    int index = 0; // face index within the file
};

// The font selected into a device context, or false.
bool selectedFontFile(HDC hdc, FontFile& out);

// For tests: a font made straight from a file, bypassing the font set.
HFONT createFontFromFile(const std::string& path, int index = 0);

} // namespace dp
