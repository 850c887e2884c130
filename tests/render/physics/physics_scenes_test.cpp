// Baked physics on the GL device, lighting off, 128 x 128. Cubes and the
// mesh body: an orthographic camera looking along +z, 2 x 2 units, so the
// edge-1 cube at the origin fills pixels 32 ... 95 and its face 0 (normal -z)
// faces the camera with texture corner (0, 0) at the top left. Sprites and
// trails: the eye at (0, 0, -5) looking at the origin with a 90 degree view,
// a point (x, y, 0) on pixel (64 + 64 x / 5, 64 - 64 y / 5).
#include "core/runtime.h"
#include "graphics/effects.h"
#include "physics/physics_playback.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "render/harness/render_harness.h"
#include "resources/rz_database.h"
#include "scene/camera_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace dp::render {
namespace {

constexpr int kSize = 128;
const Rgba kBackground(0, 0, 64);
const Rgba kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);
const Rgba kCyan(0, 255, 255), kMagenta(255, 0, 255), kYellow(255, 255, 0), kGrey(128, 128, 128);

// Keyframes 0 and 1 at one place and turn.
BakedTrack standing(D3DXVECTOR3 p, D3DXQUATERNION q = {0, 0, 0, 1}) {
    BakedTrack t;
    t.times = {0, 1};
    t.positions = {{p.x, p.y, p.z}, {p.x, p.y, p.z}};
    t.rotations = {{q.x, q.y, q.z, q.w}, {q.x, q.y, q.z, q.w}};
    return t;
}

class PhysicsScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        rt.database = &database;
        rt.screenWidth = rt.screenHeight = kSize;
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f, 0);
        orthographic();
        dev->BeginScene();
    }
    void TearDown() override { dev->SetTexture(0, nullptr); }

    void orthographic() {
        D3DXMATRIX id, proj;
        D3DXMatrixIdentity(&id);
        D3DXMatrixOrthoLH(&proj, 2.0f, 2.0f, -10.0f, 10.0f);
        dev->SetTransform(D3DTS_VIEW, &id);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
    }
    void perspective() {
        CameraState& c = rt.get<CameraState>();
        c.cameraEye = D3DXVECTOR3(0, 0, -5);
        c.cameraTarget = D3DXVECTOR3(0, 0, 0);
        c.cameraUp = D3DXVECTOR3(0, 1, 0);
        D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
        D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 3.14159265f / 2, 1.0f, 0.1f, 100.0f);
        dev->SetTransform(D3DTS_VIEW, &c.cameraView);
        dev->SetTransform(D3DTS_PROJECTION, &c.cameraProjection);
    }
    // A 2 x 2 texture (top row first), owned by the returned handle.
    TextureHandle texture(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        TextureHandle handle;
        if (!t)
            return handle;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const uint32_t texels[4] = {tl, tr, bl, br};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    texels[y * 2 + x];
        t->UnlockRect(0);
        handle.bind(t, rt.countCells.take(), true);
        return handle;
    }
    TextureHandle quadrants() { return texture(0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu); }

    void add(BodyRecord body, BakedTrack track) {
        PhysObjectHandle out;
        addBody(rt, sim, std::move(body), out);
        sim.tracks.push_back(std::move(track));
        sim.trackCount = static_cast<int32_t>(sim.tracks.size());
    }
    // The pixel a point of the orthographic picture plane falls in.
    static int px(float x) { return int(std::floor((x + 1) / 2 * kSize)); }
    static int py(float y) { return int(std::floor((1 - y) / 2 * kSize)); }
    Image finish() {
        dev->EndScene();
        return dev.capture();
    }
    // Top-left, top-right, bottom-left, bottom-right quadrant of the cube's
    // front face, then the texels near two corners (the corner pixels' centres
    // lie on the edge itself, where u or v is 0 or 1 give or take a rounding),
    // and the pixels just outside each edge.
    void expectFace(const Image& img, Rgba tl, Rgba tr, Rgba bl, Rgba br) {
        EXPECT_EQ(img.at(40, 40), tl);
        EXPECT_EQ(img.at(88, 40), tr);
        EXPECT_EQ(img.at(40, 88), bl);
        EXPECT_EQ(img.at(88, 88), br);
        EXPECT_EQ(img.at(33, 33), tl);
        EXPECT_EQ(img.at(94, 94), br);
        EXPECT_EQ(img.at(31, 64), kBackground);
        EXPECT_EQ(img.at(96, 64), kBackground);
        EXPECT_EQ(img.at(64, 31), kBackground);
        EXPECT_EQ(img.at(64, 96), kBackground);
    }

    OffscreenDevice dev{kSize, kSize};
    RZDatabaseFilesystem database;
    Runtime rt;
    TokamakSimulation sim;
};

TEST_F(PhysicsScene, CubeWithABaseTextureShowsItUpright) {
    BodyRecord cube;
    cube.kind = BodyKind::TexturedCube;
    cube.baseTexture = quadrants();
    add(cube, standing({0, 0, 0}));
    stepBaked(rt, sim, 0.5f);
    const Image img = finish();
    expectFace(img, kRed, kGreen, kBlue, kWhite);
    EXPECT_TRUE(matchesGolden(img, "physics_cube_base_texture"));
}

// A quarter turn about y brings face 3 (normal +x) to the camera: its own
// texture shows, corner (0, 0) at the top left again.
TEST_F(PhysicsScene, TurnedCubeShowsFaceThreeWithItsOwnTexture) {
    BodyRecord cube;
    cube.kind = BodyKind::TexturedCube;
    cube.baseTexture = quadrants();
    cube.facetTextures[3] = texture(0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFF808080u);
    const float s = std::sqrt(0.5f);
    add(cube, standing({0, 0, 0}, {0, s, 0, s}));
    stepBaked(rt, sim, 0.5f);
    const Image img = finish();
    expectFace(img, kCyan, kMagenta, kYellow, kGrey);
    EXPECT_TRUE(matchesGolden(img, "physics_cube_turned_face3"));
}

// A face texture transform that swaps u and v shows the texture transposed:
// the top right takes texel (0, 1), the bottom left texel (1, 0).
TEST_F(PhysicsScene, FaceMatrixSwappingUAndV) {
    BodyRecord cube;
    cube.kind = BodyKind::TexturedCube;
    cube.facetTextures[0] = quadrants();
    cube.facetMatrices[0] = D3DXMATRIX(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    cube.facetMatrixSet[0] = true;
    add(cube, standing({0, 0, 0}));
    stepBaked(rt, sim, 0.5f);
    const Image img = finish();
    expectFace(img, kRed, kBlue, kGreen, kWhite);
    DWORD flags = 99;
    dev->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, DWORD(D3DTTFF_DISABLE));
    EXPECT_TRUE(matchesGolden(img, "physics_cube_face_matrix"));
}

// A plain cube goes to the batch and takes the texture bound at that
// moment; corner coordinates mirror it left to right. Face 0's corners Q0 ...
// Q3 are corners 3, 2, 1, 0.
TEST_F(PhysicsScene, PlainCubeWithCornerCoordinatesInTheBatch) {
    TextureHandle bound = quadrants();
    dev->SetTexture(0, bound.get());
    BodyRecord cube;
    cube.kind = BodyKind::TexturedCube;
    cube.hasCornerUVs = true;
    const double corners[8][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int j = 0; j < 8; ++j) {
        cube.cornerUVs[size_t(2 * j)] = corners[j][0];
        cube.cornerUVs[size_t(2 * j + 1)] = corners[j][1];
    }
    add(cube, standing({0, 0, 0}));
    stepBaked(rt, sim, 0.5f);
    const Image img = finish();
    expectFace(img, kGreen, kRed, kWhite, kBlue);
    EXPECT_TRUE(matchesGolden(img, "physics_cube_corner_uvs"));
}

// The mesh body through its effect: a teapot scaled 0.5 at (0.4, 0.2, 0),
// filled with the effect's orange wherever it covers.
TEST_F(PhysicsScene, MeshBodyThroughItsEffect) {
    const std::string file = "physics_scene_orange.fx";
    std::ofstream(file, std::ios::binary)
        << "float4x4 wvp : WORLDVIEWPROJECTION;\n"
           "float4 vs(float4 p : POSITION) : POSITION { return mul(p, wvp); }\n"
           "float4 ps() : COLOR { return float4(1, 0.5, 0, 1); }\n"
           "technique t { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }\n";
    EffectHandle fx = createEffectFromFile(rt, file);
    std::remove(file.c_str());
    ASSERT_TRUE(fx.object);
    ID3DXMesh* teapot = nullptr;
    ASSERT_EQ(D3DXCreateTeapot(dev.device(), &teapot, nullptr), D3D_OK);
    BodyRecord body;
    body.kind = BodyKind::Mesh;
    body.mesh.bind(teapot, rt.countCells.take(), true);
    body.customEffect = fx;
    body.scale = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
    add(body, standing({0.4f, 0.2f, 0}));
    stepBaked(rt, sim, 0.5f);
    const Image img = finish();
    EXPECT_TRUE(pixelNear(img.at(px(0.4f), py(0.2f)), Rgba(255, 128, 0), 1));
    EXPECT_EQ(img.at(px(-0.6f), py(0.2f)), kBackground);
    EXPECT_TRUE(matchesGolden(img, "physics_mesh_effect"));
}

// Sprites: size 1 whatever their own, with the texture bound at the step,
// at their recorded places; W does not move them.
TEST_F(PhysicsScene, SpritesTakeTheBoundTextureAtSizeOne) {
    perspective();
    TextureHandle bound = quadrants();
    dev->SetTexture(0, bound.get());
    BodyRecord sprite;
    sprite.kind = BodyKind::Sprite;
    sprite.scale = D3DXVECTOR3(3, 3, 3);
    add(sprite, standing({-2, 0, 0}));
    add(sprite, standing({2, 1.5f, 0}));
    D3DXMATRIX w;
    D3DXMatrixTranslation(&w, 0, -2, 0);
    dev->SetTransform(D3DTS_WORLD, &w);
    stepBaked(rt, sim, 0.5f);
    const Image img = finish();
    // Each sprite is 2 units (25.6 pixels) square about its place.
    const int x0 = 64 - 128 / 5, y1 = 64 - int(64 * 1.5f / 5), x1 = 64 + 128 / 5;
    EXPECT_EQ(img.at(x0 - 6, 64 - 6), kRed);
    EXPECT_EQ(img.at(x0 + 6, 64 + 6), kWhite);
    EXPECT_EQ(img.at(x1 + 6, y1 - 6), kGreen);
    EXPECT_EQ(img.at(x1 - 6, y1 + 6), kBlue);
    EXPECT_EQ(img.at(x0 - 16, 64), kBackground);
    EXPECT_EQ(img.at(64, 64), kBackground);
    EXPECT_TRUE(matchesGolden(img, "physics_sprites"));
}

// Trails: one body sliding from x = -3 to 3 over a second, 12 points over
// the last half second, drifting up with age.
TEST_F(PhysicsScene, BakedTrailsAsTubes) {
    perspective();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    BodyRecord sprite;
    sprite.kind = BodyKind::Sprite;
    BakedTrack slide;
    slide.times = {0, 1};
    slide.positions = {{-3, 0, 0}, {3, 0, 0}};
    slide.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    add(sprite, slide);
    sim.trailVelocity = D3DXVECTOR3(0, 2, 0);
    renderBakedTrails(rt, sim, 0.4f, 12, 1.0f, 0.5f);
    const Image img = finish();
    // The newest point sits at (3, 0); the oldest near (0.25, 0.92).
    EXPECT_NE(img.at(64 + int(64 * 2.8f / 5), 64), kBackground);
    EXPECT_EQ(img.at(64 - int(64 * 1.0f / 5), 64), kBackground);
    EXPECT_TRUE(matchesGolden(img, "physics_trails"));
}

} // namespace
} // namespace dp::render
