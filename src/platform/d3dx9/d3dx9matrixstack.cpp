/*
 * Implements ID3DXMatrixStack over a std::deque whose back element is the current matrix. The
 * constructor seeds one identity matrix and Pop never removes the last one, so every method reads
 * or writes back() without an emptiness check. Each rotate, scale and translate call builds a
 * matrix with a D3DX helper and hands the returned pointer to MultMatrix or MultMatrixLocal, which
 * hold the null check and the multiply. D3DXCreateMatrixStack is the way to make one, since the
 * destructor is private.
 */
#include "platform/d3dx9/d3dx9matrixstack.h"
#include "platform/d3d9/ref_counted.h"

#include <new>
#include <deque>

#include "platform/d3d9/d3d9types.h"

namespace {

class MatrixStack final : public dp::RefCounted<ID3DXMatrixStack> {
public:
    MatrixStack() {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        stack_.push_back(identity);
    }


    // Popping a one-entry stack is not an error: it returns D3D_OK and leaves that matrix in
    // place.
    HRESULT Pop() override {
        if (stack_.size() > 1)
            stack_.pop_back();
        return D3D_OK;
    }
    HRESULT Push() override {
        D3DXMATRIX top = stack_.back(); 
        stack_.push_back(top);
        return D3D_OK;
    }
    HRESULT LoadIdentity() override {
        D3DXMatrixIdentity(&stack_.back());
        return D3D_OK;
    }
    HRESULT LoadMatrix(const D3DXMATRIX* m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        stack_.back() = *m;
        return D3D_OK;
    }
    HRESULT MultMatrix(const D3DXMATRIX* m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        // top = top * M, so M is applied after the current transform: starting from identity,
        // Translate(1,0,0) then Scale(2,2,2) maps the origin to (2,0,0).
        D3DXMatrixMultiply(&stack_.back(), &stack_.back(), m);
        return D3D_OK;
    }
    HRESULT MultMatrixLocal(const D3DXMATRIX* m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        // top = M * top, so M is applied before the current transform: the same two calls made
        // Local map the origin to (1,0,0).
        D3DXMatrixMultiply(&stack_.back(), m, &stack_.back());
        return D3D_OK;
    }
    HRESULT RotateAxis(const D3DXVECTOR3* v, float angle) override {
        if (!v)
            return D3DERR_INVALIDCALL;
        D3DXMATRIX r;
        return MultMatrix(D3DXMatrixRotationAxis(&r, v, angle));
    }
    HRESULT RotateAxisLocal(const D3DXVECTOR3* v, float angle) override {
        if (!v)
            return D3DERR_INVALIDCALL;
        D3DXMATRIX r;
        return MultMatrixLocal(D3DXMatrixRotationAxis(&r, v, angle));
    }
    HRESULT RotateYawPitchRoll(float yaw, float pitch, float roll) override {
        D3DXMATRIX r;
        return MultMatrix(D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll));
    }
    HRESULT RotateYawPitchRollLocal(float yaw, float pitch, float roll) override {
        D3DXMATRIX r;
        return MultMatrixLocal(D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll));
    }
    HRESULT Scale(float x, float y, float z) override {
        D3DXMATRIX s;
        return MultMatrix(D3DXMatrixScaling(&s, x, y, z));
    }
    HRESULT ScaleLocal(float x, float y, float z) override {
        D3DXMATRIX s;
        return MultMatrixLocal(D3DXMatrixScaling(&s, x, y, z));
    }
    HRESULT Translate(float x, float y, float z) override {
        D3DXMATRIX t;
        return MultMatrix(D3DXMatrixTranslation(&t, x, y, z));
    }
    HRESULT TranslateLocal(float x, float y, float z) override {
        D3DXMATRIX t;
        return MultMatrixLocal(D3DXMatrixTranslation(&t, x, y, z));
    }
    D3DXMATRIX* GetTop() override { return &stack_.back(); }

private:
    ~MatrixStack() override = default;
    std::deque<D3DXMATRIX> stack_; // a deque keeps GetTop pointers valid across Push
};

} // namespace

// flags is not read; a failed nothrow allocation leaves *stack null and returns E_OUTOFMEMORY.
HRESULT D3DXCreateMatrixStack(DWORD flags, LPD3DXMATRIXSTACK* stack) {
    if (!stack)
        return D3DERR_INVALIDCALL;
    *stack = new (std::nothrow) MatrixStack();
    return *stack ? D3D_OK : E_OUTOFMEMORY;
}
