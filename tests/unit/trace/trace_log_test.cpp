/*
 * Checks the call log kept by the trace device. Each device and resource call becomes a
 * TraceRecord with its name, arguments and result. Draw records also hold a private copy of the
 * vertices and indices read and a snapshot of device state. The log is queried by position, by
 * call kind through count, filter and last, or by predicate. Recording can be paused without
 * stopping state changes, and most tests clear the log first so record indices start at 0.
 */
#include <cstring>

#include "trace_fixture.h"

using dp::TraceCall;
using dp::TraceLog;
using dp::TraceRecord;

namespace {

// Position sits at offset 0, the normal at 12, the diffuse colour at 24 and one u, v pair at 28
// and 32. That is 36 bytes in all, matching the stride the draw below records.
struct LitVertex { // FVF 0x152
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(LitVertex) == 36);

TEST_F(TraceDeviceTest, CallsAreRecordedInOrderWithTheirArguments) {
    device->log().clear();
    const D3DMATRIX world = makeMatrix(2.0f);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTransform(D3DTS_WORLD, &world);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZENABLE, &value);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);

    const TraceLog& log = device->log();
    // names() lists every call, including the query GetRenderState; names(false) leaves queries
    // out.
    EXPECT_EQ(log.names(), (std::vector<std::string>{"SetRenderState", "SetTextureStageState", "SetTransform",
                                                     "GetRenderState", "Clear"}));
    EXPECT_EQ(log.names(false),
              (std::vector<std::string>{"SetRenderState", "SetTextureStageState", "SetTransform", "Clear"}));
    // u(i) reads argument i as a DWORD, so index 0 is the render state and index 1 its value.
    EXPECT_EQ(log[0].u(0), static_cast<DWORD>(D3DRS_ZENABLE));
    EXPECT_EQ(log[0].u(1), 0u);
    EXPECT_EQ(log[1].u(0), 1u);
    EXPECT_EQ(log[1].u(2), static_cast<DWORD>(D3DTOP_ADD));
    // get<T>(i) reads a pointer argument's pointee as copied at call time. Argument 1 of
    // SetTransform is the matrix.
    EXPECT_EQ(log[2].get<D3DMATRIX>(1)._43, world._43);
    const TraceRecord& clear = log[4];
    EXPECT_EQ(clear.u(2), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    EXPECT_EQ(clear.u(3), 0xFF102030u);
    EXPECT_EQ(clear.f(4), 1.0f);
    // toString prints a null rectangle array as [] and the colour in decimal: 0xFF102030 is
    // 4279246896.
    EXPECT_EQ(clear.toString(), "Clear(0, [], 3, 4279246896, 1, 0)");
    EXPECT_EQ(log[0].toString(), "SetRenderState(7, 0)");

    EXPECT_EQ(log.count(TraceCall::SetRenderState), 1u);
    EXPECT_EQ(log.filter(TraceCall::SetTransform).size(), 1u);
    // Only the GetRenderState record counts as a query.
    EXPECT_EQ(log.filter([](const TraceRecord& r) { return r.isQuery(); }).size(), 1u);
    EXPECT_EQ(log.last(TraceCall::DrawPrimitiveUP), nullptr);
    device->log().clear();
    EXPECT_TRUE(device->log().empty());
}

TEST_F(TraceDeviceTest, FailedCallsAreRecordedWithTheirResult) {
    device->log().clear();
    // Stage 9 lies beyond the accepted texture stages, so the call fails but is still logged.
    device->SetTextureStageState(9, D3DTSS_COLOROP, D3DTOP_ADD);
    ASSERT_EQ(device->log().size(), 1u);
    EXPECT_EQ(device->log()[0].result, D3DERR_INVALIDCALL);
    // toString appends the failing result in hex after an arrow.
    EXPECT_NE(device->log()[0].toString().find("-> 0x8876086C"), std::string::npos);
}

TEST_F(TraceDeviceTest, DrawFromUserMemoryKeepsACopyOfTheVertices) {
    LitVertex quad[4] = {};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = static_cast<float>(i);
        quad[i].colour = 0xFF000000u | static_cast<DWORD>(i);
        quad[i].v = 0.25f * static_cast<float>(i);
    }
    device->SetFVF(0x152);
    device->BeginScene();
    // A triangle strip of 2 primitives uses 4 vertices, so 4 x 36 bytes are copied.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    device->EndScene();
    // Changing the caller's array afterwards does not change the record.
    quad[3].x = 99.0f;

    const TraceRecord* draw = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->u(0), static_cast<DWORD>(D3DPT_TRIANGLESTRIP));
    EXPECT_EQ(draw->u(1), 2u);
    EXPECT_EQ(draw->vertexCount, 4u);
    EXPECT_EQ(draw->vertexStride, 36u);
    EXPECT_EQ(draw->fvf, 0x152u);
    ASSERT_EQ(draw->vertexData.size(), 4u * 36u);
    // vertexAt<T>(i, offset) reads type T at that byte offset inside vertex i: offset 0 is x, 24
    // is the colour and 32 is the v coordinate.
    EXPECT_EQ(draw->vertexAt<float>(3), 3.0f);
    EXPECT_EQ(draw->vertexAt<D3DCOLOR>(2, 24), 0xFF000002u);
    EXPECT_EQ(draw->vertexAt<float>(1, 32), 0.25f);
    // The same through the FVF the draw was made with.
    EXPECT_EQ(draw->position(3).x, 3.0f);
    EXPECT_EQ(draw->diffuse(2), 0xFF000002u);
    EXPECT_EQ(draw->texCoord(1).v, 0.25f);
    EXPECT_EQ(draw->texCoord(1, 1).v, 0.0f); // no second set
    EXPECT_EQ(draw->specular(0), 0u);        // no specular colour
}

TEST_F(TraceDeviceTest, PreTransformedVerticesReadBackThroughTheirFvf) {
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                            {63.5f, -0.5f, 0, 1, 1, 0},
                            {-0.5f, 31.5f, 0, 1, 0, 1},
                            {63.5f, 31.5f, 0, 1, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    device->EndScene();
    const TraceRecord& draw = *device->log().last(TraceCall::DrawPrimitiveUP);
    EXPECT_EQ(draw.position(3).x, 63.5f);
    // rhw is the fourth float of a pre-transformed position.
    EXPECT_EQ(draw.rhw(2), 1.0f);
    EXPECT_EQ(draw.texCoord(2).u, 0.0f);
    EXPECT_EQ(draw.texCoord(2).v, 1.0f);
    // This FVF has no diffuse colour, so zero is returned.
    EXPECT_EQ(draw.diffuse(0), 0u);
}

TEST_F(TraceDeviceTest, DrawRecordsSnapshotTheStateAtTheTimeOfTheDraw) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    const float tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    device->SetFVF(D3DFVF_XYZ);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTexture(0, nullptr);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12);
    device->EndScene();

    // Each draw record keeps its own state snapshot. The first draw therefore still shows no
    // culling and the bound texture after both were changed.
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->state->renderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(draws[0]->state->texture(0), texture);
    EXPECT_EQ(draws[1]->state->renderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(draws[1]->state->texture(0), nullptr);
    texture->Release();
}

TEST_F(TraceDeviceTest, DrawingFromUserMemoryUnbindsStreamZeroAndIndices) {
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(48, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    device->SetStreamSource(0, vb, 0, 12);
    device->SetIndices(ib);
    // Releasing here leaves the device's bindings as the only references.
    vb->Release();
    ib->Release();
    const float tri[3][3] = {};
    const WORD indices[3] = {0, 1, 2};
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12);
    // DrawPrimitiveUP unbinds stream 0 but leaves the index buffer bound.
    EXPECT_EQ(device->state().streams[0].buffer, nullptr);
    EXPECT_EQ(device->state().indices, ib);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, tri, 12);
    // The indexed user-memory draw also unbinds the indices.
    EXPECT_EQ(device->state().indices, nullptr);
    device->EndScene();
    // With both bindings gone, the released buffers no longer count as live resources.
    EXPECT_EQ(device->liveResourceCount(), 0);

    const TraceRecord* draw = device->log().last(TraceCall::DrawIndexedPrimitiveUP);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->indexCount, 3u);
    EXPECT_EQ(draw->indexAt(2), 2u);
    EXPECT_EQ(draw->vertexCount, 3u);
}

TEST_F(TraceDeviceTest, IndexedDrawsCopyFromTheBaseVertex) {
    IDirect3DVertexBuffer9* vb = nullptr;
    // Ten XYZ vertices of 12 bytes each, with x set to the vertex number.
    device->CreateVertexBuffer(10 * 12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr);
    float* v = nullptr;
    vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
    for (int i = 0; i < 10; ++i)
        v[i * 3] = static_cast<float>(i);
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr);
    DWORD* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    // The first three indices are never drawn, because the draw below starts at index 3.
    const DWORD values[6] = {9, 9, 9, 0, 1, 2};
    std::memcpy(idx, values, sizeof values);
    ib->Unlock();

    device->SetFVF(D3DFVF_XYZ);
    device->SetStreamSource(0, vb, 0, 12);
    device->SetIndices(ib);
    device->BeginScene();
    // Base vertex 4, indices 3..5 (0, 1, 2): vertices 4, 5, 6.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 3, 3, 1), D3D_OK);
    // Reading past the index buffer fails.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 10, 4, 1), D3DERR_INVALIDCALL);
    // Plain draws read from the start vertex.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 8, 1), D3D_OK);
    // A line from start vertex 9 needs vertex 10, past the ten in the buffer.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 9, 1), D3DERR_INVALIDCALL);
    device->EndScene();

    const TraceRecord* indexed = device->log().last(TraceCall::DrawIndexedPrimitive);
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->result, D3DERR_INVALIDCALL); // the failed draw is the last one
    const auto all = device->log().filter(TraceCall::DrawIndexedPrimitive);
    ASSERT_EQ(all.size(), 2u);
    const TraceRecord& first = *all[0];
    EXPECT_EQ(first.indexFormat, D3DFMT_INDEX32);
    // The record keeps the index values as read (0, 1, 2) and copies vertices starting at the base
    // vertex. Index 1 therefore picks vertex 5, whose x is 5.
    EXPECT_EQ(first.indexAt(0), 0u);
    EXPECT_EQ(first.indexAt(2), 2u);
    EXPECT_EQ(first.vertexAt<float>(first.indexAt(1)), 5.0f);
    EXPECT_EQ(first.vertexCount, 3u);

    const TraceRecord* plain = device->log().last(TraceCall::DrawPrimitive);
    const auto plainDraws = device->log().filter(TraceCall::DrawPrimitive);
    ASSERT_EQ(plainDraws.size(), 2u);
    // The first plain draw copied vertices 8 and 9.
    EXPECT_EQ(plainDraws[0]->vertexAt<float>(0), 8.0f);
    EXPECT_EQ(plainDraws[0]->vertexAt<float>(1), 9.0f);
    EXPECT_EQ(plain->result, D3DERR_INVALIDCALL);
    vb->Release();
    ib->Release();
}

TEST_F(TraceDeviceTest, DrawsOutsideASceneFailUnlessTheRulesAreRelaxed) {
    const float tri[3][3] = {};
    device->SetFVF(D3DFVF_XYZ);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->log().back().result, D3DERR_INVALIDCALL);
    // The failed draw still shows what it was given.
    EXPECT_EQ(device->log().back().vertexData.size(), 36u);
    device->setStrictRules(false);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    // Bad arguments fail either way and copy nothing.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, tri, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 12), D3DERR_INVALIDCALL);
    // 0x7FFFFFFF triangles at 3 vertices of 12 bytes each is more than a 32-bit size can hold, and
    // the call is rejected.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x7FFFFFFF, tri, 12), D3DERR_INVALIDCALL);
    // The last rejected draw kept no vertex copy.
    EXPECT_TRUE(device->log().back().vertexData.empty());
}

TEST_F(TraceDeviceTest, ResourceCallsAreLoggedAndRecordingCanPause) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    device->log().clear();
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
    texture->UnlockRect(0);
    texture->GenerateMipSubLevels();
    // Resource calls are named with their interface, and GenerateMipSubLevels is named after the
    // base texture interface.
    EXPECT_EQ(device->log().names(),
              (std::vector<std::string>{"IDirect3DTexture9::LockRect", "IDirect3DTexture9::UnlockRect",
                                        "IDirect3DBaseTexture9::GenerateMipSubLevels"}));
    // Argument 0 is the object the method was called on, argument 2 is the null rectangle and
    // argument 3 holds the lock flags.
    EXPECT_EQ(device->log()[0].object(0), texture);
    EXPECT_TRUE(device->log()[0].isNull(2));
    EXPECT_EQ(device->log()[0].u(3), D3DLOCK_DISCARD);

    device->log().setRecording(false);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->log().setRecording(true);
    // The SetRenderState made while recording was paused added no record, yet the state check
    // below shows it still took effect.
    EXPECT_EQ(device->log().size(), 3u);
    EXPECT_EQ(device->state().renderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    texture->Release();
}

} // namespace
