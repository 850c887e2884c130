// Meshes on the GL device. Orthographic camera looking along +z, 4 x 4 units
// in 128 x 128 pixels; a white directional light shining along +z (from the
// camera), no ambient: a face's colour is its material's diffuse colour
// times the cosine between its normal and -z.
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "render/harness/render_harness.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dp::render {
namespace {

constexpr int kSize = 128;
constexpr float kExtent = 4.0f;

class MeshScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        D3DXMATRIX id, proj;
        D3DXMatrixIdentity(&id);
        D3DXMatrixOrthoLH(&proj, kExtent, kExtent, -10.0f, 10.0f);
        dev->SetTransform(D3DTS_VIEW, &id);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev->SetRenderState(D3DRS_AMBIENT, 0);
        // The worlds below scale: as the script draw() does.
        dev->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        dev->SetLight(0, &light);
        dev->LightEnable(0, TRUE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void material(float r, float g, float b) {
        D3DMATERIAL9 m{};
        m.Diffuse = {r, g, b, 1};
        dev->SetMaterial(&m);
    }
    // The pixel a point of the picture plane falls in.
    static int px(float x) { return int(std::floor((x + kExtent / 2) / kExtent * kSize)); }
    static int py(float y) { return int(std::floor((kExtent / 2 - y) / kExtent * kSize)); }
    static Rgba lit(const float diffuse[3], float cosine) {
        const float c = std::fmax(0.0f, cosine);
        return Rgba(int(diffuse[0] * c * 255 + 0.5f), int(diffuse[1] * c * 255 + 0.5f),
                    int(diffuse[2] * c * 255 + 0.5f));
    }

    OffscreenDevice dev{kSize, kSize};
};

TEST_F(MeshScene, ThreeMaterialCubeFacesLitByHand) {
    xfile::Document doc;
    doc.objects.push_back(xtest::threeMaterialCube());
    doc.objects.push_back(xtest::material(0, 0, 1, "Blue"));
    const std::vector<uint8_t> file = xfile::writeXFile(doc, {xfile::Encoding::BinaryZip, 32, false});
    ID3DXMesh* cube = nullptr;
    DWORD materials = 0;
    ASSERT_EQ(D3DXLoadMeshFromXInMemory(file.data(), DWORD(file.size()), D3DXMESH_MANAGED, dev.device(), nullptr,
                                        nullptr, nullptr, &materials, &cube),
              D3D_OK);
    ASSERT_EQ(materials, 3u);
    // Scaled by 2 and turned so that three faces show: y by 30 degrees,
    // then x by 25 degrees (row vectors: p * Ry * Rx).
    D3DXMATRIX s, ry, rx, world;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixRotationY(&ry, D3DXToRadian(30));
    D3DXMatrixRotationX(&rx, D3DXToRadian(25));
    world = s * ry * rx;
    dev->SetTransform(D3DTS_WORLD, &world);
    const float colours[3][3] = {{0.9f, 0.2f, 0.1f}, {0.1f, 0.8f, 0.3f}, {0.2f, 0.3f, 0.9f}};
    dev->BeginScene();
    for (DWORD i = 0; i < 3; ++i) {
        material(colours[i][0], colours[i][1], colours[i][2]);
        ASSERT_EQ(cube->DrawSubset(i), D3D_OK);
    }
    dev->EndScene();
    const Image image = dev.capture();

    // Each face: its centre and normal through the world matrix, the
    // expected colour at the centre's pixel. Material by pairs of faces:
    // -z, +z red; -x, +x green; +y, -y blue.
    struct Face {
        D3DXVECTOR3 centre, normal;
        int material;
    } faces[] = {{{0, 0, -0.5f}, {0, 0, -1}, 0}, {{0, 0, 0.5f}, {0, 0, 1}, 0},   {{-0.5f, 0, 0}, {-1, 0, 0}, 1},
                 {{0.5f, 0, 0}, {1, 0, 0}, 1},   {{0, 0.5f, 0}, {0, 1, 0}, 2},   {{0, -0.5f, 0}, {0, -1, 0}, 2}};
    D3DXMATRIX rotation = ry * rx;
    int seen = 0;
    for (const Face& f : faces) {
        D3DXVECTOR3 c, n;
        D3DXVec3TransformCoord(&c, &f.centre, &world);
        D3DXVec3TransformNormal(&n, &f.normal, &rotation);
        if (n.z >= 0)
            continue; // facing away
        ++seen;
        EXPECT_TRUE(pixelNear(image.at(px(c.x), py(c.y)), lit(colours[f.material], -n.z), 1))
            << "face normal " << f.normal.x << " " << f.normal.y << " " << f.normal.z;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(matchesGolden(image, "mesh_three_material_cube"));
    cube->Release();
}

TEST_F(MeshScene, TeapotPixelFacingTheLight) {
    ID3DXMesh* teapot = nullptr;
    ASSERT_EQ(D3DXCreateTeapot(dev.device(), &teapot, nullptr), D3D_OK);
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 1.8f, 1.8f, 1.8f);
    dev->SetTransform(D3DTS_WORLD, &world);
    const float diffuse[3] = {0.8f, 0.6f, 0.4f};
    material(diffuse[0], diffuse[1], diffuse[2]);
    dev->BeginScene();
    ASSERT_EQ(teapot->DrawSubset(0), D3D_OK);
    dev->EndScene();
    const Image image = dev.capture();
    // From the patch data: the two body patches meet at height 0.9 with
    // radius 2 and a vertical tangent, so the point (0, 2, 0.9) of the
    // data has the radial normal (0, 1, 0). In the mesh's frame that is
    // (0, (0.9 - 1.575) / 2, -1) facing -z: straight at the light.
    const float y = (0.9f - 1.575f) * 0.5f * 1.8f;
    EXPECT_TRUE(pixelNear(image.at(px(0.0f), py(y)), lit(diffuse, 1.0f), 2));
    // Background beside the handle's end and below the pot.
    EXPECT_EQ(image.at(2, 2), Rgba(0, 0, 0));
    EXPECT_TRUE(matchesGolden(image, "mesh_teapot"));
    teapot->Release();
}

TEST_F(MeshScene, ExtrudedLetterHeadOnFromTheFontOutline) {
    ID3DXMesh* h = nullptr;
    std::string error;
    ASSERT_EQ(createTextMesh(dev.device(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, u"H", 0.001f, 0.3f,
                             &h, error),
              D3D_OK)
        << error;
    // Three times larger and moved so that the letter sits in the middle.
    const float scale = 3, dx = -1.13f, dy = -1.09f;
    D3DXMATRIX s, t, world;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixTranslation(&t, dx, dy, 0);
    world = s * t;
    dev->SetTransform(D3DTS_WORLD, &world);
    const float diffuse[3] = {0.3f, 0.7f, 0.9f};
    material(diffuse[0], diffuse[1], diffuse[2]);
    dev->BeginScene();
    ASSERT_EQ(h->DrawSubset(0), D3D_OK);
    dev->EndScene();
    const Image image = dev.capture();
    // DejaVu Sans "H" in font units (2048 per em): stems 201..403 and
    // 1137..1339, crossbar 711..881, cap height 1493. The camera sees the
    // back cap (facing -z, straight at the light).
    auto at = [&](double fx, double fy) {
        return image.at(px(float(fx / 2048 * scale + dx)), py(float(fy / 2048 * scale + dy)));
    };
    const Rgba lit_ = lit(diffuse, 1.0f), black(0, 0, 0);
    EXPECT_TRUE(pixelNear(at(302, 1200), lit_, 1));  // left stem, upper half
    EXPECT_TRUE(pixelNear(at(1238, 300), lit_, 1));  // right stem, lower half
    EXPECT_TRUE(pixelNear(at(770, 796), lit_, 1));   // crossbar
    EXPECT_EQ(at(770, 1200), black);                  // between the stems, above
    EXPECT_EQ(at(770, 350), black);                   // and below the crossbar
    EXPECT_EQ(at(100, 700), black);                   // left of the letter
    EXPECT_EQ(at(302, 1600), black);                  // above the stem
    EXPECT_TRUE(matchesGolden(image, "mesh_text_h"));
    h->Release();
}

} // namespace
} // namespace dp::render
