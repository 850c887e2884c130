// Pre-transformed geometry, clears, blending, alpha test and culling: the
// scenes whose every pixel follows from Direct3D's rasterisation rules.

#include <gtest/gtest.h>

#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

class BasicScenes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    OffscreenDevice dev;
};

// A quad from (0,0) to (64,64) covers exactly pixels 0..63 in x and y: the
// pixel centres sit on integers, so the left and top edges include their
// pixels and the right and bottom edges do not. No seam along the diagonal.
TEST_F(BasicScenes, XyzrhwQuadCoversExactPixels) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    VertexRhw q[4];
    rhwQuad(q, 0, 0, 64, 64, 0xFFFFFFFF);
    dev->SetFVF(kFvfRhw);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(VertexRhw)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const Image img = dev.capture();
    const Rgba white(255, 255, 255), black(0, 0, 0);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(img.at(i, 0), white) << "top row, x=" << i;
        EXPECT_EQ(img.at(0, i), white) << "left column, y=" << i;
        EXPECT_EQ(img.at(i, 63), white) << "last row, x=" << i;
        EXPECT_EQ(img.at(63, i), white) << "last column, y=" << i;
        EXPECT_EQ(img.at(i, 64), black) << "row below, x=" << i;
        EXPECT_EQ(img.at(64, i), black) << "column right, y=" << i;
        EXPECT_EQ(img.at(i, i), white) << "diagonal seam at " << i;
        EXPECT_EQ(img.at(63 - i, i), white) << "anti-diagonal at " << i;
    }
    EXPECT_TRUE(matchesGolden(img, "xyzrhw_quad_edges"));
}

}  // namespace
}  // namespace dp::render
