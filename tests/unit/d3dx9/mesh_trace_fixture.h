/*
 * Gives mesh tests a 320 x 240 trace device and loads X-file fixtures into meshes on it. A
 * Document is first written to bytes with writeXFile and then read back through
 * D3DXLoadMeshFromXInMemory. vertexVector copies one three-float vector straight out of a mesh's
 * vertex buffer.
 */
#pragma once
// A trace device for mesh tests, and helpers to load our fixture documents.

#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "support/trace_device_fixture.h"

#include <cstring>

class MeshTraceTest : public dp::test::TraceDeviceFixture {
protected:
    MeshTraceTest() : TraceDeviceFixture(320, 240) {}

    ID3DXMesh* load(const std::vector<uint8_t>& file, DWORD options = 0, DWORD* materials = nullptr) {
        ID3DXMesh* mesh = nullptr;
        DWORD count = 0;
        ID3DXBuffer* buffer = nullptr;
        const HRESULT hr = D3DXLoadMeshFromXInMemory(file.data(), DWORD(file.size()), options, device, nullptr,
                                                     &buffer, nullptr, &count, &mesh);
        // The material buffer is released right away; only the material count is passed back.
        if (buffer)
            buffer->Release();
        if (materials)
            *materials = count;
        // A failed load gives null, while the material count is still written.
        return SUCCEEDED(hr) ? mesh : nullptr;
    }

    ID3DXMesh* load(const dp::xfile::Document& doc, DWORD options = 0, DWORD* materials = nullptr) {
        return load(dp::xfile::writeXFile(doc, {}), options, materials);
    }
};

inline D3DXVECTOR3 vertexVector(ID3DXMesh* mesh, DWORD v, UINT offset) {
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    D3DXVECTOR3 out;
    // The address is v times the vertex stride plus offset; for example, vertex 2 with a 24-byte
    // stride and offset 12 starts at byte 60.
    std::memcpy(&out, static_cast<uint8_t*>(data) + size_t(v) * mesh->GetNumBytesPerVertex() + offset, 12);
    mesh->UnlockVertexBuffer();
    return out;
}
