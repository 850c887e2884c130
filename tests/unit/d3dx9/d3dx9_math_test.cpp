// The D3DX math functions against hand-worked values and against each other
// (a quaternion and the matrix it becomes must rotate points alike).

#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>

namespace {

// Default tolerance for expectVec and expectMat; checks that go through a square root, a
// projection or an inverse pass a looser value, and checks that demand an exact match pass 0.
constexpr float kEps = 1e-5f;

// Each component is checked on its own, so a failure reports which of x, y or z is off.
void expectVec(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float eps = kEps) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// All 16 entries are checked with their row and column in the message; with eps 0 this demands an
// exact match.
void expectMat(const D3DXMATRIX& got, const D3DXMATRIX& want, float eps = kEps) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], eps) << "row " << r << " col " << c;
}

// TransformCoord divides by the resulting w, as the transform-variants test shows (6, 8, 10, 3
// becomes 2, 8/3, 10/3), so a projection matrix here yields normalised device coordinates.
D3DXVECTOR3 transformPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

D3DXMATRIX identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// z at byte 8 and w at byte 12 mean the floats are packed in x, y, z, w order; _32 is the same
// slot as m[2][1], and the flat index 2*4+1 = 9 shows the 16 floats are stored row by row.
TEST(D3dxMathLayout, FieldsSitWhereTheNativeLayoutPutsThem) {
    EXPECT_EQ(offsetof(D3DXVECTOR3, z), 8u);
    EXPECT_EQ(offsetof(D3DXQUATERNION, w), 12u);
    EXPECT_EQ(offsetof(D3DXCOLOR, a), 12u);
    D3DXMATRIX m = identity();
    m._32 = 7.0f;
    EXPECT_EQ(m.m[2][1], 7.0f);
    EXPECT_EQ(static_cast<const float*>(m)[9], 7.0f);
}

// Rotations are left-handed: looking down the axis toward the origin, a
// positive angle turns clockwise.
TEST(D3dxMatrix, RotationsTurnTheBasisVectorsLeftHanded) {
    // A quarter turn makes each expected result an exact basis vector.
    const float q = D3DX_PI / 2;
    struct Case {
        const char* name;
        D3DXMATRIX m;
        D3DXVECTOR3 in, out;
    };
    D3DXMATRIX rx, ry, rz, ra;
    D3DXMatrixRotationX(&rx, q);
    D3DXMatrixRotationY(&ry, q);
    D3DXMatrixRotationZ(&rz, q);
    D3DXVECTOR3 axis(0, 0, 5); // not unit: must be normalised
    D3DXMatrixRotationAxis(&ra, &axis, q);
    // Each case maps one basis vector to the next in the cycle x, y, z; the axis case must land
    // where the plain z rotation does.
    const Case cases[] = {
        {"x turns y to z", rx, {0, 1, 0}, {0, 0, 1}},
        {"y turns z to x", ry, {0, 0, 1}, {1, 0, 0}},
        {"z turns x to y", rz, {1, 0, 0}, {0, 1, 0}},
        {"axis z like z", ra, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectVec(transformPoint(c.in, c.m), c.out);
    }
}

// 0.7 rad is an arbitrary angle with no special sine or cosine, so every entry of each matrix is
// checked against the dedicated axis function.
TEST(D3dxMatrix, RotationAxisMatchesTheAxisRotations) {
    const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    D3DXMATRIX want[3], got;
    D3DXMatrixRotationX(&want[0], 0.7f);
    D3DXMatrixRotationY(&want[1], 0.7f);
    D3DXMatrixRotationZ(&want[2], 0.7f);
    for (int i = 0; i < 3; ++i) {
        D3DXMatrixRotationAxis(&got, &axes[i], 0.7f);
        expectMat(got, want[i]);
    }
}

// Points are row vectors, so the left factor acts first: ts adds (1,2,3) to (1,1,1), giving
// (2,3,4), then doubles it to (4,6,8); st doubles first to (2,2,2), then adds, giving (3,4,5).
TEST(D3dxMatrix, MultiplyAppliesTheLeftMatrixFirst) {
    D3DXMATRIX t, s, ts, st;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixMultiply(&ts, &t, &s);
    D3DXMatrixMultiply(&st, &s, &t);
    expectVec(transformPoint({1, 1, 1}, ts), {4, 6, 8});
    expectVec(transformPoint({1, 1, 1}, st), {3, 4, 5});
    // Output aliasing an input.
    D3DXMatrixMultiply(&t, &t, &s);
    // The aliased product matches ts only if writing into t does not disturb entries of t still
    // being read.
    expectMat(t, ts);
}

TEST(D3dxMatrix, InverseAndDeterminant) {
    D3DXMATRIX r, t, s, m, inv, prod;
    D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -0.2f, 1.1f);
    D3DXMatrixTranslation(&t, 4, -5, 6);
    D3DXMatrixScaling(&s, 2, 3, 0.5f);
    // The determinant multiplies across factors: the scale gives 2*3*0.5 = 3, and the rotation and
    // the translation each give 1, so det(m) is 3.
    m = s * r * t;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, 3.0f, 1e-4f);
    EXPECT_NEAR(D3DXMatrixDeterminant(&m), 3.0f, 1e-4f);
    D3DXMatrixMultiply(&prod, &m, &inv);
    expectMat(prod, identity(), 1e-5f);

    // Singular: null, determinant 0, output untouched.
    D3DXMATRIX sing(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    // out starts as identity and det as 5 so the test can see what the failed call writes: det
    // becomes 0 and out must stay exactly identity. The second row of sing is twice the first, so
    // its determinant is 0.
    D3DXMATRIX out = identity();
    det = 5;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &sing), nullptr);
    EXPECT_EQ(det, 0.0f);
    expectMat(out, identity(), 0);
}

// The eye is sqrt(10*10*3) = sqrt(300), about 17.32, from the target, so the target lands at that
// depth straight ahead and the eye itself at the origin.
TEST(D3dxMatrix, LookAtPutsTheTargetOnThePositiveZAxis) {
    D3DXVECTOR3 eye(10, 10, 10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    D3DXVECTOR3 p = transformPoint(at, v);
    expectVec(p, {0, 0, std::sqrt(300.0f)}, 1e-4f);
    expectVec(transformPoint(eye, v), {0, 0, 0}, 1e-4f);
    // Points to the viewer's right get positive x (left-handed).
    D3DXVECTOR3 eye2(0, 0, -5), at2(0, 0, 0);
    // Looking from z = -5 toward the origin the view is just a shift of +5 in z, so (1,2,0)
    // becomes (1,2,5).
    D3DXMatrixLookAtLH(&v, &eye2, &at2, &up);
    expectVec(transformPoint({1, 2, 0}, v), {1, 2, 5});
}

TEST(D3dxMatrix, ProjectionsMapTheFrustumToTheUnitBox) {
    D3DXMATRIX p;
    // With a 90 degree field of view, yScale is cot(45 degrees) = 1 and xScale is 1/aspect = 0.5;
    // _33 = zf/(zf-zn) = 11/10 = 1.1, _43 = -zn*zf/(zf-zn) = -1.1, and _34 = 1 copies z into w. At
    // z = 1 depth is 1.1-1.1 = 0; at z = 11 it is (12.1-1.1)/11 = 1.
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(p._11, 0.5f, kEps);
    EXPECT_NEAR(p._22, 1.0f, kEps);
    EXPECT_NEAR(p._33, 1.1f, kEps);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_NEAR(p._43, -1.1f, kEps);
    EXPECT_EQ(p._44, 0.0f);
    expectVec(transformPoint({0, 0, 1}, p), {0, 0, 0});
    expectVec(transformPoint({0, 0, 11}, p), {0, 0, 1});

    D3DXMATRIX o;
    // Left 0, right 800, bottom 600, top 0 flips y as on a screen: (0,0) goes to (-1,1) and
    // (800,600) to (1,-1), while z from 0 to 1 passes unchanged.
    D3DXMatrixOrthoOffCenterLH(&o, 0, 800, 600, 0, 0, 1);
    expectVec(transformPoint({0, 0, 0}, o), {-1, 1, 0});
    expectVec(transformPoint({800, 600, 1}, o), {1, -1, 1});
    // Width 4 and height 2 give x/2 and y/1, and depth (z-1)/(3-1), so (2,-1,3) becomes (1,-1,1).
    D3DXMatrixOrthoLH(&o, 4, 2, 1, 3);
    expectVec(transformPoint({2, -1, 3}, o), {1, -1, 1});
}

TEST(D3dxVec3, TransformVariants) {
    // A matrix with a non-trivial fourth column tells the three apart.
    D3DXMATRIX m(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 2);
    D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR4 full;
    // With _14 = 1, _44 = 2 and translation (5,6,7), the full transform gives (1+5, 2+6, 3+7) and
    // w = 1*1 + 2 = 3. The coord form divides by 3; the normal form uses only the identity upper
    // 3x3 block and returns v unchanged.
    D3DXVec3Transform(&full, &v, &m);
    EXPECT_EQ(full, D3DXVECTOR4(6, 8, 10, 3));
    D3DXVECTOR3 coord, normal;
    D3DXVec3TransformCoord(&coord, &v, &m);
    expectVec(coord, {2, 8.0f / 3, 10.0f / 3});
    D3DXVec3TransformNormal(&normal, &v, &m);
    expectVec(normal, {1, 2, 3});
}

TEST(D3dxVec3, BasicOperations) {
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), out;
    // Dot is 4+10+18 = 32; cross is (2*6-3*5, 3*4-1*6, 1*5-2*4) = (-3, 6, -3). Normalising the
    // zero vector gives zero back, and (3,0,4) has length 5.
    EXPECT_EQ(D3DXVec3Dot(&a, &b), 32.0f);
    EXPECT_EQ(*D3DXVec3Cross(&out, &a, &b), D3DXVECTOR3(-3, 6, -3));
    D3DXVECTOR3 zero(0, 0, 0);
    EXPECT_EQ(*D3DXVec3Normalize(&out, &zero), zero);
    D3DXVECTOR3 v(3, 0, 4);
    expectVec(*D3DXVec3Normalize(&out, &v), {0.6f, 0, 0.8f});
    EXPECT_EQ(*D3DXVec3Lerp(&out, &a, &b, 0.5f), D3DXVECTOR3(2.5f, 3.5f, 4.5f));
    // a is smaller than b in every component, so the componentwise minimum is a and the maximum is
    // b.
    EXPECT_EQ(*D3DXVec3Minimize(&out, &a, &b), a);
    EXPECT_EQ(*D3DXVec3Maximize(&out, &a, &b), b);
}

TEST(D3dxVec3, SplinesHitTheirEndsWithTheRightSlopes) {
    D3DXVECTOR3 p1(0, 0, 0), t1(3, 0, 0), p2(1, 1, 0), t2(0, 3, 0), out;
    // With p1 at the origin, the value at s = 0.5 is 0.125*t1 + 0.5*p2 - 0.125*t2 = (0.375+0.5,
    // 0.5-0.375, 0) = (0.875, 0.125, 0).
    expectVec(*D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, 0), p1);
    expectVec(*D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, 1), p2);
    // h1 = 0.5, h2 = 0.125, h3 = 0.5, h4 = -0.125 at s = 0.5.
    expectVec(*D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, 0.5f), {0.875f, 0.125f, 0});
    // Evenly spaced points on a line make Catmull-Rom move along it at even speed, so s = 0.25
    // gives x = 0.25.
    D3DXVECTOR3 v0(-1, 0, 0), v1(0, 0, 0), v2(1, 0, 0), v3(2, 0, 0);
    expectVec(*D3DXVec3CatmullRom(&out, &v0, &v1, &v2, &v3, 0), v1);
    expectVec(*D3DXVec3CatmullRom(&out, &v0, &v1, &v2, &v3, 1), v2);
    expectVec(*D3DXVec3CatmullRom(&out, &v0, &v1, &v2, &v3, 0.25f), {0.25f, 0, 0});
}

// The quaternion and matrix forms of the same rotation agree.
TEST(D3dxQuaternion, AgreesWithTheMatrixForms) {
    struct Case {
        float yaw, pitch, roll;
    };
    // Each single-axis rotation alone, then two mixed cases with angles past a quarter turn, where
    // axis order and sign mistakes show.
    const Case cases[] = {{0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, 0.5f}, {0.3f, -1.2f, 2.0f}, {3.0f, 0.1f, -2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        D3DXQUATERNION q;
        D3DXMATRIX fromQ, direct;
        D3DXQuaternionRotationYawPitchRoll(&q, c.yaw, c.pitch, c.roll);
        D3DXMatrixRotationQuaternion(&fromQ, &q);
        D3DXMatrixRotationYawPitchRoll(&direct, c.yaw, c.pitch, c.roll);
        expectMat(fromQ, direct);

        // Back from the matrix: the same rotation (q or -q).
        D3DXQUATERNION back;
        D3DXQuaternionRotationMatrix(&back, &direct);
        // q and -q give the same rotation, so the recovered quaternion is flipped onto q's side by
        // the sign of the dot product before comparing.
        float sign = D3DXQuaternionDot(&back, &q) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, kEps);
        EXPECT_NEAR(back.y * sign, q.y, kEps);
        EXPECT_NEAR(back.z * sign, q.z, kEps);
        EXPECT_NEAR(back.w * sign, q.w, kEps);
    }
    // Axis form against matrix axis form.
    D3DXVECTOR3 axis(1, 2, -2);
    D3DXQUATERNION qa;
    D3DXMATRIX fromQ, direct;
    // The axis (1,2,-2) has length 3, so the quaternion and matrix forms agree only if both
    // normalise it.
    D3DXQuaternionRotationAxis(&qa, &axis, 1.3f);
    D3DXMatrixRotationQuaternion(&fromQ, &qa);
    D3DXMatrixRotationAxis(&direct, &axis, 1.3f);
    expectMat(fromQ, direct);
}

TEST(D3dxQuaternion, MultiplyComposesInMatrixOrder) {
    D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0);
    D3DXQUATERNION qx, qy, q;
    D3DXQuaternionRotationAxis(&qx, &ax, 0.6f);
    D3DXQuaternionRotationAxis(&qy, &ay, -1.1f);
    // Multiplying qx by qy must match mx times my, which with row vectors applies the x rotation
    // first.
    D3DXQuaternionMultiply(&q, &qx, &qy);
    D3DXMATRIX mx, my, want, got;
    D3DXMatrixRotationQuaternion(&mx, &qx);
    D3DXMatrixRotationQuaternion(&my, &qy);
    D3DXMatrixMultiply(&want, &mx, &my);
    D3DXMatrixRotationQuaternion(&got, &q);
    expectMat(got, want);
}

// Identity to a quarter turn about z has the eighth turn as its midpoint, with z = sin(pi/8) and w
// = cos(pi/8).
TEST(D3dxQuaternion, SlerpTakesTheShortArc) {
    D3DXVECTOR3 az(0, 0, 1);
    D3DXQUATERNION a, b, out;
    D3DXQuaternionIdentity(&a);
    D3DXQuaternionRotationAxis(&b, &az, D3DX_PI / 2);
    D3DXQuaternionSlerp(&out, &a, &b, 0.5f);
    D3DXQUATERNION want;
    D3DXQuaternionRotationAxis(&want, &az, D3DX_PI / 4);
    EXPECT_NEAR(out.z, want.z, kEps);
    EXPECT_NEAR(out.w, want.w, kEps);
    // -b is the same rotation: the halfway point is unchanged up to sign.
    D3DXQUATERNION negB = -b;
    // Identity and -b have a negative dot product, so the midpoint still matches the eighth turn
    // only if slerp takes the short arc; fabs accepts either sign of the result.
    D3DXQuaternionSlerp(&out, &a, &negB, 0.5f);
    EXPECT_NEAR(std::fabs(out.z), want.z, kEps);
    EXPECT_NEAR(std::fabs(out.w), want.w, kEps);
    // Ends are exact; equal inputs do not divide by zero.
    EXPECT_EQ(*D3DXQuaternionSlerp(&out, &a, &a, 0.3f), a);
}

TEST(D3dxQuaternion, AxisAngleRoundTrip) {
    D3DXVECTOR3 axis(0, 3, 0), gotAxis;
    D3DXQUATERNION q;
    float angle = 0;
    D3DXQuaternionRotationAxis(&q, &axis, 1.0f);
    D3DXQuaternionToAxisAngle(&q, &gotAxis, &angle);
    // The axis (0,3,0) is scaled to unit length, so q is (0, sin 0.5, 0, cos 0.5), and twice the
    // arccosine of w gives back the angle 1.
    EXPECT_NEAR(angle, 1.0f, kEps);
    // The axis comes back as the vector part, not normalised.
    expectVec(gotAxis, {0, std::sin(0.5f), 0});
    D3DXQUATERNION inv, prod;
    D3DXQuaternionInverse(&inv, &q);
    D3DXQuaternionMultiply(&prod, &q, &inv);
    // q times its inverse is the identity (0,0,0,1); x and z are zero throughout, so only w and y
    // are checked.
    EXPECT_NEAR(prod.w, 1.0f, kEps);
    EXPECT_NEAR(prod.y, 0.0f, kEps);
}

TEST(D3dxColor, PackingClampsAndRounds) {
    struct Case {
        D3DXCOLOR c;
        uint32_t argb;
    };
    // 0.5*255 = 127.5 rounds to 0x80 and 0.25*255 = 63.75 to 0x40; blue 2.0 clamps to 0xFF and
    // alpha -1 to 0, so the packed ARGB is 0x008040FF.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0xFFFF0000u},
        {{0.5f, 0.25f, 2.0f, -1.0f}, 0x00804000u | 0xFFu},
        {{0, 0, 0, 0}, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.c.toARGB(), c.argb);
    // Unpacking reverses the byte order: alpha 0x80 is 128/255, red 0xFF is exactly 1.
    D3DXCOLOR back(0x80FF0040u);
    EXPECT_NEAR(back.a, 128 / 255.0f, kEps);
    EXPECT_EQ(back.r, 1.0f);
    D3DXCOLOR a(0, 0.5f, 1, 1), b(1, 0.5f, 0, 0), out;
    EXPECT_EQ(*D3DXColorLerp(&out, &a, &b, 0.5f), D3DXCOLOR(0.5f, 0.5f, 0.5f, 0.5f));
    // Modulate multiplies component by component: (0*1, 0.5*0.5, 1*0, 1*0) = (0, 0.25, 0, 0).
    EXPECT_EQ(*D3DXColorModulate(&out, &a, &b), D3DXCOLOR(0, 0.25f, 0, 0));
}

TEST(D3dxPlane, BuildAndIntersect) {
    D3DXVECTOR3 p1(0, 2, 0), p2(0, 2, 1), p3(1, 2, 0), hit;
    D3DXPLANE pl;
    D3DXPlaneFromPoints(&pl, &p1, &p2, &p3);
    EXPECT_NEAR(pl.b, 1.0f, kEps); // (p2-p1) x (p3-p1) = (0,0,1) x (1,0,0) = (0,1,0)
    // All three points have y = 2, so with normal (0,1,0) the offset is -(n dot p1) = -2 and the
    // plane is y - 2 = 0.
    EXPECT_NEAR(pl.d, -2.0f, kEps);
    D3DXVECTOR3 a(5, 0, 5), b(5, 4, 5);
    // The segment from y = 0 to y = 4 crosses the plane at its midpoint.
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &pl, &a, &b), nullptr);
    expectVec(hit, {5, 2, 5});
    D3DXVECTOR3 c(5, 0, 6);
    // a to c stays in y = 0, parallel to the plane, so there is no intersection and the call
    // returns null.
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &pl, &a, &c), nullptr);
    D3DXMATRIX refl;
    D3DXMatrixReflect(&refl, &pl);
    // Reflecting in y = 2 maps y to 4 - y, so 5 becomes -1.
    expectVec(transformPoint({1, 5, 1}, refl), {1, -1, 1});
}

TEST(D3dxMatrix, ShadowFlattensOntoThePlane) {
    D3DXPLANE ground(0, 1, 0, 0);
    D3DXVECTOR4 dirLight(0, 1, 0, 0); // light straight above, directional
    D3DXMATRIX s;
    // A directional light straight above casts straight down, so only y drops to the ground plane.
    D3DXMatrixShadow(&s, &dirLight, &ground);
    expectVec(transformPoint({3, 7, -2}, s), {3, 0, -2});
}

TEST(D3dxMatrix, TransformationComposesScaleRotateTranslate) {
    D3DXVECTOR3 scaling(2, 2, 2), trans(1, 0, 0), az(0, 0, 1);
    D3DXQUATERNION rot;
    D3DXQuaternionRotationAxis(&rot, &az, D3DX_PI / 2);
    D3DXMATRIX m;
    // Null centres and null scaling rotation leave plain scale, rotate, translate: (1,0,0) scales
    // to (2,0,0), the quarter turn about z makes (0,2,0), and the shift gives (1,2,0). The affine
    // form with a uniform scale of 2 must reach the same point.
    D3DXMatrixTransformation(&m, nullptr, nullptr, &scaling, nullptr, &rot, &trans);
    expectVec(transformPoint({1, 0, 0}, m), {1, 2, 0});
    D3DXMatrixAffineTransformation(&m, 2, nullptr, &rot, &trans);
    expectVec(transformPoint({1, 0, 0}, m), {1, 2, 0});
}

} // namespace

namespace {

TEST(D3dxVec3, ProjectMapsToTheViewportAndBack) {
    D3DVIEWPORT9 vp{10, 20, 200, 100, 0.0f, 1.0f};
    D3DXMATRIX proj, view, world;
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 2.0f, 1.0f, 11.0f);
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixTranslation(&world, 0, 0, -4); // the origin lands on the near plane
    D3DXVECTOR3 origin(0, 0, 0), screen, back;
    // world puts the origin at z = -4 and the view adds 5, so it sits on the near plane at depth
    // 0, in the viewport centre (10+200/2, 20+100/2) = (110, 70).
    D3DXVec3Project(&screen, &origin, &vp, &proj, &view, &world);
    expectVec(screen, {110, 70, 0}, 1e-4f);
    // Top-left of the near plane maps to the viewport's top-left corner.
    D3DXVECTOR3 corner(-2, 1, 0);
    // In view space the corner is (-2,1,1); xScale 0.5 and yScale 1 give (-1,1), the top-left of
    // the unit box and so of the viewport.
    D3DXVec3Project(&screen, &corner, &vp, &proj, &view, &world);
    expectVec(screen, {10, 20, 0}, 1e-4f);
    D3DXVECTOR3 far(3, -2, 6);
    D3DXVec3Project(&screen, &far, &vp, &proj, &view, &world);
    // The far point sits at view depth 7, between the near and far planes; unprojecting its screen
    // position must recover it within 1e-3.
    ASSERT_NE(D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, &world), nullptr);
    expectVec(back, far, 1e-3f);
}

TEST(D3dxMatrix, DecomposeRecoversScaleRotationTranslation) {
    D3DXVECTOR3 scaling(2, 3, 4), trans(5, 6, 7), axis(1, 1, 0);
    D3DXQUATERNION rot;
    D3DXQuaternionRotationAxis(&rot, &axis, 0.8f);
    D3DXMATRIX m;
    D3DXMatrixTransformation(&m, nullptr, nullptr, &scaling, nullptr, &rot, &trans);
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    ASSERT_EQ(D3DXMatrixDecompose(&s, &r, &t, &m), D3D_OK);
    expectVec(s, scaling, 1e-4f);
    expectVec(t, trans);
    // A decomposed rotation may come back as -rot, so the absolute dot product is compared with 1.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&r, &rot)), 1.0f, 1e-5f);
    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    // A zero scale on y leaves no rotation to recover, and Decompose reports an invalid call.
    EXPECT_EQ(D3DXMatrixDecompose(&s, &r, &t, &flat), D3DERR_INVALIDCALL);
}

} // namespace

#include "platform/d3dx9/d3dx9matrixstack.h"

namespace {

// Lets unique_ptr call Release instead of delete, so each stack is released however the test
// leaves, including a failed ASSERT.
struct StackDeleter {
    void operator()(ID3DXMatrixStack* s) const { s->Release(); }
};

TEST(D3dxMatrixStack, StartsWithIdentityAndNeverPopsTheLast) {
    ID3DXMatrixStack* raw = nullptr;
    ASSERT_EQ(D3DXCreateMatrixStack(0, &raw), D3D_OK);
    std::unique_ptr<ID3DXMatrixStack, StackDeleter> s(raw);
    expectMat(*s->GetTop(), identity(), 0);
    s->Translate(1, 2, 3);
    s->Push();
    s->Scale(2, 2, 2);
    expectVec(transformPoint({1, 1, 1}, *s->GetTop()), {4, 6, 8}); // top = T * S
    s->Pop();
    // Pop returns to the translation alone: (1,1,1) plus (1,2,3) is (2,3,4).
    expectVec(transformPoint({1, 1, 1}, *s->GetTop()), {2, 3, 4});
    s->Pop(); // the last level stays
    s->Pop();
    expectVec(transformPoint({1, 1, 1}, *s->GetTop()), {2, 3, 4});
}

TEST(D3dxMatrixStack, LocalOperationsMultiplyOnTheLeft) {
    struct Case {
        const char* name;
        void (*apply)(ID3DXMatrixStack&);
        D3DXVECTOR3 want; // (1, 0, 0) after translate(5, 0, 0) then the operation
    };
    const D3DXVECTOR3 az(0, 0, 1);
    // A lambda that converts to a plain function pointer cannot capture az, but it can use a
    // static local, so the axis is reached through this pointer.
    static const D3DXVECTOR3* axis = &az;
    // Plain operations act after the existing translation, local ones before it. Scale: (6,0,0)*2
    // = (12,0,0); ScaleLocal: (2,0,0)+5 = (7,0,0); Rotate turns (6,0,0) into (0,6,0);
    // RotateAxisLocal turns (1,0,0) into (0,1,0), then adds 5; translations commute, so both give
    // (6,1,0).
    const Case cases[] = {
        {"scale", [](ID3DXMatrixStack& s) { s.Scale(2, 2, 2); }, {12, 0, 0}},
        {"scaleLocal", [](ID3DXMatrixStack& s) { s.ScaleLocal(2, 2, 2); }, {7, 0, 0}},
        {"rotate", [](ID3DXMatrixStack& s) { s.RotateAxis(axis, D3DX_PI / 2); }, {0, 6, 0}},
        {"rotateLocal", [](ID3DXMatrixStack& s) { s.RotateAxisLocal(axis, D3DX_PI / 2); }, {5, 1, 0}},
        {"translate", [](ID3DXMatrixStack& s) { s.Translate(0, 1, 0); }, {6, 1, 0}},
        {"translateLocal", [](ID3DXMatrixStack& s) { s.TranslateLocal(0, 1, 0); }, {6, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3DXMatrixStack* raw = nullptr;
        ASSERT_EQ(D3DXCreateMatrixStack(0, &raw), D3D_OK);
        std::unique_ptr<ID3DXMatrixStack, StackDeleter> s(raw);
        s->Translate(5, 0, 0);
        c.apply(*s);
        expectVec(transformPoint({1, 0, 0}, *s->GetTop()), c.want, 1e-5f);
    }
}

// The new stack holds one reference, so AddRef gives 2 and the two Releases give 1 and then 0.
TEST(D3dxMatrixStack, ReferenceCounted) {
    ID3DXMatrixStack* s = nullptr;
    ASSERT_EQ(D3DXCreateMatrixStack(0, &s), D3D_OK);
    EXPECT_EQ(s->AddRef(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);
}

} // namespace
