#pragma once
// Text outlines for extruded text: FreeType glyphs, unhinted, one em = 1.0,
// advances without kerning, baseline at y = 0, curves flattened to a chord
// deviation. Each point records whether the outline turns sharply there
// (a corner, where the side walls split their normals) or runs smoothly
// (inside a curve, or where two pieces meet tangentially).

#include <cstddef>
#include <string>
#include <vector>

namespace dp::text {

struct Point {
    double x = 0, y = 0;
    bool corner = false;
};

struct Contour {
    std::vector<Point> points; // closed: the last point joins the first
};

struct Outline {
    std::vector<Contour> contours;
    // True when filled regions lie to the right of their contours (y up),
    // as TrueType draws outer contours clockwise.
    bool fillOnRight = true;
};

// False (with a reason) when the font file cannot be read. Characters the
// font has no outline for (spaces, missing glyphs) add only their advance.
bool buildOutline(const std::string& fontPath, int faceIndex, const std::u16string& text, double deviation,
                  Outline& out, std::string& error);

// Flattening of one quadratic or cubic piece (for tests): points after the
// start, the end included, so that no point of the curve lies farther than
// `deviation` from the polyline.
void flattenQuadratic(const Point& p0, const Point& c, const Point& p1, double deviation, std::vector<Point>& out);
void flattenCubic(const Point& p0, const Point& c0, const Point& c1, const Point& p1, double deviation,
                  std::vector<Point>& out);

// Triangles covering the outline by the non-zero winding rule, in the plane
// (GLU's tessellator). `vertices` receives the contour points first, in
// order, then any points the tessellator adds where contours cross.
bool tessellate(const Outline& outline, std::vector<Point>& vertices, std::vector<unsigned>& triangles);

} // namespace dp::text
