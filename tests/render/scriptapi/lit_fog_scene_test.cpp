// Two small triangles facing the camera, one lit by a point light and one by
// a spot light, in linear fog, all set up through the script functions. Each
// triangle's vertices lie on a circle around the point its light faces, so
// every vertex gets the same colour and the triangle is flat: the expected
// pixels follow from Direct3D's lighting and fog formulas by hand.
//
//   point light, 1 unit in front of triangle A's centre (depth 5):
//     N.L = 1 / sqrt(1 + 0.5^2) = 0.8944, attenuation 1 (bind() gave a0 = 1),
//     lit = ambient 0.1 + (1, 0.2, 0.2) * 0.8944 = (0.9944, 0.2789, 0.2789)
//   spot light, 2 units in front of triangle B's centre (depth 10), all
//     vertices 14 degrees off its axis, inside the 30-degree inner half-cone:
//     N.L = 2 / sqrt(4 + 0.25) = 0.9701,
//     lit = 0.1 + (0.2, 0.8, 0.2) * 0.9701 = (0.2940, 0.8761, 0.2940)
//   table fog from 4 to 14 by eye depth towards (0, 0, 127/255):
//     A: f = 0.9 -> (228, 64, 77);  B: f = 0.4 -> (30, 89, 106)
// Each light's range keeps it off the other triangle.

#include <gtest/gtest.h>

#include "core/runtime.h"
#include "render/harness/render_harness.h"
#include "scriptapi/light_material.h"
#include "scriptapi/render_presets.h"
#include "scriptapi/render_state_ops.h"
#include "scene/state_tracker.h"

namespace dp::render {
namespace {

struct VertexNormal {
    float x, y, z, nx, ny, nz;
};

// An equilateral triangle around (cx, cy, z) with radius 0.5, facing -z.
void drawTriangle(IDirect3DDevice9* dev, float cx, float cy, float z) {
    const VertexNormal v[3] = {{cx, cy + 0.5f, z, 0, 0, -1},
                               {cx + 0.4330127f, cy - 0.25f, z, 0, 0, -1},
                               {cx - 0.4330127f, cy - 0.25f, z, 0, 0, -1}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(VertexNormal)), D3D_OK);
}

TEST(ScriptApiScene, PointAndSpotLightInFog) {
    OffscreenDevice dev(128, 128);
    ASSERT_TRUE(dev.ok()) << dev.error();
    dp::Runtime rt;
    rt.device = dev.device();
    rt.screenWidth = 128;
    rt.screenHeight = 128;
    createTrackers(rt);
    captureRenderStates(rt);

    // What a scriplet's render() would call.
    setCameraTarget(rt, {0, 0, 0});
    setCameraPos(rt, {0, 0, -5});
    setCameraPerspective(rt, 60, 1, 1, 50);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    dev->SetTransform(D3DTS_WORLD, &world);
    clearAllBuffers(rt, D3DXCOLOR(0, 0, 0, 1));
    drawOpNoCull(rt);
    drawOpEnableZ(rt, 1);
    // Colour straight from the lit diffuse: no texture involved.
    textureOpCustomColorStage(rt, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
    ScriptMaterial material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    setCurrentMaterial(rt, material, 1);
    setGlobalAmbient(rt, D3DXCOLOR(0.1f, 0.1f, 0.1f, 1));
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);

    ScriptLight point;
    initLight(point);
    point.light.Diffuse = {1, 0.2f, 0.2f, 1};
    point.light.Position = {-1.5f, 0, -1};
    point.light.Range = 2; // A's vertices are 1.118 away, B's more than 6
    bindLight(rt, point, 0);
    EXPECT_EQ(point.light.Attenuation0, 1.0f);

    ScriptLight spot;
    initLight(spot);
    spot.light.Type = D3DLIGHT_SPOT;
    spot.light.Diffuse = {0.2f, 0.8f, 0.2f, 1};
    spot.light.Position = {1.5f, 0, 3};
    spot.light.Direction = {0, 0, 1};
    spot.light.Range = 10;
    spot.light.Theta = 1.0471976f; // 60 degrees: inner half-cone 30
    spot.light.Phi = 1.5707964f;
    spot.light.Falloff = 1;
    bindLight(rt, spot, 1);

    enableFog(rt, D3DXCOLOR(0, 0, 0.5f, 1), 4, 14);

    beginScene(rt);
    drawTriangle(dev.device(), -1.5f, 0, 0); // A, eye depth 5
    drawTriangle(dev.device(), 1.5f, 0, 5);  // B, eye depth 10
    endScene(rt);

    const Image img = dev.capture();
    // Centres: A at x = 64 * (1 - 1.732 * 1.5 / 5) = 30.7, B at 64 * (1 + 1.732 * 1.5 / 10) = 80.6.
    EXPECT_TRUE(pixelNear(img.at(30, 63), Rgba(228, 64, 77), 3));
    EXPECT_TRUE(pixelNear(img.at(31, 64), Rgba(228, 64, 77), 3));
    EXPECT_TRUE(pixelNear(img.at(80, 64), Rgba(30, 89, 106), 3));
    EXPECT_TRUE(pixelNear(img.at(64, 64), Rgba(0, 0, 0), 0)); // between them: the cleared black
    EXPECT_TRUE(pixelNear(img.at(5, 120), Rgba(0, 0, 0), 0));
    EXPECT_TRUE(matchesGolden(img, "scriptapi_point_spot_fog"));
}

} // namespace
} // namespace dp::render
