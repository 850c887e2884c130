/*
 * Turns a UTF-16 string into closed polygon contours in em units. FreeType loads each glyph
 * unscaled and unhinted, and its outline callbacks collect line, quadratic and cubic pieces per
 * contour. Each glyph is shifted along x by the advances before it. Each contour's joins are then
 * marked as corners where the tangent turns sharply, and curves are flattened by midpoint
 * subdivision until they stay within the deviation. Repeated points are then merged. The first
 * glyph that has contours decides fillOnRight for the whole text.
 */
#include "platform/d3dx9/d3dx9mesh_text_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>

namespace dp::text {
namespace {

// Caps subdivision at 16 halvings, so a tiny deviation still ends, with at most 65536 segments per
// piece.
constexpr int kMaxSubdivision = 16;

double distanceToLine(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A zero-length chord has no direction, so the distance to its single point is used.
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    // Cross product over chord length gives the perpendicular distance: p (0,1), a (0,0), b (2,0)
    // gives |0·0 − 1·2| / 2 = 1.
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

Point mid(const Point& a, const Point& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, false}; }

// One piece of the outline as decomposed: control points after its start.
struct Piece {
    int order = 1; // 1 line, 2 quadratic, 3 cubic
    Point c0, c1, end;
};

struct Decomposer {
    // scale turns font units into ems; penX is the sum of advances so far, in ems.
    double scale = 1, penX = 0;
    std::vector<std::vector<Piece>> contours;
    // Parallel to contours: moveTo appends to both, so starts[k] is where contours[k] begins.
    std::vector<Point> starts;

    // Only x is shifted, so every glyph sits on one baseline.
    Point at(const FT_Vector* v) const { return {penX + double(v->x) * scale, double(v->y) * scale, false}; }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->contours.emplace_back();
    d->starts.push_back(d->at(to));
    // Returning 0 lets FreeType go on decomposing; a nonzero value would stop it.
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->contours.back().push_back({1, {}, {}, d->at(to)});
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->contours.back().push_back({2, d->at(control), {}, d->at(to)});
    return 0;
}
int cubicTo(const FT_Vector* c0, const FT_Vector* c1, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->contours.back().push_back({3, d->at(c0), d->at(c1), d->at(to)});
    return 0;
}

// Direction leaving a piece's start and arriving at its end.
void tangents(const Point& start, const Piece& p, double& sx, double& sy, double& ex, double& ey) {
    // For a line both directions are its chord; for a curve they are the first and last legs of
    // the control polygon, its tangents at the ends.
    const Point& first = p.order == 1 ? p.end : p.c0;
    const Point& last = p.order == 1 ? start : (p.order == 2 ? p.c0 : p.c1);
    sx = first.x - start.x;
    sy = first.y - start.y;
    ex = p.end.x - last.x;
    ey = p.end.y - last.y;
}

bool turns(double ax, double ay, double bx, double by) {
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // A zero-length direction cannot be compared, so it counts as a corner.
    if (la == 0 || lb == 0)
        return true;
    // More than about 10 degrees between the pieces: a corner.
    return (ax * bx + ay * by) / (la * lb) < 0.985;
}

} // namespace

void flattenQuadratic(const Point& p0, const Point& c, const Point& p1, double deviation, std::vector<Point>& out) {
    struct Item {
        Point a, c, b;
        int depth;
    };
    // An explicit stack replaces recursion; the first half is pushed last, so it is popped first
    // and points come out in order along the curve.
    std::vector<Item> stack{{p0, c, p1, 0}};
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        // The curve stays within half the control point's distance from the chord.
        if (it.depth >= kMaxSubdivision || distanceToLine(it.c, it.a, it.b) / 2 <= deviation) {
            // Only each accepted piece's end is emitted; the caller already has the start.
            out.push_back(it.b);
            continue;
        }
        // Splits at t = 1/2 by de Casteljau: midpoints of the control legs, then the midpoint of
        // those.
        const Point ac = mid(it.a, it.c), cb = mid(it.c, it.b), m = mid(ac, cb);
        stack.push_back({m, cb, it.b, it.depth + 1}); // second half after the first
        stack.push_back({it.a, ac, m, it.depth + 1});
    }
}

void flattenCubic(const Point& p0, const Point& c0, const Point& c1, const Point& p1, double deviation,
                  std::vector<Point>& out) {
    struct Item {
        Point a, c0, c1, b;
        int depth;
    };
    std::vector<Item> stack{{p0, c0, c1, p1, 0}};
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        // A cubic stays within 3/4 of its farthest control point's distance.
        const double d = std::fmax(distanceToLine(it.c0, it.a, it.b), distanceToLine(it.c1, it.a, it.b)) * 0.75;
        if (it.depth >= kMaxSubdivision || d <= deviation) {
            out.push_back(it.b);
            continue;
        }
        // Cubic de Casteljau split at t = 1/2: three leg midpoints, two of those, then the point
        // on the curve.
        const Point ab = mid(it.a, it.c0), bc = mid(it.c0, it.c1), cd = mid(it.c1, it.b);
        const Point abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
        stack.push_back({m, bcd, cd, it.b, it.depth + 1});
        stack.push_back({it.a, ab, abc, m, it.depth + 1});
    }
}

bool buildOutline(const std::string& fontPath, int faceIndex, const std::u16string& text, double deviation,
                  Outline& out, std::string& error) {
    // Reset first, so a failed call leaves an empty outline.
    out = Outline{};
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), faceIndex, &face) != 0 || !face->units_per_EM) {
        error = "cannot read the font file \"" + fontPath + "\"";
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    Decomposer d;
    // Example: with 2048 units per em, x = 1024 becomes 0.5.
    d.scale = 1.0 / face->units_per_EM;
    bool orientationKnown = false;
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; an
        // unpaired surrogate is looked up as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0) {
            if (!orientationKnown) {
                out.fillOnRight = FT_Outline_Get_Orientation(&face->glyph->outline) == FT_ORIENTATION_TRUETYPE;
                orientationKnown = true;
            }
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
        }
        // Added even for glyphs without outlines, so a space still moves the pen.
        d.penX += double(face->glyph->advance.x) * d.scale;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    for (size_t k = 0; k < d.contours.size(); ++k) {
        const std::vector<Piece>& pieces = d.contours[k];
        // A move with no pieces after it gives no contour.
        if (pieces.empty())
            continue;
        Contour contour;
        Point start = d.starts[k];
        // The join at each piece's start compares the previous piece's end
        // direction with this piece's start direction.
        std::vector<std::pair<double, double>> startDir(pieces.size()), endDir(pieces.size());
        // A first pass is needed because the join at piece 0 compares against the last piece's end
        // direction.
        Point s = start;
        for (size_t p = 0; p < pieces.size(); ++p) {
            tangents(s, pieces[p], startDir[p].first, startDir[p].second, endDir[p].first, endDir[p].second);
            s = pieces[p].end;
        }
        s = start;
        for (size_t p = 0; p < pieces.size(); ++p) {
            const size_t previous = (p + pieces.size() - 1) % pieces.size();
            Point joint = s;
            joint.corner = turns(endDir[previous].first, endDir[previous].second, startDir[p].first,
                                 startDir[p].second);
            contour.points.push_back(joint);
            std::vector<Point> flat;
            if (pieces[p].order == 1)
                flat.push_back(pieces[p].end);
            else if (pieces[p].order == 2)
                flattenQuadratic(s, pieces[p].c0, pieces[p].end, deviation, flat);
            else
                flattenCubic(s, pieces[p].c0, pieces[p].c1, pieces[p].end, deviation, flat);
            // Each piece yields at least its end point; that end repeats as the next joint, or as
            // the first point for the last piece.
            flat.pop_back(); // the end is the next piece's start
            for (Point& f : flat)
                f.corner = false;
            contour.points.insert(contour.points.end(), flat.begin(), flat.end());
            s = pieces[p].end;
        }
        // Drop repeated points (zero-length pieces); a repeat keeps the corner.
        std::vector<Point> clean;
        for (const Point& p : contour.points) {
            // Exact comparison: only bit-equal consecutive points are merged.
            if (!clean.empty() && clean.back().x == p.x && clean.back().y == p.y) {
                clean.back().corner = clean.back().corner || p.corner;
                continue;
            }
            clean.push_back(p);
        }
        // Removes a closing copy of the first point, which would otherwise give a zero-length
        // closing segment.
        while (clean.size() > 1 && clean.back().x == clean.front().x && clean.back().y == clean.front().y) {
            clean.front().corner = clean.front().corner || clean.back().corner;
            clean.pop_back();
        }
        // Fewer than three distinct points cannot enclose an area, so such a contour is dropped.
        if (clean.size() >= 3) {
            contour.points = std::move(clean);
            out.contours.push_back(std::move(contour));
        }
    }
    // Text without outlines still succeeds with no contours; createTextMesh rejects it later, when
    // tessellation yields no triangles.
    return true;
}

} // namespace dp::text
