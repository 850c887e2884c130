// Skinned meshes on the GL device: the two-bone bar bent by its animation,
// drawn with the device's vertex blending, against the same pose skinned
// on the CPU here and drawn unblended. Orthographic camera along +z, 4 x 4
// units in 128 x 128 pixels, a white light along +z.
#include "core/runtime.h"
#include "graphics/skinned_mesh.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "render/harness/render_harness.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace dp::render {
namespace {

constexpr int kSize = 128;
constexpr float kExtent = 4.0f;

class SkinnedScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        D3DXMATRIX id, proj;
        D3DXMatrixIdentity(&id);
        D3DXMatrixOrthoLH(&proj, kExtent, kExtent, -10.0f, 10.0f);
        dev->SetTransform(D3DTS_VIEW, &id);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetTransform(D3DTS_WORLD, &id);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev->SetRenderState(D3DRS_AMBIENT, 0);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        dev->SetLight(0, &light);
        dev->LightEnable(0, TRUE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    static int px(float x) { return int(std::floor((x + kExtent / 2) / kExtent * kSize)); }
    static int py(float y) { return int(std::floor((kExtent / 2 - y) / kExtent * kSize)); }

    OffscreenDevice dev{kSize, kSize};
    Runtime rt;
};

// The bar's vertices skinned on the CPU from the skin information and the
// bone matrices the draw left behind, in a plain mesh drawn at identity.
ID3DXMesh* skinOnCpu(IDirect3DDevice9* device, SkinMeshContainer& c) {
    ID3DXMesh* out = nullptr;
    c.unconvertedMesh->CloneMeshFVF(D3DXMESH_MANAGED, c.unconvertedMesh->GetFVF(), device, &out);
    const DWORD stride = out->GetNumBytesPerVertex();
    std::vector<uint8_t> rest(size_t(out->GetNumVertices()) * stride);
    uint8_t* data = nullptr;
    out->LockVertexBuffer(0, reinterpret_cast<void**>(&data));
    std::memcpy(rest.data(), data, rest.size());
    for (DWORD v = 0; v < out->GetNumVertices(); ++v)
        std::memset(data + v * stride, 0, 24); // position and normal are sums below
    for (DWORD b = 0; b < c.pSkinInfo->GetNumBones(); ++b) {
        const DWORD n = c.pSkinInfo->GetNumBoneInfluences(b);
        std::vector<DWORD> vertices(n);
        std::vector<float> weights(n);
        c.pSkinInfo->GetBoneInfluence(b, vertices.data(), weights.data());
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &c.boneOffsets[b], c.boneMatrixPointers[b]);
        for (DWORD i = 0; i < n; ++i) {
            D3DXVECTOR3 p, q, normal, turned;
            std::memcpy(&p, rest.data() + vertices[i] * stride, 12);
            std::memcpy(&normal, rest.data() + vertices[i] * stride + 12, 12);
            D3DXVec3TransformCoord(&q, &p, &m);
            D3DXVec3TransformNormal(&turned, &normal, &m);
            auto* target = reinterpret_cast<float*>(data + vertices[i] * stride);
            for (int k = 0; k < 3; ++k) {
                target[k] += (&q.x)[k] * weights[i];
                target[3 + k] += (&turned.x)[k] * weights[i];
            }
        }
    }
    out->UnlockVertexBuffer();
    return out;
}

TEST_F(SkinnedScene, BarBentAQuarterTurnByBlendingMatchesCpuSkinning) {
    const auto file = xfile::writeXFile(xtest::skinnedBarDocument(), {xfile::Encoding::BinaryZip, 32, false});
    CSkinMesh9 bar(dev.device());
    std::string error;
    ASSERT_TRUE(bar.load(file.data(), uint32_t(file.size()), error)) << error;
    dev->BeginScene();
    bar.draw(rt, 1.5f); // Bone1 holds its quarter turn from 1 s to 2 s
    dev->EndScene();
    const Image blended = dev.capture();
    // The tip (2, +-0.1) turns to (0.9 .. 1.1, 1): lit white just below
    // y = 1, black just above; the root stays along the x axis.
    EXPECT_TRUE(pixelNear(blended.at(px(1.0f), py(0.95f)), Rgba(255, 255, 255), 1));
    EXPECT_EQ(blended.at(px(1.0f), py(1.05f)), Rgba(0, 0, 0));
    EXPECT_TRUE(pixelNear(blended.at(px(0.25f), py(0.0f)), Rgba(255, 255, 255), 1));
    EXPECT_EQ(blended.at(px(1.75f), py(0.0f)), Rgba(0, 0, 0)); // where the tip was
    EXPECT_TRUE(matchesGolden(blended, "skinned_bar_bent"));

    auto* container = static_cast<SkinMeshContainer*>(bar.frameRoot->pMeshContainer);
    ASSERT_NE(container, nullptr);
    ID3DXMesh* cpu = skinOnCpu(dev.device(), *container);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    dev->SetTransform(D3DTS_WORLD, &id);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetMaterial(&container->pMaterials[0].MatD3D);
    cpu->DrawSubset(0);
    dev->EndScene();
    const Image reference = dev.capture();
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (!near(blended.at(x, y), reference.at(x, y), 2))
                ++differing;
    EXPECT_LE(differing, 4) << "pixels where blending and CPU skinning disagree";
    cpu->Release();
}

// A material naming a loose picture file (written the Windows way, in
// another case) draws textured: the bar's left half takes the picture's
// red left half, its right half the blue one.
TEST_F(SkinnedScene, MaterialTextureComesFromALooseFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dp-skin-texture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "maps");
    Image picture;
    picture.width = picture.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (uint8_t c : {uint8_t(x < 4 ? 230 : 20), uint8_t(40), uint8_t(x < 4 ? 20 : 230), uint8_t(255)})
                picture.rgba.push_back(c);
    ASSERT_TRUE(writePng((dir / "maps" / "Skin.png").string(), picture));
    xfile::Document doc = xtest::skinnedBarDocument();
    xfile::Object& bar = doc.objects[0].children[1];
    std::vector<std::pair<float, float>> uv;
    for (int i = 0; i <= 4; ++i) {
        uv.push_back({0.125f + 0.1875f * float(i), 1.0f});
        uv.push_back({0.125f + 0.1875f * float(i), 0.0f});
    }
    bar.children.push_back(xtest::textureCoords(uv));
    xfile::Object name = xtest::object("TextureFilename");
    name.strings.push_back("MAPS\\skin.png");
    bar.children[1].children[0].children.push_back(name);
    const auto file = xfile::writeXFile(doc, {xfile::Encoding::Binary, 32, false});

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    CSkinMesh9 mesh(dev.device());
    std::string error;
    const bool loaded = mesh.load(file.data(), uint32_t(file.size()), error);
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(loaded) << error;
    auto* container = static_cast<SkinMeshContainer*>(mesh.frameRoot->pMeshContainer);
    ASSERT_EQ(container->textures.size(), 1u);
    ASSERT_NE(container->textures[0], nullptr);

    dev->BeginScene();
    mesh.draw(rt, 0.0f); // straight
    dev->EndScene();
    const Image image = dev.capture();
    // Lit head-on by white light: the texel colours times the white material.
    EXPECT_TRUE(pixelNear(image.at(px(0.5f), py(0.0f)), Rgba(230, 40, 20), 3));
    EXPECT_TRUE(pixelNear(image.at(px(1.5f), py(0.0f)), Rgba(20, 40, 230), 3));
    EXPECT_TRUE(matchesGolden(image, "skinned_bar_textured"));
}

} // namespace
} // namespace dp::render
