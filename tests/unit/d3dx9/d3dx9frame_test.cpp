// Frame hierarchies: depth-first search order and destruction through the
// allocator, on trees far too long for recursive walks.
#include "platform/d3dx9/d3dx9anim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Frames and containers from the heap, counting what is freed.
class CountingAllocator final : public ID3DXAllocateHierarchy {
public:
    // The name is copied to the heap with its terminator, a null name leaves Name null, and the
    // matrix starts as identity.
    HRESULT CreateFrame(const char* name, D3DXFRAME** out) override {
        auto* f = new D3DXFRAME{};
        if (name) {
            f->Name = new char[std::strlen(name) + 1];
            std::strcpy(f->Name, name);
        }
        D3DXMatrixIdentity(&f->TransformationMatrix);
        *out = f;
        return D3D_OK;
    }
    HRESULT CreateMeshContainer(const char*, const D3DXMESHDATA*, const D3DXMATERIAL*, const D3DXEFFECTINSTANCE*,
                                DWORD, const DWORD*, ID3DXSkinInfo*, D3DXMESHCONTAINER** out) override {
        *out = new D3DXMESHCONTAINER{};
        return D3D_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* f) override {
        // The counts let the tests check that destruction freed every frame and container exactly
        // once.
        ++framesFreed;
        // Name was allocated with new[], so it is released with delete[]; a null Name is a no-op.
        delete[] f->Name;
        delete f;
        return D3D_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* c) override {
        ++containersFreed;
        delete c;
        return D3D_OK;
    }
    int framesFreed = 0;
    int containersFreed = 0;
};

// The HRESULT is ignored because CountingAllocator::CreateFrame always returns D3D_OK.
D3DXFRAME* make(CountingAllocator& a, const char* name) {
    D3DXFRAME* f = nullptr;
    a.CreateFrame(name, &f);
    return f;
}

} // namespace

TEST(FrameHierarchy, FindIsDepthFirstAndTakesTheFirstMatch) {
    CountingAllocator a;
    // root -> (A -> (B#1 -> C), B#2), unnamed sibling of root -> D
    D3DXFRAME* root = make(a, "root");
    D3DXFRAME* frameA = make(a, "A");
    D3DXFRAME* b1 = make(a, "B");
    D3DXFRAME* c = make(a, "C");
    D3DXFRAME* b2 = make(a, "B");
    D3DXFRAME* unnamed = make(a, nullptr);
    D3DXFRAME* d = make(a, "D");
    root->pFrameFirstChild = frameA;
    frameA->pFrameFirstChild = b1;
    b1->pFrameFirstChild = c;
    frameA->pFrameSibling = b2;
    root->pFrameSibling = unnamed;
    unnamed->pFrameFirstChild = d;
    // Two containers are chained on B#1, so destruction must follow pNextMeshContainer to free
    // both.
    a.CreateMeshContainer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &b1->pMeshContainer);
    a.CreateMeshContainer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                          &b1->pMeshContainer->pNextMeshContainer);

    // B#1 wins over B#2 because the search enters A's children before moving on to A's sibling.
    EXPECT_EQ(D3DXFrameFind(root, "B"), b1);
    EXPECT_EQ(D3DXFrameFind(root, "C"), c);
    EXPECT_EQ(D3DXFrameFind(root, "D"), d); // below a sibling of the root
    // A search from B#2 covers only B#2 and what follows it, and C lies under B#1.
    EXPECT_EQ(D3DXFrameFind(b2, "C"), nullptr);
    EXPECT_EQ(D3DXFrameFind(root, "missing"), nullptr);
    EXPECT_EQ(D3DXFrameFind(root, nullptr), nullptr);
    EXPECT_EQ(D3DXFrameFind(nullptr, "A"), nullptr);

    EXPECT_EQ(D3DXFrameDestroy(root, &a), D3D_OK);
    // All 7 frames are freed, the unnamed one included.
    EXPECT_EQ(a.framesFreed, 7);
    EXPECT_EQ(a.containersFreed, 2);
    // A null root is refused rather than treated as an empty tree.
    EXPECT_EQ(D3DXFrameDestroy(nullptr, &a), D3DERR_INVALIDCALL);
}

TEST(FrameHierarchy, LongChainsAndDeepTreesNeedNoRecursion) {
    // With 300000 links, a walk that recursed once per link would be at risk of exhausting the
    // stack.
    constexpr int kCount = 300000;
    for (bool deep : {false, true}) {
        CountingAllocator a;
        D3DXFRAME* root = make(a, "first");
        D3DXFRAME* last = root;
        for (int i = 1; i < kCount; ++i) {
            // Only the final frame is named, so Find has to traverse the whole chain before it
            // matches.
            D3DXFRAME* f = make(a, i == kCount - 1 ? "last" : nullptr);
            (deep ? last->pFrameFirstChild : last->pFrameSibling) = f;
            last = f;
        }
        EXPECT_EQ(D3DXFrameFind(root, "last"), last);
        EXPECT_EQ(D3DXFrameDestroy(root, &a), D3D_OK);
        EXPECT_EQ(a.framesFreed, kCount);
    }
}
