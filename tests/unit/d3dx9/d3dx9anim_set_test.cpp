// Animation sets and the controller: poses between, before and after keys, components taken
// from the frame, conjugated rotation keys, matrix keys, the period and its
// wrap, the tick default, and key lists that do not fit their type.
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3dx9/d3dx9anim_set.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dp::xtest;
using dp::xfile::Document;

namespace {

// Builds an AnimationKey whose numbers are the key type, the key count, and then for each key its
// tick, its value count and its values, kept in the order given. For example, key(2, {{200, {10,
// 0, 0}}}) gives {2, 1, 200, 3, 10, 0, 0}.
Object key(int type, const std::vector<std::pair<double, std::vector<float>>>& keys) {
    Object k = object("AnimationKey");
    k.numbers = {double(type), double(keys.size())};
    for (const auto& [time, values] : keys) {
        k.numbers.push_back(time);
        k.numbers.push_back(double(values.size()));
        for (float v : values)
            k.numbers.push_back(v);
    }
    return k;
}

// The frame reference comes first among the children, ahead of the keys.
Object animation(const std::string& frame, std::vector<Object> keys) {
    Object a = object("Animation");
    a.children.push_back(reference(frame));
    for (Object& k : keys)
        a.children.push_back(std::move(k));
    return a;
}

// Equals sin and cos of 45 degrees, the half angle of a 90 degree turn, so {kS, 0, 0, -kS} is a
// quarter turn about z in (w, x, y, z) order.
const float kS = 0.70710678f;

// Bone: its own matrix scales by 2 and moves to (1, 2, 3). Rotation keys
// (stored conjugated: w, x, y, z) turn 0 -> 90 degrees about z over ticks
// 0..100; position keys move x 0 -> 10 over 0..200; no scale keys.
Document animatedDocument(bool ticks) {
    Document doc;
    // Without this object the reader falls back to its default rate, which the second test expects
    // to be 4800 ticks per second.
    if (ticks) {
        Object t = object("AnimTicksPerSecond");
        t.numbers = {100};
        doc.objects.push_back(t);
    }
    // The matrix is row-major with its translation in the last row, so _41, _42 and _43 are 1, 2
    // and 3.
    doc.objects.push_back(frame("Bone", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}, {}));
    Object set = object("AnimationSet", "Walk");
    // The position keys list tick 200 before tick 0. The expected x of 2.5 at tick 50 holds only
    // if the reader orders keys by their time.
    set.children.push_back(animation("Bone", {key(0, {{0, {1, 0, 0, 0}}, {100, {kS, 0, 0, -kS}}}),
                                              key(2, {{200, {10, 0, 0}}, {0, {0, 0, 0}}})}));
    doc.objects.push_back(set);
    return doc;
}

} // namespace

TEST(AnimationSet, PosesBetweenBeforeAndAfterKeys) {
    std::vector<ID3DXAnimationSet*> sets;
    std::string error;
    ASSERT_TRUE(dp::readAnimationSets(animatedDocument(true), sets, error)) << error;
    ASSERT_EQ(sets.size(), 1u);
    ID3DXAnimationSet* set = sets[0];
    EXPECT_STREQ(set->GetName(), "Walk");
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0); // tick 200 at 100 per second
    // Seeded with 9 so that a call which leaves the index untouched fails the check below.
    UINT index = 9;
    ASSERT_EQ(set->GetAnimationIndexByName("Bone", &index), D3D_OK);
    EXPECT_EQ(index, 0u);

    struct Case {
        double seconds;
        float angle; // about z, degrees
        float x;
    } cases[] = {{-1.0, 0, 0}, {0.0, 0, 0}, {0.5, 45, 2.5}, {1.0, 90, 5}, {1.5, 90, 7.5}, {2.0, 90, 10}, {3.0, 90, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        // The second argument is the animation index that GetAnimationIndexByName returned for
        // "Bone".
        ASSERT_EQ(set->GetSRT(c.seconds, 0, &s, &r, &t), D3D_OK);
        EXPECT_NEAR(s.x, 2.0f, 1e-5f); // no scale keys: the frame's own
        EXPECT_NEAR(s.z, 2.0f, 1e-5f);
        // Half the angle in radians, since a quaternion holds sin and cos of half the turn: 90
        // degrees gives pi/4, so z = w = kS.
        const float half = c.angle * 3.14159265f / 360;
        EXPECT_NEAR(r.z, std::sin(half), 1e-5f); // the conjugate of the stored key
        EXPECT_NEAR(r.w, std::cos(half), 1e-5f);
        EXPECT_NEAR(t.x, c.x, 1e-5f);
        EXPECT_EQ(t.y, 0.0f); // keyed: the frame's 2 does not leak in
    }
    // Periodic positions take a non-negative remainder: 4.5 mod 2 is 0.5, -0.5 wraps to 1.5, and
    // NaN maps to 0.
    EXPECT_DOUBLE_EQ(set->GetPeriodicPosition(4.5), 0.5);
    EXPECT_DOUBLE_EQ(set->GetPeriodicPosition(-0.5), 1.5);
    EXPECT_DOUBLE_EQ(set->GetPeriodicPosition(NAN), 0.0);
    set->Release();
}

TEST(AnimationSet, TicksDefaultTo4800AndMatrixKeysPoseLikeTheirParts) {
    // No AnimTicksPerSecond object, so both sets run at the default 4800 ticks per second.
    Document doc = animatedDocument(false);
    // The same motion as matrix keys: S * R * T at three times.
    std::vector<std::pair<double, std::vector<float>>> matrices;
    for (double tick : {0.0, 100.0, 200.0}) {
        // Mirrors the keyed motion: the rotation clamps at tick 100 and reaches pi/2, and x = tick
        // / 20 runs from 0 to 10 over ticks 0..200.
        const float angle = float(std::min(tick, 100.0) / 100 * 3.14159265 / 2);
        D3DXMATRIX s, r, t, m;
        D3DXMatrixScaling(&s, 2, 2, 2);
        D3DXMatrixRotationZ(&r, angle);
        D3DXMatrixTranslation(&t, float(tick / 20), 0, 0);
        // With row vectors this scales first, then rotates, then translates, which is the order of
        // the frame's own S, R and T.
        m = s * r * t;
        // All 16 floats are copied in row-major order starting at _11.
        matrices.push_back({tick, std::vector<float>(&m._11, &m._11 + 16)});
    }
    // The identity frame contributes nothing, so every component must come from the matrix keys.
    doc.objects.push_back(frame("Other", kIdentity, {}));
    Object set = object("AnimationSet", "Matrices");
    set.children.push_back(animation("Other", {key(4, matrices)}));
    doc.objects.push_back(set);
    std::vector<ID3DXAnimationSet*> sets;
    std::string error;
    ASSERT_TRUE(dp::readAnimationSets(doc, sets, error)) << error;
    // The sets follow document order: sets[0] is "Walk" and sets[1] is "Matrices".
    ASSERT_EQ(sets.size(), 2u);
    // Ticks 200 at 4800 per second.
    EXPECT_DOUBLE_EQ(sets[0]->GetPeriod(), 200.0 / 4800);
    // These are ticks 0, 50, 100 and 150 at 4800 per second: between keys, on a key, and past the
    // last rotation key.
    for (double seconds : {0.0, 0.5 / 48, 1.0 / 48, 1.5 / 48}) {
        D3DXVECTOR3 s0, t0, s1, t1;
        D3DXQUATERNION r0, r1;
        sets[0]->GetSRT(seconds, 0, &s0, &r0, &t0);
        sets[1]->GetSRT(seconds, 0, &s1, &r1, &t1);
        EXPECT_NEAR(s1.x, s0.x, 1e-5f);
        // Both rotations are about z, so the dot product over z and w alone is 1 when they match.
        EXPECT_NEAR(r1.z * r0.z + r1.w * r0.w, 1.0f, 1e-5f) << seconds; // same rotation
        EXPECT_NEAR(t1.x, t0.x, 1e-4f) << seconds;
    }
    for (ID3DXAnimationSet* s : sets)
        s->Release();
}

TEST(AnimationSet, KeyListsThatDoNotFitTheirTypeAreRefused) {
    const struct {
        Object key;
        const char* reason;
    } cases[] = {
        {key(0, {{0, {1, 0, 0}}}), "wrong number of values"},
        {key(7, {{0, {1, 0, 0}}}), "unknown type"},
        {[] {
             Object k = key(2, {{0, {1, 2, 3}}});
             // A key count of 4e9 is far more than the numbers that follow.
             k.numbers[1] = 4e9;
             return k;
         }(),
         "counts more keys"},
        {[] {
             Object k = key(2, {{0, {1, 2, 3}}});
             // Dropping the last value leaves the final key one value short.
             k.numbers.pop_back();
             return k;
         }(),
         "ends early"},
    };
    for (const auto& c : cases) {
        Document doc;
        Object set = object("AnimationSet");
        set.children.push_back(animation("Bone", {c.key}));
        doc.objects.push_back(set);
        std::vector<ID3DXAnimationSet*> sets;
        std::string error;
        EXPECT_FALSE(dp::readAnimationSets(doc, sets, error));
        // A failed read leaves no sets behind as well as returning false.
        EXPECT_TRUE(sets.empty());
        // Each case must report its own reason as a substring of the error.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AnimationController, Track0PlaysTheLastSetOntoItsFrames) {
    Document doc = animatedDocument(true);
    Object still = object("AnimationSet", "Still");
    still.children.push_back(animation("Bone", {key(2, {{0, {7, 7, 7}}})}));
    doc.objects.insert(doc.objects.begin() + 1, still); // before "Walk": Walk is last
    std::vector<ID3DXAnimationSet*> sets;
    std::string error;
    ASSERT_TRUE(dp::readAnimationSets(doc, sets, error)) << error;
    ASSERT_EQ(sets.size(), 2u);

    char rootName[] = "Root", boneName[] = "Bone", otherName[] = "Unanimated";
    // D3DXFRAME fields in order: Name, TransformationMatrix, pMeshContainer, pFrameSibling,
    // pFrameFirstChild. "Unanimated" is Bone's sibling, and Bone is Root's first child.
    D3DXFRAME other{otherName, {}, nullptr, nullptr, nullptr};
    D3DXMatrixTranslation(&other.TransformationMatrix, 4, 5, 6);
    D3DXFRAME bone{boneName, {}, nullptr, &other, nullptr};
    D3DXFRAME root{rootName, {}, nullptr, nullptr, &bone};
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(dp::createAnimationController(&root, sets, &controller), D3D_OK);
    ID3DXAnimationSet* track = nullptr;
    ASSERT_EQ(controller->GetTrackAnimationSet(0, &track), D3D_OK);
    EXPECT_STREQ(track->GetName(), "Walk");
    track->Release();

    // 2.5 s into a 2 s loop: 0.5 s, i.e. 45 degrees and x = 2.5.
    ASSERT_EQ(controller->AdvanceTime(2.0, nullptr), D3D_OK);
    // Advances accumulate, so the controller's time is 2.5 and not 0.5.
    ASSERT_EQ(controller->AdvanceTime(0.5, nullptr), D3D_OK);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 2.5);
    D3DXMATRIX s, r, t, expected;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixRotationZ(&r, 3.14159265f / 4);
    D3DXMatrixTranslation(&t, 2.5f, 0, 0);
    // The bone's expected matrix combines the frame's scale of 2 (there are no scale keys), 45
    // degrees about z and x = 2.5.
    expected = s * r * t;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&bone.TransformationMatrix._11)[i], (&expected._11)[i], 1e-5f) << i;
    EXPECT_EQ(other.TransformationMatrix._41, 4.0f); // no animation names it

    // A NaN step is refused and leaves the clock where it was.
    EXPECT_EQ(controller->AdvanceTime(NAN, nullptr), D3DERR_INVALIDCALL);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 2.5);
    controller->Release();
}
