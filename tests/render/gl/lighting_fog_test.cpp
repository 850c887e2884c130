// Lighting and fog on a camera-facing quad: every vertex gets the same
// value, so each expected colour follows from Direct3D's formulas by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

D3DCOLORVALUE rgba(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

DWORD fbits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

class LightScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        // Camera at the origin looking along +z; x and y in [-1, 1] fill the picture.
        const D3DMATRIX id = identityMatrix(), proj = orthoLH(2.0f, 2.0f, -10.0f, 10.0f);
        dev->SetTransform(D3DTS_WORLD, &id);
        dev->SetTransform(D3DTS_VIEW, &id);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    // A quad at depth z facing the camera (normal towards -z), vertex colour c.
    void drawQuad(float z, D3DCOLOR c) {
        const VertexLit q[4] = {{-1, 1, z, 0, 0, -1, c, 0, 0},
                                {1, 1, z, 0, 0, -1, c, 1, 0},
                                {-1, -1, z, 0, 0, -1, c, 0, 1},
                                {1, -1, z, 0, 0, -1, c, 1, 1}};
        dev->SetFVF(kFvfLit);
        dev->BeginScene();
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(VertexLit)), D3D_OK);
        dev->EndScene();
    }
    void material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient = {}, D3DCOLORVALUE specular = {}, float power = 0) {
        D3DMATERIAL9 m{};
        m.Diffuse = diffuse;
        m.Ambient = ambient;
        m.Specular = specular;
        m.Power = power;
        dev->SetMaterial(&m);
    }
    OffscreenDevice dev;
};

D3DLIGHT9 light(D3DLIGHTTYPE type) {
    D3DLIGHT9 l{};
    l.Type = type;
    l.Diffuse = rgba(1, 1, 1);
    l.Range = 100.0f;
    l.Attenuation0 = 1.0f;
    l.Falloff = 1.0f;
    return l;
}

TEST_F(LightScene, DirectionalLightFacingTheSurfaceGivesTheMaterialDiffuse) {
    material(rgba(0.5f, 0.25f, 1.0f));
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    D3DLIGHT9 l = light(D3DLIGHT_DIRECTIONAL);
    l.Direction = {0, 0, 1};
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    drawQuad(0.0f, 0xFFFFFFFF);
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(64, 64), Rgba(128, 64, 255), 1));
    EXPECT_TRUE(pixelNear(img.at(0, 0), Rgba(128, 64, 255), 1));
    EXPECT_TRUE(matchesGolden(img, "light_directional"));
}

// Point light 4 in front of the quad centre, attenuation 1 / (0.5 d): at
// each corner d = sqrt(18), N.L = 4 / d, so diffuse = (4 / d) / (0.5 d) = 4/9.
TEST_F(LightScene, PointLightAttenuatesWithDistance) {
    material(rgba(1, 1, 1));
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    D3DLIGHT9 l = light(D3DLIGHT_POINT);
    l.Position = {0, 0, -4};
    l.Attenuation0 = 0.0f;
    l.Attenuation1 = 0.5f;
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    drawQuad(0.0f, 0xFFFFFFFF);
    const Image img = dev.capture();
    const int v = static_cast<int>(std::lround(4.0 / 9.0 * 255.0));  // 113
    EXPECT_TRUE(pixelNear(img.at(64, 64), Rgba(v, v, v), 1));
    EXPECT_TRUE(pixelNear(img.at(1, 126), Rgba(v, v, v), 1));
    EXPECT_TRUE(matchesGolden(img, "light_point_attenuation"));
}

// Out of range: the light contributes nothing.
TEST_F(LightScene, PointLightBeyondItsRangeIsDark) {
    material(rgba(1, 1, 1));
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    D3DLIGHT9 l = light(D3DLIGHT_POINT);
    l.Position = {0, 0, -4};
    l.Range = 4.1f;  // corners are sqrt(18) = 4.24 away
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    drawQuad(0.0f, 0xFFFFFFFF);
    EXPECT_EQ(dev.capture().at(64, 64), Rgba(0, 0, 0));
}

// Spot light on the axis: rho = 4 / sqrt(18) at every corner, between
// cos(theta/2) and cos(phi/2) = 0.8, falloff 1.
TEST_F(LightScene, SpotLightFallsOffBetweenThetaAndPhi) {
    material(rgba(1, 1, 1));
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    D3DLIGHT9 l = light(D3DLIGHT_SPOT);
    l.Position = {0, 0, -4};
    l.Direction = {0, 0, 1};
    l.Theta = 0.1f;
    l.Phi = 2.0f * std::acos(0.8f);
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    drawQuad(0.0f, 0xFFFFFFFF);
    const double rho = 4.0 / std::sqrt(18.0);
    const double spot = (rho - 0.8) / (std::cos(0.05) - 0.8);
    const int v = static_cast<int>(std::lround(rho * spot * 255.0));  // 173
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(64, 64), Rgba(v, v, v), 1));
    EXPECT_TRUE(matchesGolden(img, "light_spot"));
}

// Specular with the half vector H = norm(V + L), V the direction to the
// viewer: (0, 0, -1) in camera space for a distant viewer (the camera looks
// along +z), -norm(P) for a local one. The light has no diffuse, the material
// specular is (0.5, 0.25, 0) with power 10, so every value is
// 255 * (0.5, 0.25, 0) * (N.H)^10 with N = (0, 0, -1). All four corners see
// the same N.H, so the whole quad has that colour.
TEST_F(LightScene, SpecularHighlightFollowsTheHalfVector) {
    struct Case {
        const char* name;
        BOOL localViewer;
        bool perspective;
        D3DVECTOR direction;  // as the light travels; need not be normalised
        Rgba expected;
        bool point = false;  // a point light at (0, 0, -4), attenuation 1 / (0.5 d)
    };
    const Case cases[] = {
        // L = (0, 0, -1): H = N, N.H = 1 whatever the power.
        {"distant viewer, light from the camera", FALSE, false, {0, 0, 1}, Rgba(128, 64, 0)},
        // L = (0, 1, -1) / sqrt 2: H = norm(0, 0.7071, -1.7071) = (0, 0.3827, -0.9239),
        // N.H = cos 22.5 deg = 0.92388, ^10 = 0.45306: (57.8, 28.9, 0). A viewer
        // taken on the +z side would give N.H < 0 and no highlight.
        {"distant viewer, light from above", FALSE, false, {0, -1, 1}, Rgba(58, 29, 0)},
        // Quad at eye depth 5 spanning +-5 (90 degree field of view): the corners
        // are at (+-5, +-5, 5), V = (-+1, -+1, -1) / sqrt 3, L = (0, 0, -1):
        // V + L = (-+0.5774, -+0.5774, -1.5774), length 1.7762, N.H = 0.88807,
        // ^10 = 0.30513: (38.9, 19.45, 0).
        {"local viewer", TRUE, true, {0, 0, 1}, Rgba(39, 19, 0)},
        {"distant viewer, same perspective scene", FALSE, true, {0, 0, 1}, Rgba(128, 64, 0)},
        // Point light 4 in front of the centre, corners at (+-1, +-1, 0): d = sqrt 18,
        // L = (-+1, -+1, -4) / d, V + L = (-+0.2357, -+0.2357, -1.9428), length 1.9712,
        // N.H = 0.98560, ^10 = 0.86497, attenuation 2 / d = 0.47140: 0.40775 *
        // (127.5, 63.75, 0) = (52.0, 26.0, 0).
        {"point light with attenuation", FALSE, false, {0, 0, 1}, Rgba(52, 26, 0), true},
    };
    material(rgba(0, 0, 0), rgba(0, 0, 0), rgba(0.5f, 0.25f, 0.0f), 10.0f);
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
        const D3DMATRIX proj = c.perspective ? perspectiveFovLH(1.5707964f, 1.0f, 1.0f, 20.0f) : orthoLH(2, 2, -10, 10);
        const float s = c.perspective ? 5.0f : 1.0f;
        const D3DMATRIX world = scaling(s, s, 1.0f);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetTransform(D3DTS_WORLD, &world);
        D3DLIGHT9 l = light(c.point ? D3DLIGHT_POINT : D3DLIGHT_DIRECTIONAL);
        l.Diffuse = rgba(0, 0, 0);
        l.Specular = rgba(1, 1, 1);
        l.Direction = c.direction;
        if (c.point) {
            l.Position = {0, 0, -4};
            l.Attenuation0 = 0.0f;
            l.Attenuation1 = 0.5f;
        }
        dev->SetLight(0, &l);
        dev->LightEnable(0, TRUE);
        drawQuad(c.perspective ? 5.0f : 0.0f, 0xFFFFFFFF);
        const Image img = dev.capture();
        EXPECT_TRUE(pixelNear(img.at(64, 64), c.expected, 1));
        EXPECT_TRUE(pixelNear(img.at(1, 1), c.expected, 1));
        if (&c == &cases[0]) {
            EXPECT_TRUE(matchesGolden(img, "light_specular"));
        }
    }
}

// Colour sources: the vertex colour stands in for the material where the
// render states say so, and only while COLORVERTEX is on.
TEST_F(LightScene, MaterialColourSources) {
    struct Case {
        const char* name;
        BOOL colorVertex;
        DWORD diffuseSource;
        Rgba expected;
    };
    const Case cases[] = {
        {"vertex colour as diffuse", TRUE, D3DMCS_COLOR1, Rgba(0, 255, 0)},
        {"material diffuse", TRUE, D3DMCS_MATERIAL, Rgba(255, 0, 0)},
        {"colour vertex off", FALSE, D3DMCS_COLOR1, Rgba(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        material(rgba(1, 0, 0));
        dev->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        D3DLIGHT9 l = light(D3DLIGHT_DIRECTIONAL);
        l.Direction = {0, 0, 1};
        dev->SetLight(0, &l);
        dev->LightEnable(0, TRUE);
        drawQuad(0.0f, 0xFF00FF00);
        EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), c.expected, 1));
    }
}

// Global ambient times the material's ambient, with no light enabled.
TEST_F(LightScene, GlobalAmbient) {
    material(rgba(0, 0, 0), rgba(1, 0.5f, 1));
    dev->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    dev->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    drawQuad(0.0f, 0xFFFFFFFF);
    EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), Rgba(64, 32, 64), 1));
}

// Fog of a white quad 5 units in front of the camera towards red fog.
TEST_F(LightScene, FogModes) {
    struct Case {
        const char* name;
        bool table;
        DWORD mode;
        bool perspective;
        float start, end, density;
        double factor;  // expected fog factor f: colour = f * white + (1 - f) * red
        BOOL range = FALSE;
    };
    const Case cases[] = {
        {"vertex linear", false, D3DFOG_LINEAR, false, 0.0f, 10.0f, 0.0f, 0.5},
        {"vertex exp", false, D3DFOG_EXP, false, 0.0f, 0.0f, 0.1f, std::exp(-0.5)},
        {"vertex exp2", false, D3DFOG_EXP2, false, 0.0f, 0.0f, 0.1f, std::exp(-0.25)},
        // Perspective: table fog by eye depth 5.
        {"table linear (eye depth)", true, D3DFOG_LINEAR, true, 2.0f, 12.0f, 0.0f, 0.7},
        {"table exp (eye depth)", true, D3DFOG_EXP, true, 0.0f, 0.0f, 0.2f, std::exp(-1.0)},
        {"table exp2 (eye depth)", true, D3DFOG_EXP2, true, 0.0f, 0.0f, 0.1f, std::exp(-0.25)},
        // Range fog: the distance to each corner (+-5, +-5, 5) is sqrt 75 = 8.660, the same for
        // all four, so f = (20 - 8.660) / 20 = 0.567 everywhere (by depth 5 it would be 0.75).
        {"vertex linear, range", false, D3DFOG_LINEAR, true, 0.0f, 20.0f, 0.0f, (20.0 - std::sqrt(75.0)) / 20.0, TRUE},
        {"vertex linear, depth", false, D3DFOG_LINEAR, true, 0.0f, 20.0f, 0.0f, 0.75},
        // Orthographic from 0 to 10: table fog by the depth value 0.5.
        {"table linear (depth value)", true, D3DFOG_LINEAR, false, 0.0f, 1.0f, 0.0f, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        const D3DMATRIX proj = c.perspective ? perspectiveFovLH(1.5707964f, 1.0f, 1.0f, 20.0f) : orthoLH(2, 2, 0, 10);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
        dev->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
        dev->SetRenderState(D3DRS_FOGTABLEMODE, c.table ? c.mode : D3DFOG_NONE);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.table ? D3DFOG_NONE : c.mode);
        dev->SetRenderState(D3DRS_FOGSTART, fbits(c.start));
        dev->SetRenderState(D3DRS_FOGEND, fbits(c.end));
        dev->SetRenderState(D3DRS_FOGDENSITY, fbits(c.density));
        dev->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
        // At depth 5 with a 90 degree field of view the quad must span +-5 to fill the picture.
        const float s = c.perspective ? 5.0f : 1.0f;
        const D3DMATRIX world = scaling(s, s, 1.0f);
        dev->SetTransform(D3DTS_WORLD, &world);
        drawQuad(5.0f, 0xFFFFFFFF);
        const int gb = static_cast<int>(std::lround(c.factor * 255.0));
        EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), Rgba(255, gb, gb), 1));
    }
    EXPECT_TRUE(matchesGolden(dev.capture(), "fog_table_depth_value"));
}

}  // namespace
}  // namespace dp::render
