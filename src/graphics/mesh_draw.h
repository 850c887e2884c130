#pragma once
// Drawing a mesh as the script method "void draw()" does: normalised
// normals on, then its subsets 0 .. n-1 (n from the subset-count table of
// file loads, 1 for meshes made any other way).

namespace dp {
class Runtime;
}
struct ID3DXMesh;

namespace dp {

void drawMesh(Runtime& rt, ID3DXMesh* mesh);

} // namespace dp
