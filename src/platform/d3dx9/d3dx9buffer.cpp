/*
 * A reference-counted block of bytes behind ID3DXBuffer. D3DXCreateBuffer allocates it zero-filled
 * with one reference. AddRef and Release adjust a plain non-atomic count, and the Release that
 * reaches zero deletes the object. A null out pointer gets D3DERR_INVALIDCALL.
 */
#include "platform/d3dx9/d3dx9buffer.h"

#include "platform/d3d9/d3d9types.h"

#include <new>
#include <vector>

namespace {

class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(DWORD size) : bytes_(size, 0) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
    ULONG refs_ = 1;
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = new (std::nothrow) Buffer(size);
    return *buffer ? D3D_OK : E_OUTOFMEMORY;
}
