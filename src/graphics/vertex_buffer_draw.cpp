// Drawing vertex buffer records: all subsets, one subset, or as a
// camera-facing sprite in a world built from the camera basis.
#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "graphics/effect_pass.h"
#include "graphics/vertex_buffer_ops.h"

namespace dp {
namespace {

// Vertices a draw call of `count` primitives reads.
int64_t verticesRead(D3DPRIMITIVETYPE type, int64_t count) {
    // Example: a strip or fan of 2 triangles reads 4 vertices, while a list of 2 triangles reads
    // 6.
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return 2 * count;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return 3 * count;
    // Triangle strips and fans read count + 2 vertices, and every type not listed above also falls
    // into this case.
    default: return count + 2; // strips and fans
    }
}

// Empties texture stage 0 for untextured records and gives the texture back
// afterwards, dropping the reference GetTexture added.
class StageZeroEmptied {
public:
    // For textured records nothing is done: active_ stays false, so the destructor also returns
    // without touching the device.
    StageZeroEmptied(IDirect3DDevice9* device, bool textured) : device_(device) {
        if (textured)
            return;
        active_ = true;
        // GetTexture adds a reference to saved_, and the destructor gives that reference back.
        device_->GetTexture(0, &saved_);
        device_->SetTexture(0, nullptr);
    }
    ~StageZeroEmptied() {
        if (!active_)
            return;
        // The texture is restored before the saved reference is released, so it is bound again
        // before the extra reference goes away.
        device_->SetTexture(0, saved_);
        if (saved_)
            saved_->Release();
    }
    // A copy would restore and release the same saved texture twice.
    StageZeroEmptied(const StageZeroEmptied&) = delete;
    StageZeroEmptied& operator=(const StageZeroEmptied&) = delete;

private:
    IDirect3DDevice9* device_;
    IDirect3DBaseTexture9* saved_ = nullptr;
    bool active_ = false;
};

void bindStream(IDirect3DDevice9* device, const VertexBufferData& d) {
    // The FVF and stream 0 are set again on every draw, so a record never draws with another
    // record's format or stride; the stream offset is 0.
    device->SetFVF(d.fvf);
    device->SetStreamSource(0, d.vertexBuffer, 0, d.stride);
}

void drawAll(IDirect3DDevice9* device, const VertexBufferData& d) {
    StageZeroEmptied stage(device, d.textured);
    bindStream(device, d);
    // Subset i starts at vertex i * subsetStride, computed in 64 bits; for the cube that gives 0,
    // 4, …, 20 with 2 triangles each. Unlike drawVertexBufferSubset, this loop checks no bounds.
    for (int32_t i = 0; i < d.subsetCount; ++i)
        device->DrawPrimitive(d.primitiveType, UINT(int64_t(i) * d.subsetStride), d.primitiveCount);
}

D3DXMATRIX scalingTranslation(float size, const D3DXVECTOR3& position) {
    D3DXMATRIX scaling, translation, out;
    // With D3DX row vectors, scaling is applied first and then translation.
    D3DXMatrixScaling(&scaling, size, size, size);
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    D3DXMatrixMultiply(&out, &scaling, &translation);
    return out;
}

// World = M * Scaling(size) * Translation(position).
D3DXMATRIX spriteWorld(const D3DXMATRIX& orientation, float size, const D3DXVECTOR3& position) {
    const D3DXMATRIX placed = scalingTranslation(size, position);
    D3DXMATRIX world;
    // The orientation is applied first, so each vertex is turned, then scaled, then moved to the
    // position.
    D3DXMatrixMultiply(&world, &orientation, &placed);
    return world;
}

// World = Translation(offset) * M * Scaling(size) * Translation(position):
// the offset is in the sprite's own units, before scaling.
D3DXMATRIX offsetSpriteWorld(const D3DXMATRIX& orientation, float size, const D3DXVECTOR3& position,
                             const D3DXVECTOR3& offset) {
    D3DXMATRIX shift, world;
    D3DXMatrixTranslation(&shift, offset.x, offset.y, offset.z);
    const D3DXMATRIX rest = spriteWorld(orientation, size, position);
    // The shift comes before scaling, so the offset is scaled with the sprite: an offset (1, 0, 0)
    // at size 2 moves the sprite 2 units along its turned x axis.
    D3DXMatrixMultiply(&world, &shift, &rest);
    return world;
}

// s and u turned about f.
CameraBasis rotatedAboutView(CameraBasis b, float angle) {
    D3DXMATRIX rotation;
    // Only s and u are turned; f is left unchanged, so the sprite spins in the view plane and
    // still faces the camera.
    D3DXMatrixRotationAxis(&rotation, &b.f, angle);
    D3DXVECTOR3 s, u;
    D3DXVec3TransformCoord(&s, &b.s, &rotation);
    D3DXVec3TransformCoord(&u, &b.u, &rotation);
    b.s = s;
    b.u = u;
    return b;
}

void drawSprite(Runtime& rt, const VertexBufferHandle& buffer, const D3DXMATRIX& world,
                EffectPassTarget* effect = nullptr) {
    IDirect3DDevice9* device = rt.device;
    D3DXMATRIX saved;
    // The caller's world transform is saved here and put back after the draw.
    device->GetTransform(D3DTS_WORLD, &saved);
    device->SetTransform(D3DTS_WORLD, &world);
    {
        EffectPassScope pass(device, effect);
        drawAll(device, *buffer.object);
    }
    device->SetTransform(D3DTS_WORLD, &saved);
}

// Empty handles, such as those from refused generators, and records without a buffer are skipped
// quietly.
bool drawable(Runtime& rt, const VertexBufferHandle& buffer) {
    return rt.device && buffer.object && buffer.object->vertexBuffer;
}

// This camera basis has no fudge angles applied.
CameraBasis plainBasis(Runtime& rt) { return cameraBasis(rt.get<CameraState>()); }

} // namespace

void drawVertexBuffer(Runtime& rt, const VertexBufferHandle& buffer) {
    if (drawable(rt, buffer))
        drawAll(rt.device, *buffer.object);
}

void drawVertexBufferSubset(Runtime& rt, const VertexBufferHandle& buffer, int32_t index) {
    if (!drawable(rt, buffer))
        return;
    const VertexBufferData& d = *buffer.object;
    // The start vertex is computed in 64 bits, because index * subsetStride can overflow an int32.
    const int64_t first = int64_t(index) * d.subsetStride;
    // With a stride of 0, every index starts at vertex 0, just as every subset in drawAll does, so
    // the bounds test is skipped.
    if (d.subsetStride != 0) {
        D3DVERTEXBUFFER_DESC desc{};
        if (FAILED(d.vertexBuffer->GetDesc(&desc)) || d.stride == 0)
            return;
        // Example: a 2 x 2 plane has 12 vertices; index 1 starts at 6 and reads 4 + 2 = 6
        // vertices, so it fits, while index 2 would read up to vertex 18 and is skipped.
        const int64_t vertices = int64_t(desc.Size / d.stride);
        if (first < 0 || first + verticesRead(d.primitiveType, d.primitiveCount) > vertices)
            return;
    }
    StageZeroEmptied stage(rt.device, d.textured);
    bindStream(rt.device, d);
    rt.device->DrawPrimitive(d.primitiveType, UINT(first), d.primitiveCount);
}

void draw2D(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size) {
    if (!drawable(rt, buffer))
        return;
    // This is the only sprite draw that applies the BillboardFudge angles.
    const CameraBasis b = fudgedBasis(plainBasis(rt), rt.get<BillboardFudge>());
    drawSprite(rt, buffer, spriteWorld(billboardOrientation(b), size, position));
}

void draw2DOffset(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                  const D3DXVECTOR3& offset) {
    if (!drawable(rt, buffer))
        return;
    drawSprite(rt, buffer, offsetSpriteWorld(billboardOrientation(plainBasis(rt)), size, position, offset));
}

void draw2DRotate(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                  float angle) {
    if (!drawable(rt, buffer))
        return;
    const CameraBasis b = rotatedAboutView(plainBasis(rt), angle);
    drawSprite(rt, buffer, spriteWorld(billboardOrientation(b), size, position));
}

void draw2DRotateOffset(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                        float angle, const D3DXVECTOR3& offset) {
    if (!drawable(rt, buffer))
        return;
    const CameraBasis b = rotatedAboutView(plainBasis(rt), angle);
    drawSprite(rt, buffer, offsetSpriteWorld(billboardOrientation(b), size, position, offset));
}

void draw2DUp(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
              const D3DXVECTOR3& up) {
    if (!drawable(rt, buffer))
        return;
    // The basis is built from the caller's up vector instead of the camera's own.
    const CameraBasis b = cameraBasis(rt.get<CameraState>(), up);
    // Rows u, s, f without negation: data sets were made with this mirror.
    const D3DXMATRIX orientation(b.u.x, b.u.y, b.u.z, 0, b.s.x, b.s.y, b.s.z, 0, b.f.x, b.f.y, b.f.z, 0, 0, 0, 0, 1);
    drawSprite(rt, buffer, spriteWorld(orientation, size, position));
}

void draw2DWithEffect(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                      EffectPassTarget* effect) {
    if (!drawable(rt, buffer))
        return;
    // The effect is passed to drawSprite, which opens its pass around the buffer draw.
    drawSprite(rt, buffer, spriteWorld(billboardOrientation(plainBasis(rt)), size, position), effect);
}

} // namespace dp
