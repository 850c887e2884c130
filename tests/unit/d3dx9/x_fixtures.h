#pragma once
// Builders for the .x documents our tests, fuzz seeds and generators write:
// every fixture file is made here by our own code.

#include "platform/d3dx9/xfile/xfile_model.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace dp::xtest {

using xfile::Object;

struct V3 {
    float x, y, z;
};

inline Object object(std::string type, std::string name = {}) {
    Object o;
    o.type = std::move(type);
    o.name = std::move(name);
    return o;
}

inline Object reference(std::string name) {
    Object o;
    o.isReference = true;
    o.name = std::move(name);
    return o;
}

inline void addFaces(Object& o, const std::vector<std::vector<uint32_t>>& faces) {
    o.numbers.push_back(double(faces.size()));
    for (const auto& f : faces) {
        o.numbers.push_back(double(f.size()));
        for (uint32_t i : f)
            o.numbers.push_back(i);
    }
}

inline void addVectors(Object& o, const std::vector<V3>& vs) {
    o.numbers.push_back(double(vs.size()));
    for (const V3& v : vs) {
        o.numbers.push_back(v.x);
        o.numbers.push_back(v.y);
        o.numbers.push_back(v.z);
    }
}

inline Object mesh(const std::string& name, const std::vector<V3>& positions,
                   const std::vector<std::vector<uint32_t>>& faces) {
    Object o = object("Mesh", name);
    addVectors(o, positions);
    addFaces(o, faces);
    return o;
}

inline Object meshNormals(const std::vector<V3>& normals, const std::vector<std::vector<uint32_t>>& faces) {
    Object o = object("MeshNormals");
    addVectors(o, normals);
    addFaces(o, faces);
    return o;
}

inline Object textureCoords(const std::vector<std::pair<float, float>>& uv) {
    Object o = object("MeshTextureCoords");
    o.numbers.push_back(double(uv.size()));
    for (auto [u, v] : uv) {
        o.numbers.push_back(u);
        o.numbers.push_back(v);
    }
    return o;
}

inline Object material(float r, float g, float b, const std::string& name = {}) {
    Object o = object("Material", name);
    for (float v : {r, g, b, 1.0f, 8.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f})
        o.numbers.push_back(v);
    return o;
}

inline Object materialList(uint32_t count, const std::vector<uint32_t>& faceMaterials, std::vector<Object> materials) {
    Object o = object("MeshMaterialList");
    o.numbers.push_back(count);
    o.numbers.push_back(double(faceMaterials.size()));
    for (uint32_t m : faceMaterials)
        o.numbers.push_back(m);
    o.children = std::move(materials);
    return o;
}

inline Object frame(const std::string& name, const std::array<float, 16>& m, std::vector<Object> children) {
    Object f = object("Frame", name);
    Object t = object("FrameTransformMatrix");
    for (float v : m)
        t.numbers.push_back(v);
    f.children.push_back(std::move(t));
    for (Object& c : children)
        f.children.push_back(std::move(c));
    return f;
}

inline constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline std::array<float, 16> translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A unit cube (corners ±0.5) with one material per pair of opposite faces:
// 8 shared positions, faces as quads, 6 face normals (so each corner needs
// its own vertex), uvs per position, three materials.
inline Object threeMaterialCube() {
    const std::vector<V3> p = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                               {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // Clockwise seen from outside (Direct3D's front faces).
    const std::vector<std::vector<uint32_t>> faces = {
        {0, 3, 2, 1}, // -z
        {4, 5, 6, 7}, // +z
        {0, 4, 7, 3}, // -x
        {1, 2, 6, 5}, // +x
        {3, 7, 6, 2}, // +y
        {0, 1, 5, 4}, // -y
    };
    Object m = mesh("Cube", p, faces);
    m.children.push_back(meshNormals({{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
                                     {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}}));
    m.children.push_back(textureCoords({{0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}}));
    m.children.push_back(materialList(3, {0, 0, 1, 1, 2, 2},
                                      {material(1, 0, 0, "Red"), material(0, 1, 0), reference("Blue")}));
    return m;
}

// A document with a material declared at top level, a framed cube and a
// loose triangle: every construct the reader and loader handle.
inline xfile::Document sceneDocument() {
    xfile::Document doc;
    Object header = object("Header");
    header.numbers = {1, 0, 1};
    doc.objects.push_back(header);
    doc.objects.push_back(material(0, 0, 1, "Blue"));
    Object inner = frame("Inner", translation(0, 2, 0), {threeMaterialCube()});
    doc.objects.push_back(frame("Outer", translation(1, 0, 0), {std::move(inner)}));
    doc.objects.push_back(mesh("Triangle", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}));
    return doc;
}

// A framed triangle with one animation set (rotation, position and matrix
// keys) and its ticks per second: seeds for the fuzzer.
inline xfile::Document animatedDocument() {
    xfile::Document doc;
    Object ticks = object("AnimTicksPerSecond");
    ticks.numbers = {30};
    doc.objects.push_back(ticks);
    doc.objects.push_back(frame("Bone", translation(0, 1, 0), {mesh("M", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}})}));
    Object set = object("AnimationSet", "Run");
    Object anim = object("Animation");
    anim.children.push_back(reference("Bone"));
    Object rot = object("AnimationKey");
    rot.numbers = {0, 2, 0, 4, 1, 0, 0, 0, 30, 4, 0.7071068f, 0, 0, -0.7071068f};
    Object pos = object("AnimationKey");
    pos.numbers = {2, 2, 0, 3, 0, 0, 0, 60, 3, 1, 2, 3};
    Object mat = object("AnimationKey");
    mat.numbers = {4, 1, 15, 16};
    for (float v : kIdentity)
        mat.numbers.push_back(v);
    anim.children.push_back(rot);
    anim.children.push_back(pos);
    anim.children.push_back(mat);
    set.children.push_back(anim);
    doc.objects.push_back(set);
    return doc;
}

inline Object skinWeights(const std::string& bone, const std::vector<uint32_t>& vertices,
                          const std::vector<float>& weights, const std::array<float, 16>& offset) {
    Object o = object("SkinWeights");
    o.strings.push_back(bone);
    o.numbers.push_back(double(vertices.size()));
    for (uint32_t v : vertices)
        o.numbers.push_back(v);
    for (float w : weights)
        o.numbers.push_back(w);
    for (float v : offset)
        o.numbers.push_back(v);
    return o;
}

// A rotation key list (type 0) about z: angles in radians at ticks, stored
// as files store them (conjugated).
inline Object rotationKeysZ(const std::vector<std::pair<double, float>>& keys) {
    Object o = object("AnimationKey");
    o.numbers = {0, double(keys.size())};
    for (auto [tick, angle] : keys)
        for (double v : {tick, 4.0, double(std::cos(angle / 2)), 0.0, 0.0, double(-std::sin(angle / 2))})
            o.numbers.push_back(v);
    return o;
}

// A two-bone bar along +x from 0 to 2 (0.2 high, at z = 0): frame "Body"
// holds the mesh "Bar" and the chain Bone0 (at the origin) -> Bone1 (at
// x = 1). Vertices with x <= 0.5 follow Bone0, x = 1 both halves, x >= 1.5
// Bone1. The set "Bend" turns Bone1 about z from 0 to 90 degrees over one
// second (4800 ticks, the default rate) and holds it for another: a period
// of 2 s; from 1 s to 2 s the tip is at (1, 1).
inline xfile::Document skinnedBarDocument() {
    xfile::Document doc;
    std::vector<V3> p;
    for (int i = 0; i <= 4; ++i) {
        p.push_back({0.5f * float(i), -0.1f, 0});
        p.push_back({0.5f * float(i), 0.1f, 0});
    }
    std::vector<std::vector<uint32_t>> faces;
    for (uint32_t i = 0; i < 4; ++i)
        faces.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
    Object bar = mesh("Bar", p, faces);
    bar.children.push_back(meshNormals({{0, 0, -1}}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    bar.children.push_back(materialList(1, {0}, {material(1, 1, 1)}));
    Object header = object("XSkinMeshHeader");
    header.numbers = {2, 4, 2};
    bar.children.push_back(header);
    bar.children.push_back(skinWeights("Bone0", {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 0.5f, 0.5f}, kIdentity));
    bar.children.push_back(
        skinWeights("Bone1", {4, 5, 6, 7, 8, 9}, {0.5f, 0.5f, 1, 1, 1, 1}, translation(-1, 0, 0)));
    Object bone1 = frame("Bone1", translation(1, 0, 0), {});
    Object bone0 = frame("Bone0", kIdentity, {std::move(bone1)});
    doc.objects.push_back(frame("Body", kIdentity, {std::move(bar), std::move(bone0)}));
    Object set = object("AnimationSet", "Bend");
    Object anim = object("Animation");
    anim.children.push_back(reference("Bone1"));
    anim.children.push_back(rotationKeysZ({{0, 0.0f}, {4800, float(M_PI / 2)}, {9600, float(M_PI / 2)}}));
    set.children.push_back(anim);
    doc.objects.push_back(set);
    return doc;
}

} // namespace dp::xtest
