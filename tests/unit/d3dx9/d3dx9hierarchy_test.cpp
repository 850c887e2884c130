// Loading frame hierarchies: the shape of the tree, the order the allocator
// sees, containers in their own coordinates with materials and adjacency,
// skin information from SkinWeights, and cleanup when anything fails.
#include "hierarchy_allocator.h"
#include "mesh_trace_fixture.h"
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dp::xtest;

namespace {

class HierarchyLoad : public MeshTraceTest {
protected:
    HRESULT loadTree(const dp::xfile::Document& doc, RecordingAllocator& alloc, D3DXFRAME** root,
                     ID3DXAnimationController** controller = nullptr, std::string* why = nullptr) {
        // The document is written to X-file bytes with default options and loaded in memory. The
        // error text is passed back only when the caller asks for it.
        const auto bytes = dp::xfile::writeXFile(doc, {});
        std::string error;
        const HRESULT hr = dp::loadMeshHierarchyFromXInMemory(bytes.data(), DWORD(bytes.size()), D3DXMESH_MANAGED,
                                                              device, &alloc, root, controller, error);
        if (why)
            *why = error;
        return hr;
    }
};

// Frame "A" (moved by 5 on x) with a child "B", the three-material cube and
// a second child "C"; a loose triangle; frame "D". The triangle is outside
// any frame, so it gets an unnamed one between A and D.
dp::xfile::Document treeDocument() {
    dp::xfile::Document doc;
    // A top-level material that the cube's material list refers to by name, which is why the
    // cube's third material is blue.
    doc.objects.push_back(material(0, 0, 1, "Blue"));
    doc.objects.push_back(frame("A", translation(5, 0, 0),
                                {frame("B", translation(0, 1, 0), {}), threeMaterialCube(),
                                 mesh("Inner", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}),
                                 frame("C", kIdentity, {})}));
    doc.objects.push_back(mesh("Loose", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}));
    doc.objects.push_back(frame("D", kIdentity, {}));
    return doc;
}

} // namespace

TEST_F(HierarchyLoad, FramesAndContainersKeepTheFilesShapeAndOrder) {
    RecordingAllocator alloc;
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(loadTree(treeDocument(), alloc, &root), D3D_OK);
    // The allocator sees creations in file order: a frame, then its children in turn. A frame with
    // no name is recorded as "(null)".
    EXPECT_EQ(alloc.calls, (std::vector<std::string>{"frame A", "frame B", "mesh Cube", "mesh Inner", "frame C",
                                                     "frame (null)", "mesh Loose", "frame D"}));
    EXPECT_FALSE(alloc.sawEffects);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name, "A");
    // The frame keeps its move of 5 on x in _41.
    EXPECT_FLOAT_EQ(root->TransformationMatrix._41, 5.0f);
    ASSERT_NE(root->pFrameFirstChild, nullptr);
    EXPECT_STREQ(root->pFrameFirstChild->Name, "B");
    EXPECT_FLOAT_EQ(root->pFrameFirstChild->TransformationMatrix._42, 1.0f);
    ASSERT_NE(root->pFrameFirstChild->pFrameSibling, nullptr);
    EXPECT_STREQ(root->pFrameFirstChild->pFrameSibling->Name, "C");
    D3DXFRAME* loose = root->pFrameSibling;
    ASSERT_NE(loose, nullptr);
    // The loose mesh gets an unnamed wrapper frame, placed as A's sibling and ahead of D.
    EXPECT_EQ(loose->Name, nullptr);
    ASSERT_NE(loose->pMeshContainer, nullptr);
    EXPECT_STREQ(loose->pMeshContainer->Name, "Loose");
    EXPECT_EQ(loose->pMeshContainer->NumMaterials, 0u); // no material list
    ASSERT_NE(loose->pFrameSibling, nullptr);
    EXPECT_STREQ(loose->pFrameSibling->Name, "D");
    EXPECT_EQ(loose->pFrameSibling->pFrameSibling, nullptr);

    // A's two meshes chain in file order: Cube first, then Inner through pNextMeshContainer.
    auto* cube = static_cast<TestContainer*>(root->pMeshContainer);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->Name, "Cube");
    ASSERT_NE(cube->pNextMeshContainer, nullptr);
    EXPECT_STREQ(cube->pNextMeshContainer->Name, "Inner");
    EXPECT_EQ(cube->pSkinInfo, nullptr);
    ID3DXMesh* mesh = cube->MeshData.pMesh;
    EXPECT_EQ(cube->MeshData.Type, D3DXMESHTYPE_MESH);
    EXPECT_EQ(mesh->GetOptions(), DWORD(D3DXMESH_MANAGED));
    // In its own coordinates: A's move is not applied.
    EXPECT_FLOAT_EQ(vertexVector(mesh, 0, 0).x, -0.5f);
    ASSERT_EQ(cube->NumMaterials, 3u);
    EXPECT_FLOAT_EQ(cube->materials[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(cube->materials[2].MatD3D.Diffuse.b, 1.0f); // the top-level "Blue"
    // Adjacency of the closed cube: 12 triangles, every edge shared.
    ASSERT_EQ(cube->adjacency.size(), 36u);
    for (DWORD a : cube->adjacency)
        EXPECT_LT(a, 12u);
    D3DXFrameDestroy(root, &alloc);
    // Destroying through the same allocator must bring its count of live objects back to zero.
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(HierarchyLoad, AnyAllocatorFailureFailsTheLoadAndFreesWhatWasBuilt) {
    // A first, successful run counts how many creations a full load makes.
    RecordingAllocator counter;
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(loadTree(treeDocument(), counter, &root), D3D_OK);
    D3DXFrameDestroy(root, &counter);
    // Each run fails a different creation in turn, from the first to the last.
    for (int n = 1; n <= counter.creations; ++n) {
        SCOPED_TRACE(n);
        RecordingAllocator alloc;
        alloc.failAt = n;
        // Seeded with a non-null value so the test can see the loader clear root on failure.
        root = reinterpret_cast<D3DXFRAME*>(1);
        EXPECT_TRUE(FAILED(loadTree(treeDocument(), alloc, &root)));
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(alloc.live, 0);
    }
}

TEST_F(HierarchyLoad, BadInputFailsWithAReasonAndLeavesNothing) {
    dp::xfile::Document noMesh;
    noMesh.objects.push_back(material(1, 1, 1, "Lonely"));
    dp::xfile::Document badWeights = skinnedBarDocument();
    // Per the expected reason, this makes a weight refer to a vertex beyond the bar.
    badWeights.objects[0].children[1].children[4].numbers[1] = 99; // a vertex beyond the bar
    dp::xfile::Document shortWeights = skinnedBarDocument();
    // Dropping the last number means the reader runs out before the weight check can see a short
    // list.
    shortWeights.objects[0].children[1].children[4].numbers.pop_back();
    dp::xfile::Document noFaces;
    // A mesh with one vertex and no faces.
    noFaces.objects.push_back(frame("F", kIdentity, {mesh("Empty", {{0, 0, 0}}, {})}));
    struct Case {
        const char* what;
        dp::xfile::Document doc;
    } cases[] = {{"no frame or mesh", noMesh},
                 {"vertex beyond", badWeights},
                 {"expected a number", shortWeights}, // the reader finds it first
                 {"no triangle", noFaces}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingAllocator alloc;
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        std::string why;
        EXPECT_TRUE(FAILED(loadTree(c.doc, alloc, &root, &controller, &why)));
        EXPECT_NE(why.find(c.what), std::string::npos) << why;
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(controller, nullptr);
        EXPECT_EQ(alloc.live, 0);
    }
    // Only the start of a header, so the public entry point has to fail on it.
    const uint8_t garbage[] = {'x', 'o', 'f', ' ', '0', '3'};
    RecordingAllocator alloc;
    D3DXFRAME* root = nullptr;
    EXPECT_TRUE(FAILED(D3DXLoadMeshHierarchyFromXInMemory(garbage, sizeof garbage, 0, device, &alloc, nullptr, &root,
                                                          nullptr)));
    EXPECT_EQ(root, nullptr);
}

TEST_F(HierarchyLoad, SkinWeightsBecomeSkinInfoAndSplitVerticesInheritThem) {
    RecordingAllocator alloc;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(loadTree(skinnedBarDocument(), alloc, &root, &controller), D3D_OK);
    ASSERT_NE(controller, nullptr);
    D3DXMESHCONTAINER* bar = root->pMeshContainer;
    ASSERT_NE(bar, nullptr);
    ID3DXSkinInfo* skin = bar->pSkinInfo;
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(0), "Bone0");
    EXPECT_STREQ(skin->GetBoneName(1), "Bone1");
    EXPECT_FLOAT_EQ(skin->GetBoneOffsetMatrix(1)->_41, -1.0f);
    EXPECT_EQ(skin->GetFVF(), bar->MeshData.pMesh->GetFVF());
    EXPECT_EQ(skin->GetNumVertices(), bar->MeshData.pMesh->GetNumVertices());
    // A bone index past the last bone yields null.
    EXPECT_EQ(skin->GetBoneName(2), nullptr);
    DWORD most = 0;
    skin->GetMaxVertexInfluences(&most);
    EXPECT_EQ(most, 2u);
    D3DXFRAME* bone1 = D3DXFrameFind(root, "Bone1");
    ASSERT_NE(bone1, nullptr);
    // The controller poses the loaded frames, so Bone1's matrix changes in place.
    controller->AdvanceTime(1.0, nullptr);
    // After a second Bone1 has turned 90 degrees about z, in place.
    D3DXVECTOR3 x(1, 0, 0), turned;
    // TransformNormal ignores translation: x mapped to y means a 90 degree turn about z.
    D3DXVec3TransformNormal(&turned, &x, &bone1->TransformationMatrix);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    // The translation stays at 1, so the turn happens in place.
    EXPECT_NEAR(bone1->TransformationMatrix._41, 1.0f, 1e-5f);
    controller->Release();
    D3DXFrameDestroy(root, &alloc);
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(HierarchyLoad, SplitVerticesInheritTheirSourcesWeights) {
    // A triangle pair sharing vertices 1 and 2 with one normal per face:
    // both shared vertices split, and their copies keep the weights.
    Object m = mesh("Pair", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 2, 1}, {1, 2, 3}});
    m.children.push_back(meshNormals({{0, 0, -1}, {0, 0.7071f, -0.7071f}}, {{0, 0, 0}, {1, 1, 1}}));
    // A single bone gives vertex 2 a weight of 0.25.
    m.children.push_back(skinWeights("Only", {2}, {0.25f}, kIdentity));
    dp::xfile::Document doc;
    doc.objects.push_back(frame("F", kIdentity, {m}));
    RecordingAllocator alloc;
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(loadTree(doc, alloc, &root), D3D_OK);
    D3DXMESHCONTAINER* c = root->pMeshContainer;
    ID3DXMesh* mesh = c->MeshData.pMesh;
    ASSERT_EQ(mesh->GetNumVertices(), 6u);
    ID3DXSkinInfo* skin = c->pSkinInfo;
    // The bone now reaches vertex 2 and its split copy.
    ASSERT_EQ(skin->GetNumBoneInfluences(0), 2u);
    DWORD vertices[2];
    float weights[2];
    skin->GetBoneInfluence(0, vertices, weights);
    for (int i = 0; i < 2; ++i) {
        // Both influenced vertices sit at vertex 2's position (0, 1, 0).
        const D3DXVECTOR3 p = vertexVector(mesh, vertices[i], 0);
        EXPECT_EQ(p, D3DXVECTOR3(0, 1, 0));
        EXPECT_FLOAT_EQ(weights[i], 0.25f);
    }
    EXPECT_NE(vertices[0], vertices[1]);
    D3DXFrameDestroy(root, &alloc);
}
