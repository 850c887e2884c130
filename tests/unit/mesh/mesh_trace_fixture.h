/*
 * Gives mesh tests a 320x240 trace device and ways to load X files into ID3DXMesh objects against
 * it. load parses bytes in memory, or a Document after writing it out. vertexVector copies one
 * 12-byte vector from a mesh's vertex buffer. Meshes returned by load belong to the caller;
 * TearDown releases only the device and the IDirect3D9.
 */
#pragma once
// A trace device for mesh tests, and helpers to load our fixture documents.

#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"

#include <cstring>
#include "platform/d3dx9/xfile/xfile_writer.h"

#include <gtest/gtest.h>

class MeshTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = dp::createTraceDirect3D9();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 320;
        pp.BackBufferHeight = 240;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        IDirect3DDevice9* created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &created), D3D_OK);
        // Unlike the texture fixture, this one does not compare the created pointer with
        // lastDevice.
        device = d3d->lastDevice();
    }
    void TearDown() override {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }

    ID3DXMesh* load(const std::vector<uint8_t>& file, DWORD options = 0, DWORD* materials = nullptr) {
        ID3DXMesh* mesh = nullptr;
        DWORD count = 0;
        ID3DXBuffer* buffer = nullptr;
        const HRESULT hr = D3DXLoadMeshFromXInMemory(file.data(), DWORD(file.size()), options, device, nullptr,
                                                     &buffer, nullptr, &count, &mesh);
        // The materials buffer is dropped at once. Only the count reaches the caller, and only
        // when materials is non-null.
        if (buffer)
            buffer->Release();
        if (materials)
            *materials = count;
        // A failed HRESULT yields nullptr.
        return SUCCEEDED(hr) ? mesh : nullptr;
    }

    ID3DXMesh* load(const dp::xfile::Document& doc, DWORD options = 0, DWORD* materials = nullptr) {
        return load(dp::xfile::writeXFile(doc, {}), options, materials);
    }

    dp::TraceDirect3D9* d3d = nullptr;
    dp::TraceDevice* device = nullptr;
};

inline D3DXVECTOR3 vertexVector(ID3DXMesh* mesh, DWORD v, UINT offset) {
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    D3DXVECTOR3 out;
    // The offset is index times the mesh's stride plus offset. For example, vertex 2 in a 32-byte
    // layout at offset 12 reads bytes 76 to 87.
    std::memcpy(&out, static_cast<uint8_t*>(data) + size_t(v) * mesh->GetNumBytesPerVertex() + offset, 12);
    mesh->UnlockVertexBuffer();
    return out;
}
