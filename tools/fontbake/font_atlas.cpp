/*
 * Renders chosen bytes of a code page with FreeType and packs them into a power-of-two RGBA atlas.
 * The texels are white, and the alpha channel holds glyph coverage. Each byte is mapped to its
 * Unicode character through iconv, then loaded and rendered. Its bitmap is copied into a Cell,
 * because the face is released before packing. The atlas size is found by trying areas in
 * ascending order, with a shelf packer deciding whether the cells fit. The glyphs are then drawn
 * into the atlas and their cells recorded in the description, indexed by byte.
 */
#include "font_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace dp::fontbake {

namespace {

// The Unicode character of one byte in the code page, or -1 when the code
// page has none (five bytes of Windows-1252 are unassigned).
int32_t characterOf(iconv_t convert, int code) {
    // The byte is converted on its own and must give exactly one 4-byte UTF-32 value; any other
    // result counts as no character.
    char in = char(code);
    uint32_t out = 0;
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(&out);
    size_t inLeft = 1, outLeft = sizeof out;
    // Resetting the conversion state first keeps one byte's result from depending on the byte
    // converted before it.
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    if (iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 0)
        return -1;
    return int32_t(out);
}

// One glyph's cell. `advance` is its drawn width and the whole face shares one cell height. The
// coverage is copied out of FreeType's glyph slot because the next glyph load overwrites that
// slot.
struct Cell {
    int code;
    int advance;        // texels: the drawn width
    int x = 0, y = 0;   // where the cell's drawn area starts in the atlas
    FT_Bitmap bitmap{}; // copied rows below
    std::vector<uint8_t> coverage;
    int bitmapLeft = 0, bitmapTop = 0, bitmapWidth = 0, bitmapRows = 0;
};

// Shelf packing of cells of one height: true when all fit in w x h.
bool pack(std::vector<Cell>& cells, int cellHeight, int pad, int w, int h) {
    // Each cell starts `pad` texels after the previous one, and each row `cellHeight + pad` below
    // the last. With w = 16, pad = 2 and advance 5, cells sit at x = 2 and x = 9; a third would
    // need 16 + 5 + 2 texels, so it wraps to the next row.
    int x = pad, y = pad;
    for (Cell& c : cells) {
        // A cell wider than the atlas less both pads can never fit, whatever the height.
        if (c.advance + pad > w - pad)
            return false;
        if (x + c.advance + pad > w) {
            x = pad;
            y += cellHeight + pad;
        }
        if (y + cellHeight + pad > h)
            return false;
        c.x = x;
        c.y = y;
        x += c.advance + pad;
    }
    return true;
}

} // namespace

// Accepts comma-separated single bytes or "first-last" ranges inside 0 to 255. Repeated bytes are
// kept once and the result is sorted, so "65,60-66" gives 60 through 66. Stream extraction skips
// spaces, so "32 - 126" is also accepted.
bool parseCodeRanges(const std::string& text, std::vector<int>& codes) {
    codes.clear();
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int first = 0, last = 0;
        char dash = 0, extra = 0;
        std::stringstream one(part);
        if (!(one >> first))
            return false;
        if (one >> dash) {
            // After the dash, the number must be the last thing in the part, so "1-2-3" is
            // rejected.
            if (dash != '-' || !(one >> last) || (one >> extra))
                return false;
        } else {
            last = first;
        }
        if (first < 0 || last > 255 || first > last)
            return false;
        for (int c = first; c <= last; ++c)
            if (std::find(codes.begin(), codes.end(), c) == codes.end())
                codes.push_back(c);
    }
    std::sort(codes.begin(), codes.end());
    // Input that names no byte at all is refused.
    return !codes.empty();
}

bool bakeFont(const BakeOptions& options, BakedFont& out, std::string& error) {
    const char* from = options.codepage == "cp1252" ? "CP1252" : options.codepage == "latin1" ? "ISO-8859-1" : nullptr;
    if (!from) {
        error = "unknown code page \"" + options.codepage + "\" (cp1252 or latin1)";
        return false;
    }
    if (options.pixels < 2 || options.pixels > 512 || options.pad < 0 || options.pad > 64) {
        error = "pixels must be 2 ... 512 and the pad 0 ... 64";
        return false;
    }
    // UTF-32LE output matches the single little-endian 32-bit value that characterOf reads back.
    iconv_t convert = iconv_open("UTF-32LE", from);
    if (convert == iconv_t(-1)) {
        error = std::string("no converter from ") + from;
        return false;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, options.fontFile.c_str(), 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(options.pixels))) {
        error = "cannot open \"" + options.fontFile + "\" as a font of " + std::to_string(options.pixels) + " pixels";
        if (library)
            FT_Done_FreeType(library);
        iconv_close(convert);
        return false;
    }
    // FreeType metrics are 26.6 fixed point; adding 63 before shifting rounds up, so an ascender
    // of 1000 (15.6 pixels) gives 16 texels.
    const int ascender = int((face->size->metrics.ascender + 63) >> 6);
    const int descender = int((-face->size->metrics.descender + 63) >> 6);
    // Every cell is the same height: the rounded ascender plus the rounded descender.
    const int cellHeight = ascender + descender;

    std::vector<Cell> cells;
    for (int code : options.codes) {
        const int32_t character = characterOf(convert, code);
        // Glyph index 0 is the font's missing glyph, so bytes without a character and characters
        // the font lacks are both skipped.
        const FT_UInt index = character < 0 ? 0 : FT_Get_Char_Index(face, FT_ULong(character));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER)) {
            out.skipped.push_back(code);
            continue;
        }
        const FT_GlyphSlot g = face->glyph;
        Cell c;
        c.code = code;
        // The advance is rounded to the nearest texel and is at least 1, so no cell has zero
        // width.
        c.advance = std::max(1, int((g->advance.x + 32) >> 6));
        c.bitmapLeft = g->bitmap_left;
        c.bitmapTop = g->bitmap_top;
        c.bitmapWidth = int(g->bitmap.width);
        c.bitmapRows = int(g->bitmap.rows);
        c.coverage.resize(size_t(c.bitmapWidth) * size_t(c.bitmapRows));
        // Rows are copied one at a time, because the slot's row pitch need not equal its width.
        for (int row = 0; row < c.bitmapRows; ++row)
            std::memcpy(c.coverage.data() + size_t(row) * size_t(c.bitmapWidth),
                        g->bitmap.buffer + ptrdiff_t(row) * g->bitmap.pitch, size_t(c.bitmapWidth));
        cells.push_back(std::move(c));
    }
    // All glyph data has been copied by now, so FreeType and the converter are released before
    // packing.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    iconv_close(convert);

    // The smallest power-of-two atlas by area; of equal areas the squarest,
    // then the wider.
    int w = 16, h = 16;
    // Each area is twice the last, starting at 16 x 16. For 512 the widths are 16 and 32; both
    // aspects are equally far from square, so the wider 32 x 16 is tried first. For 1024, 32 x 32
    // comes first.
    for (int area = 256;; area *= 2) {
        std::vector<int> widths;
        // Each side is at least 16 and at most 8192.
        for (int width = 16; width <= area / 16; width *= 2)
            if (width <= 8192 && area / width <= 8192)
                widths.push_back(width);
        std::sort(widths.begin(), widths.end(), [&](int a, int b) {
            const int da = std::abs(std::ilogb(a) - std::ilogb(area / a)), db = std::abs(std::ilogb(b) - std::ilogb(area / b));
            return da != db ? da < db : a > b;
        });
        bool placed = false;
        for (int width : widths)
            if (pack(cells, cellHeight, options.pad, width, area / width)) {
                w = width;
                h = area / width;
                placed = true;
                break;
            }
        if (placed)
            break;
        if (area >= 8192 * 8192) {
            error = "the glyphs do not fit an 8192 x 8192 atlas";
            return false;
        }
    }
    // Places the cells again at the chosen size, so their positions belong to that atlas.
    pack(cells, cellHeight, options.pad, w, h);

    out.width = w;
    out.height = h;
    out.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255; // white, clear
    MiniFontDescription& d = out.description;
    d.size = options.pixels;
    d.padX = options.pad;
    d.padY = options.pad;
    d.textureWidth = w;
    d.textureHeight = h;
    for (const Cell& c : cells) {
        // The glyph inside its advance cell, bearings as FreeType gives them;
        // ink outside the cell is cut so it never reaches a neighbour.
        for (int row = 0; row < c.bitmapRows; ++row)
            for (int col = 0; col < c.bitmapWidth; ++col) {
                // The glyph's top row sits `ascender - bitmapTop` texels below the cell top; with
                // ascender 26 and bitmapTop 20, it starts 6 texels down.
                const int x = c.bitmapLeft + col, y = ascender - c.bitmapTop + row;
                if (x < 0 || x >= c.advance || y < 0 || y >= cellHeight)
                    continue;
                out.rgba[(size_t(c.y + y) * size_t(w) + size_t(c.x + x)) * 4 + 3] =
                    c.coverage[size_t(row) * size_t(c.bitmapWidth) + size_t(col)];
            }
        // Glyphs are indexed by byte value, so bytes not baked keep `present` unset.
        FontGlyph& g = d.glyphs[size_t(c.code)];
        g.present = true;
        g.x = c.x;
        g.y = c.y;
        // The recorded size includes one pad, so a cell reaches up to its neighbour's start.
        g.width = c.advance + options.pad;
        g.height = cellHeight + options.pad;
        // The quad's top lies (g + h) / size above the line, with
        // g = size - yOffset - pad; the baseline is `ascender` texels (2 /
        // size units each) below the top, so it lands on the line when
        // g = 2 * ascender - h.
        g.yOffset = options.pixels - options.pad - 2 * ascender + cellHeight;
    }
    return true;
}

} // namespace dp::fontbake
