// Makes the showcase's meshes into the directory given as the only argument:
// knot.x, a (2, 3) torus knot tube in three coloured bands, written by the
// player's own .x writer as compressed binary (the encoding tools most often
// ship), with per-vertex normals and texture coordinates.

#include "platform/d3dx9/xfile/xfile_writer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using dp::xfile::Object;
using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec normalized(const Vec& a) {
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The knot's centre line: twice round the axis while three times round the tube.
Vec knot(double t) {
    // The centre ring's radius swings 1 ± 0.42 three times per turn while z swings ±0.42, tracing
    // the (2, 3) knot as t covers 0 to 2π.
    const double ring = 1.0 + 0.42 * std::cos(3 * t);
    return {ring * std::cos(2 * t), ring * std::sin(2 * t), 0.42 * std::sin(3 * t)};
}

// Sets only type and name; the caller fills in numbers and children.
Object object(const std::string& type, const std::string& name = {}) {
    Object o;
    o.type = type;
    o.name = name;
    return o;
}

// The eleven values are face RGBA with alpha 1, power 20, a 0.6 grey specular and a black
// emissive.
Object material(double r, double g, double b) {
    Object m = object("Material");
    // faceColor, power, specularColor, emissiveColor
    m.numbers = {r, g, b, 1.0, 20.0, 0.6, 0.6, 0.6, 0.0, 0.0, 0.0};
    return m;
}

dp::xfile::Document knotDocument() {
    // 240 rings along the knot with 18 vertices round each gives 4320 vertices and 4320 quads; the
    // tube radius is 0.16.
    constexpr int kAlong = 240, kAround = 18;
    constexpr double kTube = 0.16;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Vec> positions, normals;
    std::vector<double> uv;
    for (int i = 0; i < kAlong; ++i) {
        const double t = 2 * kPi * i / kAlong, h = 1e-4;
        const Vec c = knot(t);
        const Vec tangent = normalized(sub(knot(t + h), knot(t - h)));
        // The second difference knot(t+h) - 2c + knot(t-h) points along the bend; tangent × bend
        // gives the binormal, and binormal × tangent gives a unit normal that completes an
        // orthonormal frame.
        const Vec bend = sub(sub(knot(t + h), c), sub(c, knot(t - h)));
        const Vec binormal = normalized(cross(tangent, bend));
        const Vec normal = cross(binormal, tangent);
        for (int j = 0; j < kAround; ++j) {
            const double a = 2 * kPi * j / kAround;
            // A unit direction at angle a in the normal–binormal plane; it is stored as the vertex
            // normal and, scaled by kTube, offsets the vertex from the centre line.
            const Vec n = {std::cos(a) * normal[0] + std::sin(a) * binormal[0],
                           std::cos(a) * normal[1] + std::sin(a) * binormal[1],
                           std::cos(a) * normal[2] + std::sin(a) * binormal[2]};
            positions.push_back({c[0] + kTube * n[0], c[1] + kTube * n[1], c[2] + kTube * n[2]});
            normals.push_back(n);
            // u runs from 0 to 4 along the knot, so the texture repeats four times, and v runs
            // from 0 to 1 around it; rings are shared across the seam, so u jumps from 3.983 back
            // to 0.
            uv.push_back(4.0 * i / kAlong);
            uv.push_back(double(j) / kAround);
        }
    }
    // The % wraps ring 240 to ring 0 and column 18 to column 0, which closes the tube in both
    // directions.
    auto index = [&](int i, int j) { return uint32_t((i % kAlong) * kAround + (j % kAround)); };
    std::vector<std::array<uint32_t, 4>> faces;
    std::vector<uint32_t> bands;
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAround; ++j) {
            std::array<uint32_t, 4> q = {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)};
            // Front faces turn clockwise, so (v1 - v0) x (v2 - v0) points out.
            const Vec side = cross(sub(positions[q[1]], positions[q[0]]), sub(positions[q[2]], positions[q[0]]));
            // When the quad's cross product points into the tube, q[0] stays put and q[1] swaps
            // with q[3], which reverses the winding.
            if (dot(side, normals[q[0]]) < 0)
                q = {q[0], q[3], q[2], q[1]};
            faces.push_back(q);
            // i*3/240 puts rings 0–79 in band 0, rings 80–159 in band 1 and rings 160–239 in band
            // 2, giving one material index per face.
            bands.push_back(uint32_t(i * 3 / kAlong));
        }

    // Writes the face count, then each face as the count 4 followed by its indices; MeshNormals
    // reuses the same faces because normals are indexed like positions.
    auto addFaces = [&](Object& o) {
        o.numbers.push_back(double(faces.size()));
        for (const auto& q : faces) {
            o.numbers.push_back(4);
            for (uint32_t k : q)
                o.numbers.push_back(k);
        }
    };
    auto addVectors = [](Object& o, const std::vector<Vec>& vs) {
        o.numbers.push_back(double(vs.size()));
        for (const Vec& v : vs)
            o.numbers.insert(o.numbers.end(), v.begin(), v.end());
    };
    Object mesh = object("Mesh", "Knot");
    addVectors(mesh, positions);
    addFaces(mesh);
    Object meshNormals = object("MeshNormals");
    addVectors(meshNormals, normals);
    addFaces(meshNormals);
    Object coords = object("MeshTextureCoords");
    // One u,v pair per vertex, so the count is half the array.
    coords.numbers.push_back(double(uv.size() / 2));
    coords.numbers.insert(coords.numbers.end(), uv.begin(), uv.end());
    Object list = object("MeshMaterialList");
    // Three materials, then the face count and one band index per face; band k picks the k-th
    // material child below.
    list.numbers = {3, double(bands.size())};
    list.numbers.insert(list.numbers.end(), bands.begin(), bands.end());
    list.children = {material(0.95, 0.35, 0.2), material(0.25, 0.8, 0.45), material(0.3, 0.45, 1.0)};
    mesh.children = {meshNormals, coords, list};
    dp::xfile::Document doc;
    doc.objects.push_back(mesh);
    return doc;
}

// Fails if the file cannot be opened or if fewer bytes are written than given, and closes the file
// in either case.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    if (!ok)
        std::fprintf(stderr, "showcase_meshes: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 on wrong usage, 1 when the write fails and 0 on success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: showcase_meshes DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    // Encodes the whole document in memory before any file is opened.
    const auto bytes = dp::xfile::writeXFile(knotDocument(), {dp::xfile::Encoding::BinaryZip, 32, true});
    return write(dir + "knot.x", bytes) ? 0 : 1;
}
