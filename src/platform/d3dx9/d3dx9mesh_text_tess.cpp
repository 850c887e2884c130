// The caps of extruded text through GLU's tessellator. This is the only
// file that includes glu.h (which includes gl.h); the tessellator needs no
// GL context.
#include "platform/d3dx9/d3dx9mesh_text_outline.h"

#include <GL/glu.h>

#include <array>
#include <deque>

namespace dp::text {
namespace {

// Per-call state, handed to GLU as the polygon data so that every callback gets it. `pending`
// gathers vertex indices until three make a triangle. `combined` holds the indices of points made
// where contours cross.
struct TessState {
    std::vector<Point>* vertices;
    std::vector<unsigned>* triangles;
    std::deque<unsigned> combined; // stable storage for indices handed to GLU
    std::vector<unsigned> pending;
    bool failed = false;
};

void GLAPIENTRY onBegin(GLenum, void*) {}

// Each `vertex` is the address of an unsigned index, given either to gluTessVertex or by
// onCombine. With only independent triangles coming out, every three consecutive vertices form one
// triangle.
void GLAPIENTRY onVertex(void* vertex, void* data) {
    auto* s = static_cast<TessState*>(data);
    s->pending.push_back(*static_cast<unsigned*>(vertex));
    if (s->pending.size() == 3) {
        s->triangles->insert(s->triangles->end(), s->pending.begin(), s->pending.end());
        s->pending.clear();
    }
}

// Registering an edge-flag callback makes GLU emit independent triangles only.
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

// A crossing point is appended after all contour points with `corner` false, keeping only x and y.
// Its new index is stored in the deque, and that address goes back to GLU as the vertex data.
void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto* s = static_cast<TessState*>(data);
    s->vertices->push_back({coords[0], coords[1], false});
    s->combined.push_back(unsigned(s->vertices->size() - 1));
    *out = &s->combined.back();
}

void GLAPIENTRY onError(GLenum, void* data) { static_cast<TessState*>(data)->failed = true; }

} // namespace

bool tessellate(const Outline& outline, std::vector<Point>& vertices, std::vector<unsigned>& triangles) {
    vertices.clear();
    triangles.clear();
    // Deques, so the addresses passed to gluTessVertex stay valid until gluTessEndPolygon, when
    // GLU reads them.
    std::deque<std::array<GLdouble, 3>> coords;
    std::deque<unsigned> indices;
    for (const Contour& c : outline.contours)
        for (const Point& p : c.points)
            vertices.push_back(p);
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return false;
    TessState state{&vertices, &triangles, {}, {}, false};
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(onBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(onVertex));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(onError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // A fixed normal sets the plane and its orientation, so GLU does not derive them from the
    // points.
    gluTessNormal(tess, 0, 0, 1);
    gluTessBeginPolygon(tess, &state);
    // Numbers the points in the same order as the copy into `vertices` above, so each index names
    // its copy.
    unsigned next = 0;
    for (const Contour& c : outline.contours) {
        gluTessBeginContour(tess);
        for (const Point& p : c.points) {
            coords.push_back({p.x, p.y, 0.0});
            indices.push_back(next++);
            gluTessVertex(tess, coords.back().data(), &indices.back());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // Failure shows only through the error callback, and triangles gathered before an error stay
    // in `triangles`.
    return !state.failed;
}

} // namespace dp::text
