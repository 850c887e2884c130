// D3DXLoadMeshFromXInMemory on our .x reader. D3DX publishes no vertex
// order; ours: each Mesh's vertices in file order, then the vertices split
// off for corners that need another normal, in first-use order; meshes in
// file order (frames depth first) collapse into one with their frame
// transforms applied; faces (never vertices) stably sorted by material.
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3d9/fvf.h"
#include "platform/d3dx9/d3dx9mesh_object.h"
#include "platform/d3dx9/d3dx9mesh_xload.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace dp {
namespace {

using xfile::Object;

// Thrown by the readers on malformed data, and turned into the `error` string by the two loaders.
struct LoadError {
    std::string message;
};

// Reads a Mesh's flattened numbers in order, never past their end.
class Cursor {
public:
    // `what` names the object in messages. The Object is held by reference, so it must outlive the
    // cursor.
    Cursor(const Object& o, const char* what) : o_(o), what_(what) {}
    double next() {
        if (at_ >= o_.numbers.size())
            throw LoadError{std::string(what_) + " ends early"};
        return o_.numbers[at_++];
    }
    // Reads a count and checks that it fits 0..UINT32_MAX and that count × numbersPerItem numbers
    // remain after it. For example, 4 vertices of 3 numbers need 12 left, and 10 left throws. A
    // numbersPerItem of 0 skips the size check, and the cast truncates fractions.
    uint32_t count(size_t numbersPerItem) {
        const double v = next();
        if (!(v >= 0 && v <= 4294967295.0) || (numbersPerItem > 0 && v * double(numbersPerItem) > double(left())))
            throw LoadError{std::string(what_) + " claims more items than it holds"};
        return uint32_t(v);
    }
    size_t left() const { return o_.numbers.size() - at_; }
    // The next `n` numbers, checked once.
    const double* take(size_t n) {
        if (n > left())
            throw LoadError{std::string(what_) + " ends early"};
        const double* p = o_.numbers.data() + at_;
        at_ += n;
        return p;
    }

private:
    const Object& o_;
    const char* what_;
    size_t at_ = 0;
};

// Values outside the DWORD range, and NaN, become 0. Fractions truncate.
DWORD toDword(double v) { return v >= 0 && v <= 4294967295.0 ? DWORD(v) : 0; }

struct Corner {
    uint32_t vertex;
    uint32_t normal; // index into the mesh's normals, or UINT32_MAX
};

// One Mesh object's data. The per-vertex vectors (positions, source, normals, uv pairs, colours,
// declBytes blocks of declData) grow together when a vertex splits, so they keep matching lengths.
// `triangles` index this part's positions only, and `faceMaterial` has one entry per triangle.
struct Part {
    std::vector<D3DXVECTOR3> positions;
    std::vector<uint32_t> source; // per vertex: the file's vertex it was made from
    std::vector<D3DXVECTOR3> normals; // per vertex, after splitting
    std::vector<float> uv;     // 2 per vertex
    std::vector<D3DCOLOR> colours;
    bool hasNormals = false, hasUv = false, hasColours = false;
    std::vector<uint32_t> triangles; // 3 per face
    std::vector<DWORD> faceMaterial;
    // DeclData: extra elements (offsets within their own block) and their
    // bytes, declBytes per vertex.
    std::vector<D3DVERTEXELEMENT9> declElements;
    UINT declBytes = 0;
    std::vector<uint8_t> declData;
};

struct Material {
    D3DMATERIAL9 mat{};
    std::string texture;
    bool hasTexture = false;
};

// The first direct child of that type. References are skipped.
const Object* childOfType(const Object& o, const char* type) {
    for (const Object& c : o.children)
        if (!c.isReference && c.type == type)
            return &c;
    return nullptr;
}

// Faces as one flat index list: face f has size(f) corners from start(f).
struct FaceList {
    std::vector<uint32_t> indices;
    std::vector<size_t> starts; // one more than there are faces
    size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
    size_t size(size_t f) const { return starts[f + 1] - starts[f]; }
    const uint32_t* face(size_t f) const { return indices.data() + starts[f]; }
};

// Layout: a face count, then for each face a corner count and that many indices, each below
// `limit`. For example, 2,3,0,1,2,4,0,2,3,1 gives starts {0,3,7}. Faces under three corners pass
// here, and readMesh drops them.
FaceList readFaces(Cursor& c, uint32_t limit, const char* what) {
    const uint32_t n = c.count(1);
    FaceList faces;
    faces.starts.reserve(size_t(n) + 1); // a face takes at least one number: count() checked it
    // count(1) checked n <= left(), so this never underflows.
    faces.indices.reserve(c.left() - n);  // every number left but the faces' counts, at most
    faces.starts.push_back(0);
    const double bound = double(limit);
    for (uint32_t f = 0; f < n; ++f) {
        const uint32_t corners = c.count(1);
        const double* values = c.take(corners);
        for (uint32_t k = 0; k < corners; ++k) {
            const double v = values[k];
            if (!(v >= 0 && v < bound))
                throw LoadError{std::string(what) + " refer to an index beyond their list"};
            faces.indices.push_back(uint32_t(v));
        }
        faces.starts.push_back(faces.indices.size());
    }
    return faces;
}

// `n` vectors of three numbers (count() checked that they are there).
std::vector<D3DXVECTOR3> readVectors(Cursor& c, uint32_t n) {
    const double* values = c.take(size_t(n) * 3);
    std::vector<D3DXVECTOR3> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = D3DXVECTOR3(float(values[i * 3]), float(values[i * 3 + 1]), float(values[i * 3 + 2]));
    return out;
}

// Number order: diffuse RGBA, power, specular RGB, emissive RGB. Ambient stays zero, and specular
// and emissive alpha are set to 1. The texture name is the first string of the first
// TextureFilename child.
Material readMaterial(const Object& m) {
    Cursor c(m, "Material");
    Material out;
    out.mat.Diffuse = {float(c.next()), float(c.next()), float(c.next()), float(c.next())};
    out.mat.Power = float(c.next());
    out.mat.Specular = {float(c.next()), float(c.next()), float(c.next()), 1.0f};
    out.mat.Emissive = {float(c.next()), float(c.next()), float(c.next()), 1.0f};
    if (const Object* t = childOfType(m, "TextureFilename"); t && !t->strings.empty()) {
        out.texture = t->strings[0];
        out.hasTexture = true;
    }
    return out;
}

// Reads the vertices and faces, then the optional normals, texture coordinates, colours, DeclData
// and material list. It then splits vertices whose corners need different normals, fans faces into
// triangles and, when asked, applies `world`. This mesh's materials are appended to the shared
// `materials`, so the face attributes are offset past the earlier meshes' materials.
Part readMesh(const Object& mesh, const xfile::Document& doc, std::vector<Material>& materials,
              const D3DXMATRIX& world, bool transform) {
    Part part;
    Cursor c(mesh, "Mesh");
    const uint32_t nVertices = c.count(3);
    part.positions = readVectors(c, nVertices);
    part.source.resize(nVertices);
    std::iota(part.source.begin(), part.source.end(), 0u);
    const FaceList faces = readFaces(c, nVertices, "Mesh faces");

    std::vector<D3DXVECTOR3> fileNormals;
    FaceList normalFaces;
    if (const Object* n = childOfType(mesh, "MeshNormals")) {
        Cursor nc(*n, "MeshNormals");
        const uint32_t count = nc.count(3);
        fileNormals = readVectors(nc, count);
        normalFaces = readFaces(nc, count, "MeshNormals faces");
        // Normals are assigned per corner, so the normal faces must match the Mesh faces one to
        // one.
        if (normalFaces.count() != faces.count())
            throw LoadError{"MeshNormals have another face count than the Mesh"};
        for (size_t f = 0; f < faces.count(); ++f)
            if (normalFaces.size(f) != faces.size(f))
                throw LoadError{"a MeshNormals face has another corner count than its Mesh face"};
        part.hasNormals = true;
    }
    // Vertices without coordinates keep (0,0), and coordinates beyond nVertices are ignored.
    part.uv.assign(size_t(nVertices) * 2, 0.0f);
    if (const Object* t = childOfType(mesh, "MeshTextureCoords")) {
        Cursor tc(*t, "MeshTextureCoords");
        const uint32_t count = tc.count(2);
        const double* values = tc.take(size_t(count) * 2);
        const size_t used = std::min<size_t>(count, nVertices) * 2;
        for (size_t i = 0; i < used; ++i)
            part.uv[i] = float(values[i]);
        part.hasUv = true;
    }
    // Opaque white by default. Each entry is an index plus RGBA (5 numbers), and entries whose
    // index is out of range are skipped.
    part.colours.assign(nVertices, 0xFFFFFFFFu);
    if (const Object* t = childOfType(mesh, "MeshVertexColors")) {
        Cursor cc(*t, "MeshVertexColors");
        const uint32_t count = cc.count(5);
        for (uint32_t i = 0; i < count; ++i) {
            const double index = cc.next();
            const D3DXCOLOR colour(float(cc.next()), float(cc.next()), float(cc.next()), float(cc.next()));
            if (index >= 0 && index < double(nVertices))
                part.colours[size_t(index)] = colour.toARGB();
        }
        part.hasColours = true;
    }

    // The element list (type, method, usage, usage index) comes first, then a dword count and the
    // raw dwords. Offsets are packed within the part's own block: for example, FLOAT2 then FLOAT3
    // give offsets 0 and 8 and declBytes 20. Only nVertices × declBytes bytes are read, and any
    // later dwords are ignored.
    if (const Object* dd = childOfType(mesh, "DeclData")) {
        Cursor dc(*dd, "DeclData");
        const uint32_t count = dc.count(4);
        for (uint32_t i = 0; i < count; ++i) {
            const DWORD type = toDword(dc.next()), method = toDword(dc.next()), usage = toDword(dc.next()),
                        usageIndex = toDword(dc.next());
            if (type >= D3DDECLTYPE_UNUSED || declTypeSize(BYTE(type)) == 0 || usage > D3DDECLUSAGE_SAMPLE ||
                usageIndex > 15 || method > 6)
                throw LoadError{"DeclData names an unknown vertex element"};
            if (part.declBytes + declTypeSize(BYTE(type)) > 255)
                throw LoadError{"DeclData elements larger than a vertex may be"};
            part.declElements.push_back(
                {0, WORD(part.declBytes), BYTE(type), BYTE(method), BYTE(usage), BYTE(usageIndex)});
            part.declBytes += declTypeSize(BYTE(type));
        }
        const uint32_t dwords = dc.count(1);
        if (uint64_t(dwords) * 4 < uint64_t(nVertices) * part.declBytes)
            throw LoadError{"DeclData holds less data than its vertices need"};
        part.declData.resize(size_t(nVertices) * part.declBytes);
        for (size_t i = 0; i < part.declData.size() / 4; ++i) {
            const uint32_t v = uint32_t(toDword(dc.next()));
            std::memcpy(part.declData.data() + i * 4, &v, 4);
        }
    }

    // Materials: this mesh's list, concatenated after the earlier meshes'.
    const DWORD materialBase = DWORD(materials.size());
    std::vector<DWORD> faceMaterials;
    if (const Object* list = childOfType(mesh, "MeshMaterialList")) {
        Cursor lc(*list, "MeshMaterialList");
        // Passing 0 only range-checks the count, since the materials are child objects, not
        // numbers.
        const uint32_t count = lc.count(0);
        const uint32_t nIndexes = lc.count(1);
        // Per-face material indices, not checked against `count`.
        for (uint32_t i = 0; i < nIndexes; ++i)
            faceMaterials.push_back(toDword(lc.next()));
        std::vector<Material> own;
        for (const Object& m : list->children) {
            // A referenced material is resolved by name. Only Material objects are taken, and at
            // most `count` of them.
            const Object* target = m.isReference ? findNamed(doc, m.name) : &m;
            if (target && target->type == "Material" && own.size() < count)
                own.push_back(readMaterial(*target));
        }
        // A list that names fewer materials than it counts: white ones.
        while (own.size() < count && own.size() < list->children.size() + 1024) {
            Material white;
            white.mat.Diffuse = {1, 1, 1, 1};
            own.push_back(white);
        }
        if (own.size() < count)
            throw LoadError{"MeshMaterialList counts far more materials than it holds"};
        materials.insert(materials.end(), own.begin(), own.end());
    }

    // Corners: a vertex takes the normal of its first corner; a corner that
    // needs another normal gets a copy of the vertex, appended.
    part.normals.assign(nVertices, D3DXVECTOR3{});
    // The first normal index each file vertex was used with; UINT32_MAX means not yet used.
    std::vector<uint32_t> normalOf(nVertices, UINT32_MAX);
    // Keyed by (vertex, normal), so a repeated pair reuses the same copy.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> splits;
    // Gives the vertex index for one corner. For example, vertex 4 first used with normal 0 keeps
    // index 4. Its use with normal 2 appends a copy (say at 10) carrying normal 2 and vertex 4's
    // uv, colour and DeclData bytes. A later (4,2) returns 10, and (4,0) returns 4. Without
    // normals, corners keep their file vertex.
    auto cornerVertex = [&](uint32_t v, uint32_t normal) -> uint32_t {
        if (!part.hasNormals)
            return v;
        if (normalOf[v] == UINT32_MAX) {
            normalOf[v] = normal;
            part.normals[v] = fileNormals[normal];
            return v;
        }
        if (normalOf[v] == normal)
            return v;
        auto [it, added] = splits.emplace(std::make_pair(v, normal), uint32_t(part.positions.size()));
        if (added) {
            part.positions.push_back(part.positions[v]);
            part.source.push_back(v);
            part.normals.push_back(fileNormals[normal]);
            part.uv.push_back(part.uv[v * 2]);
            part.uv.push_back(part.uv[v * 2 + 1]);
            part.colours.push_back(part.colours[v]);
            part.declData.insert(part.declData.end(), part.declData.begin() + ptrdiff_t(size_t(v) * part.declBytes),
                                 part.declData.begin() + ptrdiff_t(size_t(v + 1) * part.declBytes));
        }
        return it->second;
    };
    // A face of k ≥ 3 corners makes k − 2 fan triangles, and smaller faces make none.
    size_t triangleCount = 0;
    for (size_t f = 0; f < faces.count(); ++f)
        triangleCount += faces.size(f) >= 3 ? faces.size(f) - 2 : 0;
    part.triangles.reserve(triangleCount * 3);
    part.faceMaterial.reserve(triangleCount);
    std::vector<uint32_t> corner;
    for (size_t f = 0; f < faces.count(); ++f) {
        const uint32_t* face = faces.face(f);
        const size_t corners = faces.size(f);
        if (corners < 3)
            continue;
        // Without a list the faces keep attribute 0 (the mesh adds no material).
        DWORD material = 0;
        if (!faceMaterials.empty())
            material = materialBase + faceMaterials[std::min(f, faceMaterials.size() - 1)];
        corner.resize(corners);
        for (size_t k = 0; k < corners; ++k)
            corner[k] = cornerVertex(face[k], part.hasNormals ? normalFaces.face(f)[k] : 0);
        // A fan from corner 0: quad a,b,c,d gives (a,b,c) and (a,c,d).
        for (size_t k = 1; k + 1 < corners; ++k) {
            part.triangles.insert(part.triangles.end(), {corner[0], corner[k], corner[k + 1]});
            part.faceMaterial.push_back(material);
        }
    }

    // Positions go through `world` with the w divide. Normals use the inverse transpose, which
    // keeps them perpendicular under non-uniform scale, and are not renormalised. A singular
    // `world` leaves the normals untouched.
    if (transform) {
        D3DXMATRIX inverse, normalMatrix;
        const bool invertible = D3DXMatrixInverse(&inverse, nullptr, &world) != nullptr;
        D3DXMatrixTranspose(&normalMatrix, &inverse);
        for (D3DXVECTOR3& p : part.positions) {
            const D3DXVECTOR3 in = p;
            D3DXVec3TransformCoord(&p, &in, &world);
        }
        if (invertible)
            for (D3DXVECTOR3& n : part.normals) {
                const D3DXVECTOR3 in = n;
                D3DXVec3TransformNormal(&n, &in, &normalMatrix);
            }
    }
    return part;
}

// The parts' triangles, their vertex numbers offset by the parts before,
// stably sorted by material.
void writeFaces(MeshObject& mesh, const std::vector<Part>& parts, size_t faceCount) {
    std::vector<DWORD>& attributes = mesh.attributes();
    size_t f = 0;
    for (const Part& p : parts)
        for (DWORD m : p.faceMaterial)
            attributes[f++] = m;
    if (std::is_sorted(attributes.begin(), attributes.end())) {
        // One material, or faces already grouped by it: nothing moves.
        size_t k = 0;
        uint32_t base = 0;
        for (const Part& p : parts) {
            for (uint32_t i : p.triangles)
                mesh.setIndex(k++, base + i);
            base += uint32_t(p.positions.size());
        }
        return;
    }
    std::vector<uint32_t> triangles;
    triangles.reserve(faceCount * 3);
    uint32_t base = 0;
    for (const Part& p : parts) {
        for (uint32_t i : p.triangles)
            triangles.push_back(base + i);
        base += uint32_t(p.positions.size());
    }
    // A copy, since the loop below overwrites `attributes`.
    const std::vector<DWORD> faceMaterial = attributes;
    std::vector<size_t> order(faceCount);
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so faces of one material keep file order. For example, materials {1,0,1,0} give the
    // order {1,3,0,2}.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return faceMaterial[a] < faceMaterial[b]; });
    for (f = 0; f < faceCount; ++f) {
        for (size_t k = 0; k < 3; ++k)
            mesh.setIndex(f * 3 + k, triangles[order[f] * 3 + k]);
        attributes[f] = faceMaterial[order[f]];
    }
}

// Meshes in file order, frames depth first, each with its frame's world.
void collectMeshes(const xfile::Document& doc, std::vector<std::pair<const Object*, D3DXMATRIX>>& out) {
    // An explicit stack. Lists are pushed in reverse so they pop in file order.
    struct Item {
        const Object* o;
        D3DXMATRIX parent;
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::vector<Item> stack;
    for (auto it = doc.objects.rbegin(); it != doc.objects.rend(); ++it)
        stack.push_back({&*it, identity});
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        // Referenced objects are skipped, so a mesh reached only by reference is not loaded.
        // Children of objects other than frames are not visited.
        if (item.o->isReference)
            continue;
        if (item.o->type == "Mesh") {
            out.push_back({item.o, item.parent});
        } else if (item.o->type == "Frame") {
            D3DXMATRIX local = identity;
            // A matrix needs at least 16 numbers, or the frame uses identity. Extra numbers are
            // ignored.
            if (const Object* t = childOfType(*item.o, "FrameTransformMatrix"); t && t->numbers.size() >= 16) {
                float m[16];
                for (int i = 0; i < 16; ++i)
                    m[i] = float(t->numbers[size_t(i)]);
                local = D3DXMATRIX(m);
            }
            D3DXMATRIX world;
            // local × parent: the frame's own transform applies first, then its ancestors'.
            D3DXMatrixMultiply(&world, &local, &item.parent);
            for (auto it = item.o->children.rbegin(); it != item.o->children.rend(); ++it)
                stack.push_back({&*it, world});
        }
    }
}

HRESULT fail(std::string& error, std::string message) {
    error = std::move(message);
    return E_FAIL;
}

// One mesh made of the parts, with their materials in a buffer.
HRESULT buildMesh(const std::vector<Part>& parts, const std::vector<Material>& materials, DWORD options,
                  IDirect3DDevice9* device, ID3DXBuffer** materialsOut, DWORD* materialCount, ID3DXMesh** meshOut,
                  std::string& error) {

    // One part having an element turns it on for all. Parts without it write their defaults: zero
    // normals, (0,0) coordinates and white colours.
    bool normals = false, uv = false, colours = false;
    size_t vertexCount = 0, faceCount = 0;
    for (const Part& p : parts) {
        normals |= p.hasNormals;
        uv |= p.hasUv;
        colours |= p.hasColours;
        vertexCount += p.positions.size();
        faceCount += p.faceMaterial.size();
    }
    // For example, a file whose faces all have under three corners.
    if (faceCount == 0)
        return fail(error, "the meshes have no triangle");
    if (vertexCount > 0xFFFFFFF || faceCount > 0xFFFFFFF)
        return fail(error, "more vertices or faces than a mesh can hold");
    // The FVF element order matches the copies below: position 12, normal 12, diffuse 4, texture 8
    // bytes.
    const DWORD fvf = D3DFVF_XYZ | (normals ? D3DFVF_NORMAL : 0u) | (colours ? D3DFVF_DIFFUSE : 0u) |
                      (uv ? D3DFVF_TEX1 : 0u);
    // The layout: the FVF's elements, then every DeclData element (by usage
    // and index, first type seen) that the FVF part does not already have.
    D3DVERTEXELEMENT9 fvfDecl[MAX_FVF_DECL_SIZE];
    D3DXDeclaratorFromFVF(fvf, fvfDecl);
    std::vector<D3DVERTEXELEMENT9> layout(fvfDecl, fvfDecl + D3DXGetDeclLength(fvfDecl));
    UINT stride = D3DXGetDeclVertexSize(fvfDecl, 0);
    auto find = [&](BYTE usage, BYTE index) -> D3DVERTEXELEMENT9* {
        for (D3DVERTEXELEMENT9& e : layout)
            if (e.Usage == usage && e.UsageIndex == index)
                return &e;
        return nullptr;
    };
    // A DeclData element is added only for a new usage and index pair. A later part with the same
    // pair but another type shares the first one's slot, and the type check below skips its data.
    for (const Part& p : parts)
        for (const D3DVERTEXELEMENT9& e : p.declElements)
            if (!find(e.Usage, e.UsageIndex) && layout.size() < MAXD3DDECLLENGTH) {
                D3DVERTEXELEMENT9 added = e;
                added.Offset = WORD(stride);
                layout.push_back(added);
                stride += declTypeSize(e.Type);
            }
    layout.push_back(D3DDECL_END());
    ID3DXMesh* created = nullptr;
    if (FAILED(D3DXCreateMesh(DWORD(faceCount), DWORD(vertexCount), options, layout.data(), device, &created)))
        return fail(error, "the device could not make the mesh's buffers");
    auto* mesh = static_cast<MeshObject*>(created);
    uint8_t* out = mesh->vertices().data();
    for (const Part& p : parts) {
        for (size_t v = 0; v < p.positions.size(); ++v, out += stride) {
            size_t at = 0;
            std::memcpy(out, &p.positions[v], 12);
            at += 12;
            if (normals) {
                std::memcpy(out + at, &p.normals[v], 12);
                at += 12;
            }
            if (colours) {
                std::memcpy(out + at, &p.colours[v], 4);
                at += 4;
            }
            if (uv)
                std::memcpy(out + at, &p.uv[v * 2], 8);
            for (const D3DVERTEXELEMENT9& e : p.declElements) {
                const D3DVERTEXELEMENT9* target = find(e.Usage, e.UsageIndex);
                // Elements whose usage the FVF part already holds (offset below the FVF size) are
                // not copied, so the FVF value stays.
                if (target && target->Type == e.Type && target->Offset >= D3DXGetDeclVertexSize(fvfDecl, 0))
                    std::memcpy(out + target->Offset, p.declData.data() + v * p.declBytes + e.Offset,
                                declTypeSize(e.Type));
            }
        }
    }
    writeFaces(*mesh, parts, faceCount);
    mesh->commit();

    // The buffer holds the records, then each texture name with its terminator, and
    // pTextureFilename points into the same buffer. For example, two materials, one with a
    // 5-character name, take 2 × sizeof(D3DXMATERIAL) + 6 bytes.
    if (materialsOut && !materials.empty()) {
        size_t bytes = sizeof(D3DXMATERIAL) * materials.size();
        for (const Material& m : materials)
            if (m.hasTexture)
                bytes += m.texture.size() + 1;
        ID3DXBuffer* buffer = nullptr;
        D3DXCreateBuffer(DWORD(bytes), &buffer);
        auto* records = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
        char* names = reinterpret_cast<char*>(records + materials.size());
        for (size_t i = 0; i < materials.size(); ++i) {
            records[i].MatD3D = materials[i].mat;
            records[i].pTextureFilename = nullptr;
            if (materials[i].hasTexture) {
                std::memcpy(names, materials[i].texture.c_str(), materials[i].texture.size() + 1);
                records[i].pTextureFilename = names;
                names += materials[i].texture.size() + 1;
            }
        }
        *materialsOut = buffer;
    }
    // The count is reported even when no buffer was asked for.
    if (materialCount)
        *materialCount = DWORD(materials.size());
    *meshOut = mesh;
    return D3D_OK;
}

} // namespace

// Outputs are cleared first, so every failure leaves null pointers and a zero count.
HRESULT loadMeshFromXInMemory(const void* memory, DWORD size, DWORD options, IDirect3DDevice9* device,
                              ID3DXBuffer** materialsOut, DWORD* materialCount, ID3DXMesh** meshOut,
                              std::string& error) {
    if (materialsOut)
        *materialsOut = nullptr;
    if (materialCount)
        *materialCount = 0;
    if (!meshOut || !device || !memory)
        return D3DERR_INVALIDCALL;
    *meshOut = nullptr;
    xfile::Document doc;
    xfile::ReadError readError;
    if (!xfile::readXFile(static_cast<const uint8_t*>(memory), size, doc, readError))
        return fail(error, readError.describe());

    std::vector<std::pair<const Object*, D3DXMATRIX>> meshes;
    collectMeshes(doc, meshes);
    if (meshes.empty())
        return fail(error, "the file holds no mesh");
    std::vector<Part> parts;
    std::vector<Material> materials;
    try {
        // An identity world is not applied, so those meshes' normals stay exactly as read.
        for (const auto& [object, world] : meshes)
            parts.push_back(readMesh(*object, doc, materials, world, !D3DXMatrixIsIdentity(&world)));
    } catch (const LoadError& e) {
        return fail(error, e.message);
    }
    return buildMesh(parts, materials, options, device, materialsOut, materialCount, meshOut, error);
}

// Reads one mesh with no transform. `sourceVertex` is set only on success, with the split copies
// naming their original vertex.
HRESULT loadXMeshObject(const xfile::Document& doc, const xfile::Object& meshObject, DWORD options,
                        IDirect3DDevice9* device, ID3DXBuffer** materialsOut, DWORD* materialCount,
                        ID3DXMesh** meshOut, std::vector<uint32_t>& sourceVertex, std::string& error) {
    if (materialsOut)
        *materialsOut = nullptr;
    if (materialCount)
        *materialCount = 0;
    if (!meshOut || !device)
        return D3DERR_INVALIDCALL;
    *meshOut = nullptr;
    std::vector<Part> parts;
    std::vector<Material> materials;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    try {
        parts.push_back(readMesh(meshObject, doc, materials, identity, false));
    } catch (const LoadError& e) {
        return fail(error, e.message);
    }
    const HRESULT hr = buildMesh(parts, materials, options, device, materialsOut, materialCount, meshOut, error);
    if (SUCCEEDED(hr))
        sourceVertex = std::move(parts[0].source);
    return hr;
}

} // namespace dp

// Effect instances are never produced. Adjacency, 3 DWORDs per face with epsilon 0, comes from the
// finished mesh, so it follows the material-sorted face order.
HRESULT D3DXLoadMeshFromXInMemory(const void* memory, DWORD size, DWORD options, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                                  DWORD* materialCount, ID3DXMesh** mesh) {
    if (effectInstances)
        *effectInstances = nullptr;
    std::string error;
    const HRESULT hr = dp::loadMeshFromXInMemory(memory, size, options, device, materials, materialCount, mesh, error);
    if (adjacency) {
        *adjacency = nullptr;
        if (SUCCEEDED(hr)) {
            D3DXCreateBuffer((*mesh)->GetNumFaces() * 3 * sizeof(DWORD), adjacency);
            (*mesh)->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
        }
    }
    return hr;
}
