/*
 * Builds a skinned tentacle as an xfile::Document in one pass. Positions, normals and texture
 * coordinates are generated ring by ring while each ring's bone weights are gathered per bone;
 * quads, a material, a skin header and one SkinWeights object per bone are then attached to the
 * mesh. A nested frame chain supplies the bone hierarchy, and an animation set holds one rotation
 * key list per bone. The document's top-level objects are the tick rate, the root frame holding
 * mesh and chain, and the animation set, in that order.
 */
#include "tools/tentacle/tentacle.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace dp::tentacle {
namespace {

using xfile::Object;

constexpr double kPi = 3.14159265358979323846;
// Key times are in ticks at this rate, which is also written as AnimTicksPerSecond; the default 2
// s period is 9600 ticks.
constexpr int kTicksPerSecond = 4800;
// Gives 17 keys per bone; the last lands on the full period with the same phase as the first, so
// the loop closes.
constexpr int kKeysPerPeriod = 16;
constexpr int kMaxInfluences = 4;

Object named(std::string type, std::string name = {}) {
    Object o;
    o.type = std::move(type);
    o.name = std::move(name);
    return o;
}

// Appends an identity 4x4 whose last row carries the translation.
void pushMatrix(Object& o, float tx, float ty, float tz) {
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, tx, ty, tz, 1.0f})
        o.numbers.push_back(v);
}

Object frame(const std::string& name, float ty) {
    Object f = named("Frame", name);
    Object m = named("FrameTransformMatrix");
    pushMatrix(m, 0, ty, 0);
    f.children.push_back(std::move(m));
    return f;
}

} // namespace

xfile::Document makeTentacle(const Shape& in) {
    // A clamped copy, so too-small counts still give a valid tube.
    Shape s = in;
    s.rings = std::max(s.rings, 2);
    s.sides = std::max(s.sides, 3);
    s.bones = std::max(s.bones, 1);
    const float segment = s.length / float(s.bones);
    const int columns = s.sides + 1; // the seam column repeats the first
    // Defaults give 60 rings × 17 columns = 1020 vertices.
    const int vertices = s.rings * columns;

    Object mesh = named("Mesh", "Skin");
    Object normals = named("MeshNormals");
    Object uv = named("MeshTextureCoords");
    mesh.numbers.push_back(vertices);
    normals.numbers.push_back(vertices);
    uv.numbers.push_back(vertices);
    // Per bone: the vertices it moves and how much.
    std::vector<std::vector<std::pair<int, float>>> influence(size_t(s.bones));
    for (int r = 0; r < s.rings; ++r) {
        // Runs from 0 at the base to 1 at the tip; rings ≥ 2 keeps the divisor nonzero.
        const float along = float(r) / float(s.rings - 1);
        const float y = along * s.length;
        const float radius = s.baseRadius + (s.tipRadius - s.baseRadius) * along;
        for (int c = 0; c < columns; ++c) {
            // c == sides repeats c == 0's position but gets u = 1, so the texture wraps across the
            // seam.
            const double angle = 2.0 * kPi * double(c) / double(s.sides);
            const float x = float(std::cos(angle)), z = float(std::sin(angle));
            for (float v : {x * radius, y, z * radius})
                mesh.numbers.push_back(v);
            // Normals point straight out from the axis and ignore the taper's slope.
            for (float v : {x, 0.0f, z})
                normals.numbers.push_back(v);
            uv.numbers.push_back(double(c) / double(s.sides));
            // The texture repeats four times along the length.
            uv.numbers.push_back(double(along) * 4.0);
        }
        // The nearest bones by distance from their joints (bone b spans
        // b * segment .. (b + 1) * segment), weights falling off linearly.
        std::vector<std::pair<float, int>> near;
        for (int b = 0; b < s.bones; ++b) {
            // Distance is to the bone's midpoint in units of segment: with defaults (segment 0.5),
            // a ring at y 0.75 is 0 from bone 1 and 1 from bones 0 and 2.
            const float middle = (float(b) + 0.5f) * segment;
            near.push_back({std::fabs(y - middle) / segment, b});
        }
        // Pairs sort by distance, then by lower bone index.
        std::sort(near.begin(), near.end());
        std::vector<std::pair<int, float>> chosen;
        float total = 0;
        // Only the nearest four are tried; weight 1.5 − distance drops bones 1.5 segments or more
        // away.
        for (int k = 0; k < std::min(kMaxInfluences, s.bones); ++k) {
            const float w = std::max(0.0f, 1.5f - near[size_t(k)].first);
            if (w > 0) {
                chosen.push_back({near[size_t(k)].second, w});
                total += w;
            }
        }
        // Every vertex keeps at least one influence, so it still follows a bone.
        if (chosen.empty()) {
            chosen.push_back({near[0].second, 1.0f});
            total = 1.0f;
        }
        // Weights are divided by total so each vertex's sum is 1: the y 0.75 ring gets 1.5, 0.5,
        // 0.5 of 2.5, so 0.6, 0.2, 0.2.
        for (int c = 0; c < columns; ++c)
            for (auto [bone, w] : chosen)
                influence[size_t(bone)].push_back({r * columns + c, w / total});
    }
    // Defaults give 59 × 16 = 944 quads.
    const int faces = (s.rings - 1) * s.sides;
    mesh.numbers.push_back(faces);
    normals.numbers.push_back(faces);
    for (int r = 0; r + 1 < s.rings; ++r)
        for (int c = 0; c < s.sides; ++c) {
            const int a = r * columns + c;
            // Clockwise seen from outside.
            for (Object* o : {&mesh, &normals}) {
                o->numbers.push_back(4);
                for (int v : {a, a + columns, a + columns + 1, a + 1})
                    o->numbers.push_back(v);
            }
        }
    mesh.children.push_back(std::move(normals));
    mesh.children.push_back(std::move(uv));
    Object list = named("MeshMaterialList");
    list.numbers = {1, 1, 0};
    Object material = named("Material", "Flesh");
    // Face colour RGBA, specular power, specular RGB, emissive RGB.
    for (float v : {0.95f, 0.55f, 0.45f, 1.0f, 24.0f, 0.6f, 0.5f, 0.5f, 0.05f, 0.0f, 0.02f})
        material.numbers.push_back(v);
    list.children.push_back(std::move(material));
    mesh.children.push_back(std::move(list));
    Object header = named("XSkinMeshHeader");
    header.numbers = {double(kMaxInfluences), double(kMaxInfluences * 3), double(s.bones)};
    mesh.children.push_back(std::move(header));
    for (int b = 0; b < s.bones; ++b) {
        Object w = named("SkinWeights");
        // The name must match a frame built below for the skin to bind.
        w.strings.push_back("Bone" + std::to_string(b));
        const auto& weights = influence[size_t(b)];
        // Layout: count, every vertex index, then every weight, then the offset matrix.
        w.numbers.push_back(double(weights.size()));
        for (const auto& [v, weight] : weights)
            w.numbers.push_back(v);
        for (const auto& [v, weight] : weights)
            w.numbers.push_back(weight);
        pushMatrix(w, 0, -float(b) * segment, 0); // the inverse of the bone's rest place
        mesh.children.push_back(std::move(w));
    }

    // The chain: Bone0 at the base, each next one a segment up its parent.
    Object chain = frame("Bone" + std::to_string(s.bones - 1), segment);
    for (int b = s.bones - 2; b >= 0; --b) {
        // Bone0 sits at the root's origin and the others one segment up their parent, so with two
        // or more bones bone b rests at b × segment.
        Object parent = frame("Bone" + std::to_string(b), b == 0 ? 0.0f : segment);
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    Object root = frame("Tentacle", 0);
    root.children.push_back(std::move(mesh));
    root.children.push_back(std::move(chain));

    // The wave: bone b leans by `bend` about an axis in the xz plane that
    // circles round once a period, a little later than the bone below it,
    // so the tentacle swirls.
    Object set = named("AnimationSet", "Wave");
    // Defaults: 2 s × 4800 = 9600 ticks.
    const double periodTicks = double(s.period) * kTicksPerSecond;
    for (int b = 0; b < s.bones; ++b) {
        Object animation = named("Animation");
        Object ref;
        // Points the animation at the bone frame of that name.
        ref.isReference = true;
        ref.name = "Bone" + std::to_string(b);
        animation.children.push_back(std::move(ref));
        Object keys = named("AnimationKey");
        // Key type 0 (rotation), then the key count.
        keys.numbers = {0, double(kKeysPerPeriod + 1)};
        for (int k = 0; k <= kKeysPerPeriod; ++k) {
            // Each bone lags the one below by 0.6 rad, so the lean travels up the chain.
            const double phase = 2.0 * kPi * double(k) / kKeysPerPeriod - 0.6 * double(b);
            // Lean swings between 0.5 and 1.0 × bend twice a period: 0.175 to 0.35 rad with
            // defaults.
            const double angle = double(s.bend) * (0.75 + 0.25 * std::sin(2.0 * phase));
            // The lean axis (cos, 0, sin) turns once round the xz plane per period.
            const double ax = std::cos(phase), az = std::sin(phase);
            // Files store rotations conjugated: (w, -x, -y, -z).
            const double h = angle / 2;
            // Each key is a tick time, a value count of 4, then the quaternion; key 4 with
            // defaults is at 9600 × 4 / 16 = 2400.
            for (double v : {std::round(periodTicks * k / kKeysPerPeriod), 4.0, std::cos(h), -ax * std::sin(h), 0.0,
                             -az * std::sin(h)})
                keys.numbers.push_back(v);
        }
        animation.children.push_back(std::move(keys));
        set.children.push_back(std::move(animation));
    }

    xfile::Document doc;
    doc.encoding = xfile::Encoding::BinaryZip;
    Object ticks = named("AnimTicksPerSecond");
    ticks.numbers = {kTicksPerSecond};
    doc.objects.push_back(std::move(ticks));
    doc.objects.push_back(std::move(root));
    doc.objects.push_back(std::move(set));
    return doc;
}

} // namespace dp::tentacle
