// Meshes on the GL device. Orthographic camera looking along +z, 4 x 4 units
// in 128 x 128 pixels; a white directional light shining along +z (from the
// camera), no ambient: a face's colour is its material's diffuse colour
// times the cosine between its normal and -z.
#include "core/runtime.h"
#include "graphics/mesh_ops.h"
#include "graphics/resource_handles.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "render/harness/render_harness.h"
#include "scene/camera_state.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// A sphere of radius `r` around the origin: `slices` around y, `stacks` from
// pole to pole, outward normals, texture coordinates zero. In system memory,
// as the meshes scripts load for editing are: the device draws from there too.
ID3DXMesh* makeSphere(IDirect3DDevice9* device, float r, int slices, int stacks) {
    const DWORD vertices = DWORD((slices + 1) * (stacks + 1));
    const DWORD faces = DWORD(slices * stacks * 2);
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(faces, vertices, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device,
                                 &mesh)))
        return nullptr;
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    Vertex* vb = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb));
    for (int i = 0; i <= stacks; ++i) {
        const double polar = D3DX_PI * double(i) / stacks;
        for (int j = 0; j <= slices; ++j) {
            const double around = 2 * D3DX_PI * double(j) / slices;
            const float nx = float(std::sin(polar) * std::cos(around)), ny = float(std::cos(polar)),
                        nz = float(std::sin(polar) * std::sin(around));
            *vb++ = {nx * r, ny * r, nz * r, nx, ny, nz, 0, 0};
        }
    }
    mesh->UnlockVertexBuffer();
    WORD* ib = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&ib));
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const WORD a = WORD(i * (slices + 1) + j), b = WORD(a + slices + 1);
            // Clockwise seen from outside.
            for (WORD k : {a, WORD(a + 1), b, WORD(a + 1), WORD(b + 1), b})
                *ib++ = k;
        }
    mesh->UnlockIndexBuffer();
    return mesh;
}

// The environment picture: four quadrants (red top left, green top right,
// blue bottom left, yellow bottom right) and a white disc in the middle,
// 16 texels across out of 64. The sphere shows it mirrored, and its rim
// (normals across the view, r = d) reflects the middle too.
Rgba environmentTexel(int x, int y) {
    const int dx = 2 * x + 1 - 64, dy = 2 * y + 1 - 64;
    if (dx * dx + dy * dy < 16 * 16)
        return Rgba(255, 255, 255);
    if (y < 32)
        return x < 32 ? Rgba(255, 0, 0) : Rgba(0, 255, 0);
    return x < 32 ? Rgba(0, 0, 255) : Rgba(255, 255, 0);
}

TEST_F(MeshScene, SphereMappedSphereShowsTheMiddleOfTheEnvironment) {
    Runtime rt;
    rt.device = dev.device();
    // The eye on -z, the sphere at the origin: d = (0, 0, -1) for every vertex.
    rt.get<CameraState>().cameraEye = D3DXVECTOR3(0, 0, -5);
    MeshHandle sphere;
    bindCreated(rt, sphere, makeSphere(dev.device(), 1.6f, 48, 24));
    ASSERT_TRUE(sphere);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    dev->SetTransform(D3DTS_WORLD, &world);
    updateSphereEnvMap(rt, sphere, 0);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT rect{};
    ASSERT_EQ(texture->LockRect(0, &rect, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgba c = environmentTexel(x, y);
            static_cast<uint32_t*>(rect.pBits)[y * rect.Pitch / 4 + x] =
                0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    texture->UnlockRect(0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTexture(0, texture);
    dev->BeginScene();
    ASSERT_EQ(sphere->DrawSubset(0), D3D_OK);
    dev->EndScene();
    const Image image = dev.capture();
    dev->SetTexture(0, nullptr);
    texture->Release();

    // The middle of the sphere faces the eye: r = -d, u = v = 0.5, the disc.
    EXPECT_EQ(image.at(px(0), py(0)), Rgba(255, 255, 255));
    // At (0.5, 0.5) of the radius the normal is (0.5, 0.5, -0.707): r has
    // x = y = -0.707, so u = v = asin(-0.707) / 3.1416 + 0.5 = 0.25, the
    // red quadrant; mirrored, (-0.5, -0.5) lands in the yellow one.
    EXPECT_EQ(image.at(px(0.8f), py(0.8f)), Rgba(255, 0, 0));
    EXPECT_EQ(image.at(px(-0.8f), py(-0.8f)), Rgba(255, 255, 0));
    EXPECT_EQ(image.at(2, 2), Rgba(0, 0, 0));
    EXPECT_TRUE(matchesGolden(image, "mesh_sphere_map"));
}

} // namespace
} // namespace dp::render
