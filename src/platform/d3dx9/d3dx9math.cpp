// D3DX 9 math functions from their published definitions: left-handed,
// row vectors, single precision. Every function computes into a local first,
// so the output may alias any input.

#include "platform/d3dx9/d3dx9math.h"

//--------------------------------------------------------------------------
// D3DXMATRIX members

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
    // Arguments run row by row, so f41, f42 and f43 fill the bottom row, which holds the
    // translation when row vectors are multiplied on the left.
    _11 = f11, _12 = f12, _13 = f13, _14 = f14;
    _21 = f21, _22 = f22, _23 = f23, _24 = f24;
    _31 = f31, _32 = f32, _33 = f33, _34 = f34;
    _41 = f41, _42 = f42, _43 = f43, _44 = f44;
}

// f must point at 16 floats read in row order: f[i] lands in row i / 4, column i % 4, so f[6]
// fills m[1][2] (that is, _23).
D3DXMATRIX::D3DXMATRIX(const float* f) {
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] = f[i];
}

// The result is this * b, so b's transform applies after this one for row vectors. Passing this as
// both output and input works because D3DXMatrixMultiply builds the product in a local before
// storing it.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b) {
    D3DXMatrixMultiply(this, this, &b);
    return *this;
}

// Element-wise sum in place; there is no aliasing concern because each entry reads only its own
// pair.
D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] += b.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] -= b.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] *= f;
    return *this;
}

// Multiplies by the reciprocal instead of dividing each entry. When f is 0 the reciprocal is
// infinite, so entries become infinities, or NaN where they were zero.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.0f / f; }

// Negation reuses the scalar product with -1, so a zero entry becomes -0.
D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

// Unlike operator*=, this builds the product into a fresh matrix and leaves *this unchanged.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &b);
    return out;
}

// Copies first and then applies the compound form, so both operands stay unchanged.
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& b) const {
    D3DXMATRIX out = *this;
    return out += b;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& b) const {
    D3DXMATRIX out = *this;
    return out -= b;
}

D3DXMATRIX D3DXMATRIX::operator*(float f) const {
    D3DXMATRIX out = *this;
    return out *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(float f) const {
    D3DXMATRIX out = *this;
    return out /= f;
}

// Uses exact float equality, entry by entry. Any NaN entry makes two matrices unequal, even a
// matrix compared with itself, while +0 and -0 count as equal.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != b.m[r][c])
                return false;
    return true;
}

// D3DXQuaternionMultiply(this, this, &q) forms the Hamilton product q * this. Storing through this
// works because that function computes every component before it writes the output.
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
    D3DXQUATERNION out;
    D3DXQuaternionMultiply(&out, this, &q);
    return out;
}

namespace {

// Clamps to [0, 1] and rounds to the nearest byte. For example, 0.5 gives 127.5 + 0.5 = 128, and
// 1.2 gives 0xFF.
uint32_t channelByte(float v) {
    if (!(v > 0.0f)) // also NaN
        return 0;
    if (v >= 1.0f)
        return 0xFF;
    return uint32_t(v * 255.0f + 0.5f);
}

} // namespace

// Packs the channels as alpha in bits 24 to 31, then red, green and blue. D3DXCOLOR(1, 0, 0, 1)
// gives 0xFFFF0000.
uint32_t D3DXCOLOR::toARGB() const {
    return (channelByte(a) << 24) | (channelByte(r) << 16) | (channelByte(g) << 8) | channelByte(b);
}

//--------------------------------------------------------------------------
// 2D vectors

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    // A zero-length vector yields the zero vector instead of dividing by zero. A NaN length fails
    // the test and spreads NaN through the result.
    float len = D3DXVec2Length(v);
    if (len == 0.0f)
        *out = D3DXVECTOR2(0.0f, 0.0f);
    else
        *out = D3DXVECTOR2(v->x / len, v->y / len);
    return out;
}

namespace {

// The four Hermite basis weights at s.
struct HermiteWeights {
    // h1 through h4 weight p1, t1, p2 and t2 in that order. At s = 0 the weights are (1, 0, 0, 0),
    // and at s = 1 they are (0, 0, 1, 0), so the curve starts at p1 and ends at p2.
    float h1, h2, h3, h4;
    explicit HermiteWeights(float s) {
        float s2 = s * s, s3 = s2 * s;
        h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
        h2 = s3 - 2.0f * s2 + s;
        h3 = -2.0f * s3 + 3.0f * s2;
        h4 = s3 - s2;
    }
};

// At s = 0 this gives v1, and at s = 1 the v0, v1 and v3 terms cancel to leave v2. The tangent at
// v1 is (v2 - v0) / 2, so v0 and v3 only shape the curve between v1 and v2.
float catmullRom(float v0, float v1, float v2, float v3, float s) {
    float s2 = s * s, s3 = s2 * s;
    return 0.5f * (2.0f * v1 + (v2 - v0) * s + (2.0f * v0 - 5.0f * v1 + 4.0f * v2 - v3) * s2 +
                   (3.0f * v1 - v0 - 3.0f * v2 + v3) * s3);
}

} // namespace

// Each axis is blended with the same four weights. Values of s outside [0, 1] extrapolate past p1
// or p2 instead of clamping.
D3DXVECTOR2* D3DXVec2Hermite(D3DXVECTOR2* out, const D3DXVECTOR2* p1, const D3DXVECTOR2* t1, const D3DXVECTOR2* p2,
                             const D3DXVECTOR2* t2, float s) {
    HermiteWeights h(s);
    *out = D3DXVECTOR2(h.h1 * p1->x + h.h2 * t1->x + h.h3 * p2->x + h.h4 * t2->x,
                       h.h1 * p1->y + h.h2 * t1->y + h.h3 * p2->y + h.h4 * t2->y);
    return out;
}

// Each axis is interpolated on its own with the same s, so the curve passes through v1 at s = 0
// and v2 at s = 1.
D3DXVECTOR2* D3DXVec2CatmullRom(D3DXVECTOR2* out, const D3DXVECTOR2* v0, const D3DXVECTOR2* v1,
                                const D3DXVECTOR2* v2, const D3DXVECTOR2* v3, float s) {
    *out = D3DXVECTOR2(catmullRom(v0->x, v1->x, v2->x, v3->x, s), catmullRom(v0->y, v1->y, v2->y, v3->y, s));
    return out;
}

// Treats v as (x, y, 0, 1): the third matrix row is skipped and the bottom row is added, so
// translation applies. The full 4D result is returned without dividing by w.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    float x = v->x, y = v->y;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + m->_41, x * m->_12 + y * m->_22 + m->_42,
                       x * m->_13 + y * m->_23 + m->_43, x * m->_14 + y * m->_24 + m->_44);
    return out;
}

// Divides by w after the full transform. Affine matrices leave w at 1, projections make it
// depth-dependent, and a w of 0 yields infinities or NaN.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 t;
    D3DXVec2Transform(&t, v, m);
    *out = D3DXVECTOR2(t.x / t.w, t.y / t.w);
    return out;
}

// Treats v as a direction (x, y, 0, 0): only the upper-left 2x2 applies, so translation is ignored
// and no divide by w happens.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    float x = v->x, y = v->y;
    *out = D3DXVECTOR2(x * m->_11 + y * m->_21, x * m->_12 + y * m->_22);
    return out;
}

//--------------------------------------------------------------------------
// 3D vectors

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    // A zero-length vector yields the zero vector instead of dividing by zero.
    float len = D3DXVec3Length(v);
    if (len == 0.0f)
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    else
        *out = D3DXVECTOR3(v->x / len, v->y / len, v->z / len);
    return out;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* t1, const D3DXVECTOR3* p2,
                             const D3DXVECTOR3* t2, float s) {
    HermiteWeights h(s);
    *out = D3DXVECTOR3(h.h1 * p1->x + h.h2 * t1->x + h.h3 * p2->x + h.h4 * t2->x,
                       h.h1 * p1->y + h.h2 * t1->y + h.h3 * p2->y + h.h4 * t2->y,
                       h.h1 * p1->z + h.h2 * t1->z + h.h3 * p2->z + h.h4 * t2->z);
    return out;
}

D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s) {
    *out = D3DXVECTOR3(catmullRom(v0->x, v1->x, v2->x, v3->x, s), catmullRom(v0->y, v1->y, v2->y, v3->y, s),
                       catmullRom(v0->z, v1->z, v2->z, v3->z, s));
    return out;
}

// Result is v1 + f(v2 - v1) + g(v3 - v1). f = g = 0 gives v1, f = 1 with g = 0 gives v2, and f = 0
// with g = 1 gives v3; points inside the triangle need f, g >= 0 and f + g <= 1.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g) {
    *out = D3DXVECTOR3(v1->x + f * (v2->x - v1->x) + g * (v3->x - v1->x),
                       v1->y + f * (v2->y - v1->y) + g * (v3->y - v1->y),
                       v1->z + f * (v2->z - v1->z) + g * (v3->z - v1->z));
    return out;
}

// Treats v as (x, y, z, 1), so the bottom row adds translation. The full 4D result is returned
// without dividing by w.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + z * m->_31 + m->_41, x * m->_12 + y * m->_22 + z * m->_32 + m->_42,
                       x * m->_13 + y * m->_23 + z * m->_33 + m->_43, x * m->_14 + y * m->_24 + z * m->_34 + m->_44);
    return out;
}

// Divides all three components by w. For example, a perspective matrix with view-space z = 5 gives
// w = 5, and x, y and z are each scaled by 1/5.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 t;
    D3DXVec3Transform(&t, v, m);
    *out = D3DXVECTOR3(t.x / t.w, t.y / t.w, t.z / t.w);
    return out;
}

// Treats v as (x, y, z, 0): only the upper 3x3 applies, so there is no translation and no divide
// by w. Normals under non-uniform scale need the inverse transpose passed in.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR3(x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
                       x * m->_13 + y * m->_23 + z * m->_33);
    return out;
}

namespace {

// Any null matrix counts as identity. The product is world * view * projection, so for row vectors
// world applies first and projection last.
D3DXMATRIX worldViewProjection(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (world)
        m = *world;
    if (view)
        m *= *view;
    if (projection)
        m *= *projection;
    return m;
}

} // namespace

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    // Transforms to normalized device coordinates with a divide by w before mapping onto the
    // viewport.
    D3DXMATRIX m = worldViewProjection(projection, view, world);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, v, &m);
    // x maps [-1, 1] onto [X, X + Width], and y is flipped because screen y grows downward. For
    // example, with X = 0 and Width = 800, p.x = 0 gives 400. z maps [0, 1] onto [MinZ, MaxZ]. A
    // null viewport leaves the device coordinates.
    if (viewport) {
        p.x = float(viewport->X) + (1.0f + p.x) * float(viewport->Width) / 2.0f;
        p.y = float(viewport->Y) + (1.0f - p.y) * float(viewport->Height) / 2.0f;
        p.z = viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = p;
    return out;
}

// Undoes D3DXVec3Project by reversing the viewport mapping and then transforming by the inverse of
// world * view * projection. A singular combined matrix returns nullptr and leaves *out unwritten.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX m = worldViewProjection(projection, view, world);
    // Inverting in place works because D3DXMatrixInverse finishes the adjugate and determinant
    // before it writes the output.
    if (!D3DXMatrixInverse(&m, nullptr, &m))
        return nullptr;
    D3DXVECTOR3 p = *v;
    // Each line inverts the matching Project formula, so a Width, Height or MaxZ - MinZ of zero
    // divides by zero.
    if (viewport) {
        p.x = 2.0f * (p.x - float(viewport->X)) / float(viewport->Width) - 1.0f;
        p.y = 1.0f - 2.0f * (p.y - float(viewport->Y)) / float(viewport->Height);
        p.z = (p.z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
    }
    // The divide by w inside TransformCoord recovers the world point from homogeneous coordinates.
    D3DXVec3TransformCoord(out, &p, &m);
    return out;
}

//--------------------------------------------------------------------------
// 4D vectors

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    // A zero-length vector yields the zero vector. All four components, w included, are divided by
    // the length.
    float len = D3DXVec4Length(v);
    if (len == 0.0f)
        *out = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    else
        *out = D3DXVECTOR4(v->x / len, v->y / len, v->z / len, v->w / len);
    return out;
}

// Full row vector times 4x4 matrix; all inputs are copied to locals so out may equal v.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    float x = v->x, y = v->y, z = v->z, w = v->w;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + z * m->_31 + w * m->_41,
                       x * m->_12 + y * m->_22 + z * m->_32 + w * m->_42,
                       x * m->_13 + y * m->_23 + z * m->_33 + w * m->_43,
                       x * m->_14 + y * m->_24 + z * m->_34 + w * m->_44);
    return out;
}

//--------------------------------------------------------------------------
// Matrices

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // r.m[i][j] is row i of a dotted with column j of b. The local r lets out be a or b.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Gives (a * b) transposed. Transposing r into out works because Transpose also builds its result
// in a local.
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, a, b);
    return D3DXMatrixTranspose(out, &r);
}

namespace {

// The adjugate (transposed cofactors) of m; det(m) = row 0 of m dotted with
// column 0 of the adjugate.
D3DXMATRIX adjugate(const D3DXMATRIX& a) {
    // Each cofactor combines one entry from one row pair with 2x2 minors of the other pair, so
    // twelve minors serve all sixteen entries. For example, r.m[0][0] expands the rows 1 to 3,
    // columns 1 to 3 minor along row 1 using the c terms from rows 2 and 3.
    const float(*m)[4] = a.m;
    // 2x2 minors of the lower two rows and of the upper two rows.
    float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    D3DXMATRIX r;
    r.m[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
    r.m[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
    r.m[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
    r.m[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
    r.m[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
    r.m[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
    r.m[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
    r.m[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
    r.m[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
    r.m[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
    r.m[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
    r.m[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
    r.m[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
    r.m[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
    r.m[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
    r.m[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
    return r;
}

// Laplace expansion along row 0: column 0 of the adjugate holds the cofactors of row 0's entries.
float determinantFrom(const D3DXMATRIX& m, const D3DXMATRIX& adj) {
    return m.m[0][0] * adj.m[0][0] + m.m[0][1] * adj.m[1][0] + m.m[0][2] * adj.m[2][0] + m.m[0][3] * adj.m[3][0];
}

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) { return determinantFrom(*m, adjugate(*m)); }

// The inverse is the adjugate divided by the determinant, found from one shared adjugate. *det is
// written even when the matrix is singular. Only an exact zero returns nullptr and leaves *out
// unwritten, so nearly singular matrices give huge entries. For example, scaling by 2 on every
// axis gives det 8 and the inverse scales by 0.5.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* det, const D3DXMATRIX* m) {
    D3DXMATRIX adj = adjugate(*m);
    float d = determinantFrom(*m, adj);
    if (det)
        *det = d;
    if (d == 0.0f)
        return nullptr;
    *out = adj * (1.0f / d);
    return out;
}

// The offset sits in the bottom row because points are row vectors with w = 1.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// A row vector times this gives y' = y cos - z sin and z' = y sin + z cos. At an angle of pi/2,
// (0, 1, 0) maps to (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float s = sinf(angle), c = cosf(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// At an angle of pi/2, (1, 0, 0) maps to the first row (c, 0, -s), which is (0, 0, -1).
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float s = sinf(angle), c = cosf(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// At an angle of pi/2, (1, 0, 0) maps to (0, 1, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float s = sinf(angle), c = cosf(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Normalizing first means only the axis direction matters. A zero axis normalizes to zero, so the
// upper 3x3 becomes cos(angle) on the diagonal with zeros elsewhere.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    float s = sinf(angle), c = cosf(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0, //
                      0, 0, 0, 1);
    return out;
}

// Expects a unit quaternion; no normalizing is done, so other lengths give scaled or sheared
// results. (0, 0, 0, 1) gives identity.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0,
                      2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0,
                      2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0, //
                      0, 0, 0, 1);
    return out;
}

// Row-vector products apply left to right, so roll about Z happens first, then pitch about X, then
// yaw about Y. The second multiply writes into one of its own inputs, which Multiply allows.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    D3DXMatrixMultiply(out, &rz, &rx);
    return D3DXMatrixMultiply(out, out, &ry);
}

// Built as a chain r *= step, so each step applies after the ones before it: scale, then rotation
// about rc, then translation. Null scaling or rot skips that stage, and a null sc or rc means the
// origin. t is scratch space that each builder overwrites before it is used.
D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* sc, const D3DXQUATERNION* scRot,
                                     const D3DXVECTOR3* scaling, const D3DXVECTOR3* rc, const D3DXQUATERNION* rot,
                                     const D3DXVECTOR3* trans) {
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    D3DXMATRIX t;
    if (scaling) {
        // Scale in the frame of scRot about sc.
        D3DXMATRIX orient, orientInv;
        D3DXMatrixIdentity(&orient);
        if (scRot)
            D3DXMatrixRotationQuaternion(&orient, scRot);
        D3DXMatrixTranspose(&orientInv, &orient); // a rotation's inverse
        if (sc)
            r *= *D3DXMatrixTranslation(&t, -sc->x, -sc->y, -sc->z);
        r *= orientInv;
        r *= *D3DXMatrixScaling(&t, scaling->x, scaling->y, scaling->z);
        r *= orient;
        if (sc)
            r *= *D3DXMatrixTranslation(&t, sc->x, sc->y, sc->z);
    }
    if (rot) {
        if (rc)
            r *= *D3DXMatrixTranslation(&t, -rc->x, -rc->y, -rc->z);
        r *= *D3DXMatrixRotationQuaternion(&t, rot);
        if (rc)
            r *= *D3DXMatrixTranslation(&t, rc->x, rc->y, rc->z);
    }
    if (trans)
        r *= *D3DXMatrixTranslation(&t, trans->x, trans->y, trans->z);
    *out = r;
    return out;
}

// Uniform scale about the origin with no scaling orientation, then rotation about rc, then
// translation.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, float scaling, const D3DXVECTOR3* rc,
                                           const D3DXQUATERNION* rot, const D3DXVECTOR3* trans) {
    D3DXVECTOR3 s(scaling, scaling, scaling);
    return D3DXMatrixTransformation(out, nullptr, nullptr, &s, rc, rot, trans);
}

namespace {

// The columns are the camera axes, so a world point dotted with each axis gives camera-space
// coordinates. The bottom row subtracts the eye's own projections, placing the eye at the origin.
D3DXMATRIX viewFromAxes(const D3DXVECTOR3& xa, const D3DXVECTOR3& ya, const D3DXVECTOR3& za,
                        const D3DXVECTOR3& eye) {
    return D3DXMATRIX(xa.x, ya.x, za.x, 0, xa.y, ya.y, za.y, 0, xa.z, ya.z, za.z, 0, -D3DXVec3Dot(&xa, &eye),
                      -D3DXVec3Dot(&ya, &eye), -D3DXVec3Dot(&za, &eye), 1);
}

} // namespace

// Left-handed: z points from eye to target, x = up cross z, and y = z cross x completes the basis.
// If up is parallel to the view direction, the cross product is zero, so the x and y axes both
// come out zero.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 xa, ya, za = *at - *eye;
    D3DXVec3Normalize(&za, &za);
    D3DXVec3Cross(&xa, up, &za);
    D3DXVec3Normalize(&xa, &xa);
    D3DXVec3Cross(&ya, &za, &xa);
    *out = viewFromAxes(xa, ya, za, *eye);
    return out;
}

// Right-handed: z points from target to eye, and the remaining steps match the left-handed
// version.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 xa, ya, za = *eye - *at;
    D3DXVec3Normalize(&za, &za);
    D3DXVec3Cross(&xa, up, &za);
    D3DXVec3Normalize(&xa, &xa);
    D3DXVec3Cross(&ya, &za, &xa);
    *out = viewFromAxes(xa, ya, za, *eye);
    return out;
}

// fovY is the full vertical angle in radians, so yScale is the cotangent of half of it. For
// example, fovY = pi/2 with aspect 2 gives yScale 1 and xScale 0.5. _34 = 1 copies view z into w,
// so after the divide, z = zn maps to 0 and z = zf maps to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
    float yScale = 1.0f / tanf(fovY / 2.0f);
    float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// w and h are the view volume's width and height at the near plane. Depth maps like
// PerspectiveFovLH: zn maps to 0 and zf to 1 after the divide by w.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2.0f * zn / w, 0, 0, 0, 0, 2.0f * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
                      zn * zf / (zn - zf), 0);
    return out;
}

// Centred on the origin: x over [-w/2, w/2] maps to [-1, 1], and z maps linearly as (z - zn) / (zf
// - zn), so zn gives 0 and zf gives 1. w stays 1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// x = l maps to -1 and x = r to +1, for example 2l/(r - l) + (l + r)/(l - r) = -1. y works the
// same with b and t, and depth maps like OrthoLH.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX(2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, 1.0f / (zf - zn), 0,
                      (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane) {
    // A point p lands at (P.L) p - (P.p) L: M = (P.L) I - P^T L.
    D3DXPLANE p;
    // Normalizing makes d the light's signed distance term against a unit-normal plane.
    D3DXPlaneNormalize(&p, plane);
    float d = D3DXPlaneDot(&p, light);
    const float pl[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light->x, light->y, light->z, light->w};
    D3DXMATRIX r;
    // Row-vector form of the formula above: (pM)_j = d p_j - (p.P) L_j, with the plane entries
    // indexing rows and the light entries indexing columns.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = (i == j ? d : 0.0f) - pl[i] * l[j];
    *out = r;
    return out;
}

// With a normalized plane, each point p moves to p - 2(n.p + d)n. For example, the plane (0, 1, 0,
// 0) flips y and leaves x and z alone.
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    *out = D3DXMATRIX(1.0f - 2.0f * p.a * p.a, -2.0f * p.b * p.a, -2.0f * p.c * p.a, 0, //
                      -2.0f * p.a * p.b, 1.0f - 2.0f * p.b * p.b, -2.0f * p.c * p.b, 0,   //
                      -2.0f * p.a * p.c, -2.0f * p.b * p.c, 1.0f - 2.0f * p.c * p.c, 0,   //
                      -2.0f * p.a * p.d, -2.0f * p.b * p.d, -2.0f * p.c * p.d, 1);
    return out;
}

// The row lengths of the upper 3x3 are the scales, so a matrix with shear or projection is not
// decomposed exactly. Any zero row returns D3DERR_INVALIDCALL and writes no output. The bottom row
// supplies the translation.
HRESULT D3DXMatrixDecompose(D3DXVECTOR3* outScale, D3DXQUATERNION* outRotation, D3DXVECTOR3* outTranslation,
                            const D3DXMATRIX* m) {
    D3DXVECTOR3 rows[3] = {{m->_11, m->_12, m->_13}, {m->_21, m->_22, m->_23}, {m->_31, m->_32, m->_33}};
    D3DXVECTOR3 scale(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
        return D3DERR_INVALIDCALL;
    D3DXMATRIX r(rows[0].x / scale.x, rows[0].y / scale.x, rows[0].z / scale.x, 0, //
                 rows[1].x / scale.y, rows[1].y / scale.y, rows[1].z / scale.y, 0, //
                 rows[2].x / scale.z, rows[2].y / scale.z, rows[2].z / scale.z, 0, //
                 0, 0, 0, 1);
    // A mirrored basis: fold the reflection into the x scale.
    if (D3DXMatrixDeterminant(&r) < 0.0f) {
        // For example, a matrix scaling x by -1 ends with scale.x = -1 and row 0 flipped back, so
        // r is a proper rotation for the quaternion conversion.
        scale.x = -scale.x;
        r._11 = -r._11, r._12 = -r._12, r._13 = -r._13;
    }
    D3DXQuaternionRotationMatrix(outRotation, &r);
    *outScale = scale;
    *outTranslation = D3DXVECTOR3(m->_41, m->_42, m->_43);
    return D3D_OK;
}

//--------------------------------------------------------------------------
// Quaternions

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    // A zero quaternion yields the zero quaternion instead of dividing by zero.
    float len = D3DXQuaternionLength(q);
    if (len == 0.0f)
        *out = D3DXQUATERNION(0, 0, 0, 0);
    else
        *out = D3DXQUATERNION(q->x / len, q->y / len, q->z / len, q->w / len);
    return out;
}

// Conjugate divided by squared length, so non-unit quaternions invert correctly. A zero quaternion
// divides by zero.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    float n = D3DXQuaternionLengthSq(q);
    *out = D3DXQUATERNION(-q->x / n, -q->y / n, -q->z / n, q->w / n);
    return out;
}

// Swapping a and b changes the result unless both rotate about the same axis. Every component is
// computed before *out is assigned, so out may be a or b.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
    // Hamilton product b * a.
    *out = D3DXQUATERNION(b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y,
                          b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x,
                          b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w,
                          b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z);
    return out;
}

// Uses half angles, so the axis length does not matter. For example, pi about (0, 0, 2) gives (0,
// 0, 1, 0), up to sinf and cosf rounding. A zero axis gives (0, 0, 0, cos(angle / 2)).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    float s = sinf(angle / 2.0f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, cosf(angle / 2.0f));
    return out;
}

// Reads only the upper 3x3 and expects a pure rotation. The branch whose component is largest
// keeps s well away from zero; for identity, the trace is 3, s = 4, and the result is (0, 0, 0,
// 1). Otherwise the largest diagonal entry picks which of x, y or z is solved first.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
    float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        float s = 2.0f * sqrtf(trace + 1.0f);
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        float s = 2.0f * sqrtf(1.0f + m->_11 - m->_22 - m->_33);
        q = D3DXQUATERNION(0.25f * s, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s, (m->_23 - m->_32) / s);
    } else if (m->_22 >= m->_33) {
        float s = 2.0f * sqrtf(1.0f + m->_22 - m->_11 - m->_33);
        q = D3DXQUATERNION((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    } else {
        float s = 2.0f * sqrtf(1.0f + m->_33 - m->_11 - m->_22);
        q = D3DXQUATERNION((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

// Each component combines the half-angle sines and cosines of yaw, pitch and roll. All three
// angles at zero give (0, 0, 0, 1).
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
    float sy = sinf(yaw / 2.0f), cy = cosf(yaw / 2.0f);
    float sp = sinf(pitch / 2.0f), cp = cosf(pitch / 2.0f);
    float sr = sinf(roll / 2.0f), cr = cosf(roll / 2.0f);
    *out = D3DXQUATERNION(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
                          cy * cp * cr + sy * sp * sr);
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t) {
    // For unit quaternions this dot product is the cosine of the angle between them on the 4D
    // sphere.
    float cosTheta = D3DXQuaternionDot(a, b);
    float sign = 1.0f;
    if (cosTheta < 0.0f) { // the other end of the same rotation is closer
        cosTheta = -cosTheta;
        sign = -1.0f;
    }
    float wa, wb;
    // Above the threshold the spherical weights are used, so t = 0 returns a and t = 1 returns
    // sign * b. Near the threshold, sinTheta nears zero, which is why the linear branch takes
    // over.
    if (1.0f - cosTheta > 0.001f) {
        float theta = acosf(cosTheta);
        float sinTheta = sinf(theta);
        wa = sinf((1.0f - t) * theta) / sinTheta;
        wb = sinf(t * theta) / sinTheta;
    } else { // nearly the same rotation: straight interpolation
        wa = 1.0f - t;
        wb = t;
    }
    // Negating only b's weight interpolates toward -b, the same rotation by the shorter path.
    wb *= sign;
    *out = D3DXQUATERNION(wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z,
                          wa * a->w + wb * b->w);
    return out;
}

// Expects a unit quaternion. The axis is copied unnormalized, with length sin(angle / 2). A w
// outside [-1, 1] makes acosf return NaN. Null outputs are skipped.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
    if (axis)
        *axis = D3DXVECTOR3(q->x, q->y, q->z);
    if (angle)
        *angle = 2.0f * acosf(q->w);
}

//--------------------------------------------------------------------------
// Planes

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    // Dividing d along with the normal keeps the same plane while making a, b and c unit length. A
    // zero normal yields the all-zero plane.
    float len = sqrtf(p->a * p->a + p->b * p->b + p->c * p->c);
    if (len == 0.0f)
        *out = D3DXPLANE(0, 0, 0, 0);
    else
        *out = D3DXPLANE(p->a / len, p->b / len, p->c / len, p->d / len);
    return out;
}

// d = -(point . normal) makes the plane pass through point. The normal is used as given, so the
// plane is unit only if the normal is.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

// Normal = (v2 - v1) x (v3 - v1), normalized, so the winding order of the points sets which side
// is positive. Collinear points give a zero normal and so an all-zero plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                               const D3DXVECTOR3* v3) {
    D3DXVECTOR3 e1 = *v2 - *v1, e2 = *v3 - *v1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    D3DXVECTOR3 p = *v1;
    return D3DXPlaneFromPointNormal(out, &p, &n);
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                    const D3DXVECTOR3* v2) {
    D3DXVECTOR3 dir = *v2 - *v1;
    float denom = D3DXPlaneDotNormal(p, &dir);
    // A direction parallel to the plane returns nullptr and leaves *out unwritten.
    if (denom == 0.0f)
        return nullptr;
    // The result is not limited to the segment from v1 to v2. For example, plane (0, 1, 0, 0) with
    // v1 = (0, 2, 0) and v2 = (0, 1, 0) gives dir (0, -1, 0), denom -1, t = -2, and out (0, 0, 0).
    float t = (p->d + D3DXPlaneDotNormal(p, v1)) / denom;
    *out = *v1 - dir * t;
    return out;
}

// The plane is treated as a row vector times m. To move a plane with a matrix that moves points,
// pass that matrix's inverse transpose.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m) {
    D3DXVECTOR4 v(p->a, p->b, p->c, p->d);
    D3DXVec4Transform(&v, &v, m);
    *out = D3DXPLANE(v.x, v.y, v.z, v.w);
    return out;
}

//--------------------------------------------------------------------------
// Colours

D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* out, const D3DXCOLOR* c, float s) {
    // The grey weights sum to 1, so a neutral colour is unchanged. s = 0 gives grey, s = 1 the
    // input, and s > 1 oversaturates with no clamping. Alpha is kept.
    float grey = c->r * 0.2125f + c->g * 0.7154f + c->b * 0.0721f;
    *out = D3DXCOLOR(grey + s * (c->r - grey), grey + s * (c->g - grey), grey + s * (c->b - grey), c->a);
    return out;
}

// Scales each colour channel's distance from 0.5. s = 0 gives mid grey, s = 1 the input, and
// results are not clamped. Alpha is kept.
D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* out, const D3DXCOLOR* c, float s) {
    *out = D3DXCOLOR(0.5f + s * (c->r - 0.5f), 0.5f + s * (c->g - 0.5f), 0.5f + s * (c->b - 0.5f), c->a);
    return out;
}
