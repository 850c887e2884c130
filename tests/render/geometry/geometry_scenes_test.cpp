// Vertex buffers drawn by the GL device: a screen quad's exact edges, a
// camera-facing checker sprite, the cube under default culling, a lit plane
// displaced by a scriplet, and the axis lines.
#include "core/runtime.h"
#include "graphics/effects.h"
#include "graphics/effect_api.h"
#include "graphics/texture_api.h"
#include "graphics/vertex_buffer_api.h"
#include "graphics/vertex_buffer_ops.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/harness/render_harness.h"
#include "script/script_host.h"
#include "scene/camera_state.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/string_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace dp::render {
namespace {

constexpr int kSize = 128;
const Rgba kBackground(0, 0, 64);

class GeometryScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        rt.screenWidth = rt.screenHeight = kSize;
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f, 0);
        dev->BeginScene();
    }
    void TearDown() override {
        dev->SetTexture(0, nullptr);
        dev->SetStreamSource(0, nullptr, 0, 0);
    }
    Image finish() {
        dev->EndScene();
        return dev.capture();
    }
    // The camera of the sprite draws and the device's view and projection
    // made from it: eye on -z looking at the origin, 90 degrees, square.
    void perspectiveCamera(float distance) {
        dp::CameraState& c = rt.get<dp::CameraState>();
        c.cameraEye = D3DXVECTOR3(0, 0, -distance);
        c.cameraTarget = D3DXVECTOR3(0, 0, 0);
        c.cameraUp = D3DXVECTOR3(0, 1, 0);
        D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
        D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 3.14159265f / 2, 1.0f, 0.1f, 100.0f);
        dev->SetTransform(D3DTS_VIEW, &c.cameraView);
        dev->SetTransform(D3DTS_PROJECTION, &c.cameraProjection);
    }
    // Stage 0 shows the texture factor only.
    void flatColour(D3DCOLOR colour) {
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    }

    OffscreenDevice dev{kSize, kSize};
    dp::Runtime rt;
};

TEST_F(GeometryScene, ScreenQuadCoversExactlyItsPixels) {
    flatColour(0xFFFF8000);
    VertexBufferHandle quad = dp::createTexturedQuad2D(rt, 10, 20, 30, 40);
    dp::drawVertexBuffer(rt, quad);
    const Image img = finish();
    const Rgba orange(255, 128, 0);
    // Pixels 10..39 across and 20..59 down, nothing beyond.
    for (int y : {20, 40, 59})
        for (int x : {10, 25, 39})
            EXPECT_EQ(img.at(x, y), orange) << x << "," << y;
    for (auto [x, y] : {std::pair{9, 30}, {40, 30}, {20, 19}, {20, 60}, {9, 19}, {40, 60}})
        EXPECT_EQ(img.at(x, y), kBackground) << x << "," << y;
    EXPECT_TRUE(matchesGolden(img, "geometry_screen_quad"));
}

TEST_F(GeometryScene, Draw2DCheckerFacesTheCamera) {
    // 2 x 2 checker: red, green / blue, white; point sampled.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    auto* row0 = static_cast<uint32_t*>(locked.pBits);
    auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + locked.Pitch);
    row0[0] = 0xFFFF0000;
    row0[1] = 0xFF00FF00;
    row1[0] = 0xFF0000FF;
    row1[1] = 0xFFFFFFFF;
    texture->UnlockRect(0);
    dev->SetTexture(0, texture);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // Distance 5, 90 degrees: size 2.5 at the origin spans half the view,
    // pixels 32..95 both ways; corner (-1, -1) of the quad (texel 0, 0) lands
    // at p + k s + k u = (-2.5, 2.5, 0), the top left.
    perspectiveCamera(5);
    VertexBufferHandle quad = dp::createTexturedQuad(rt);
    dp::draw2D(rt, quad, D3DXVECTOR3(0, 0, 0), 2.5f);
    const Image img = finish();
    EXPECT_EQ(img.at(33, 33), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(94, 33), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(33, 94), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(94, 94), Rgba(255, 255, 255));
    for (auto [x, y] : {std::pair{30, 30}, {97, 30}, {30, 97}, {97, 97}})
        EXPECT_EQ(img.at(x, y), kBackground) << x << "," << y;
    EXPECT_TRUE(matchesGolden(img, "geometry_draw2d_checker"));
    dev->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GeometryScene, Draw2DWithEffectShadesThroughPassZero) {
    // Pass 0 paints red, pass 1 (never run by the sprite draw) green, with the
    // automatic WorldViewProjection of the sprite's world: the same square as
    // the checker, pixels 32..95, red.
    const std::string fx = R"(
float4x4 WorldViewProjection;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, WorldViewProjection); }
float4 red() : COLOR { return float4(1, 0, 0, 1); }
float4 green() : COLOR { return float4(0, 1, 0, 1); }
technique t { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 red(); }
              pass p1 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 green(); } }
)";
    EffectData effect;
    std::string errors;
    ASSERT_EQ(dp::createEffect(dev.device(), fx.data(), fx.size(), "red.fx", &effect.effect, &errors), D3D_OK)
        << errors;
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    perspectiveCamera(5);
    VertexBufferHandle quad = dp::createTexturedQuad(rt);
    dp::draw2DWithEffect(rt, quad, D3DXVECTOR3(0, 0, 0), 2.5f, &effect);
    const Image img = finish();
    for (auto [x, y] : {std::pair{33, 33}, {94, 33}, {33, 94}, {94, 94}, {64, 64}})
        EXPECT_EQ(img.at(x, y), Rgba(255, 0, 0)) << x << "," << y;
    for (auto [x, y] : {std::pair{30, 30}, {97, 30}, {30, 97}, {97, 97}})
        EXPECT_EQ(img.at(x, y), kBackground) << x << "," << y;
    EXPECT_TRUE(matchesGolden(img, "geometry_draw2d_effect"));
}

TEST_F(GeometryScene, CubeUnderDefaultCulling) {
    // Faces 0, 3 and 5 (z = 0, x = 1, y = 1) wind clockwise seen from inside
    // the cube, faces 1, 2 and 4 from outside, as data sets expect. Default
    // culling therefore shows nothing from the corner past (1, 1, 0) and the
    // three outward faces from the corner past (0, 0, 1). Lit by a
    // directional light so that the faces differ.
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, 0.5f, -0.8f};
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = material.Ambient = {1, 0.8f, 0.4f, 1};
    dev->SetMaterial(&material);
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.1f, 50.0f);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
    VertexBufferHandle cube = dp::createTexturedCube(rt);
    auto drawFrom = [&](const D3DXVECTOR3& eye) {
        const D3DXVECTOR3 at(0.5f, 0.5f, 0.5f), up(0, 1, 0);
        D3DXMATRIX view;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        dev->SetTransform(D3DTS_VIEW, &view);
        dp::drawVertexBuffer(rt, cube);
    };

    drawFrom(D3DXVECTOR3(2.2f, 2.0f, -1.6f));
    const Image hidden = dev.capture();
    for (int y = 0; y < kSize; y += 4)
        for (int x = 0; x < kSize; x += 4)
            ASSERT_EQ(hidden.at(x, y), kBackground) << x << "," << y;

    drawFrom(D3DXVECTOR3(-1.2f, -1.0f, 2.6f));
    const Image img = finish();
    EXPECT_NE(img.at(64, 64), kBackground);
    EXPECT_TRUE(matchesGolden(img, "geometry_cube_default_culling"));
}

TEST_F(GeometryScene, DisplacedPlaneIsLitByItsComputedNormals) {
    // A scriplet tilts the 4 x 4 plane: every point of column i rises by i,
    // so z = i / 4 and the normals of the first four columns are
    // normalize((-1/16, 0, 1/16)); the last column keeps (0, 0, 0).
    dp::ScriptHost host(rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
        dp::registerStringApi(engine, h);
        dp::registerMathApi(engine, h);
        dp::registerGlobalFunctionsApi(engine, h);
        dp::registerTextureApi(engine, h);
        dp::registerEffectApi(engine, h);
        dp::registerVertexBufferApi(engine, h);
    });
    rt.scriptHost = &host;
    std::string errors;
    ASSERT_TRUE(dp::compileScriplet(errors, R"(
void tilt(int w, int h, vectorN &out grid) {
    for (int i = 0; i < w; i++)
        for (int g = 0; g < h; g++)
            grid.set(3 * (i * w + g) + 2, i);
}
void render(float t) {}
)",
                                host, "tilter"))
        << errors;
    VertexBufferHandle plane = dp::createMeshPlane(rt, 4, 4, "tilter", "tilt");
    ASSERT_TRUE(plane);

    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoOffCenterLH(&projection, 0, 1, 0, 1, -10, 10);
    dev->SetTransform(D3DTS_VIEW, &identity);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, -1}; // N . -L = the normal's z
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    dev->SetMaterial(&material); // the white vertex colour is the diffuse source
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dp::drawVertexBuffer(rt, plane);
    const Image img = finish();
    // Inside the first column (x 0..0.25) every vertex has normal z = 0.7071.
    const int expected = int(std::sqrt(0.5) * 255 + 0.5);
    EXPECT_TRUE(pixelNear(img.at(10, 100), Rgba(expected, expected, expected), 2));
    EXPECT_TRUE(matchesGolden(img, "geometry_lit_displaced_plane"));
    rt.scriptHost = nullptr;
}

TEST_F(GeometryScene, AxisLinesXIsBlue) {
    perspectiveCamera(3);
    VertexBufferHandle axis = dp::createAxis(rt);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 0.4f); // so that the z axis shows as well
    dev->SetTransform(D3DTS_WORLD, &turn);
    dp::drawVertexBuffer(rt, axis);
    const Image img = finish();
    // The x axis runs along the middle row (pixels 47..86; the z axis covers
    // 52..70 of it), the y axis up the middle column (pixels 43..85).
    EXPECT_EQ(img.at(80, 64), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(64, 50), Rgba(255, 255, 255));
    EXPECT_TRUE(matchesGolden(img, "geometry_axis"));
}

} // namespace
} // namespace dp::render
