// Point sizes: from the vertex (D3DFVF_PSIZE) or D3DRS_POINTSIZE, scaled by
// distance under D3DRS_POINTSCALEENABLE, limited by POINTSIZE_MIN/MAX. With
// identity transforms a point at (0, 0, 0.5) lands on pixel centre (64, 64)
// of the 128 x 128 target at eye distance 0.5, so every size is worked out
// by hand: an odd size s covers the pixels 64 +- (s - 1) / 2.

#include <gtest/gtest.h>

#include <cstring>

#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

DWORD bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

struct VertexSized {  // XYZ | PSIZE | DIFFUSE
    float x, y, z, size;
    D3DCOLOR color;
};

struct PointCase {
    const char* what;
    bool perVertex;       // the vertex carries the size below, else D3DRS_POINTSIZE has it
    bool pretransformed;  // an XYZRHW vertex at pixel (64, 64)
    float size;
    bool scale;
    float a, b, c;        // D3DRS_POINTSCALE_A, _B, _C
    float maxSize;        // D3DRS_POINTSIZE_MAX
    int expected;         // odd size in pixels
};

TEST(PointScenes, SizeFromVertexStateScaleAndLimits) {
    const PointCase cases[] = {
        {"size from the vertex, not the state", true, false, 9.0f, false, 1, 0, 0, 64, 9},
        // Eye distance 0.5: C * 0.25 = 1, so the size is 128 * 15/128 pixels.
        {"scaled by C", false, false, 15.0f / 128.0f, true, 0, 0, 4, 64, 15},
        // A + B * 0.5 = 2: the size shrinks by sqrt(2).
        {"scaled by A and B", false, false, 11.0f * std::sqrt(2.0f) / 128.0f, true, 1, 2, 0, 64, 11},
        {"scaled per vertex", true, false, 7.0f / 128.0f, true, 0, 0, 4, 64, 7},
        {"scaled, then limited by POINTSIZE_MAX", false, false, 15.0f / 128.0f, true, 0, 0, 4, 5, 5},
        {"pre-transformed points are not scaled", false, true, 7.0f, true, 0, 0, 4, 64, 7},
    };
    for (const PointCase& c : cases) {
        OffscreenDevice dev;
        ASSERT_TRUE(dev.ok()) << dev.error();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_POINTSIZE, bits(c.perVertex ? 30.0f : c.size));
        dev->SetRenderState(D3DRS_POINTSCALEENABLE, c.scale ? TRUE : FALSE);
        dev->SetRenderState(D3DRS_POINTSCALE_A, bits(c.a));
        dev->SetRenderState(D3DRS_POINTSCALE_B, bits(c.b));
        dev->SetRenderState(D3DRS_POINTSCALE_C, bits(c.c));
        dev->SetRenderState(D3DRS_POINTSIZE_MAX, bits(c.maxSize));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        if (c.pretransformed) {
            const VertexRhw v{64.0f, 64.0f, 0.5f, 1.0f, 0xFFFFFFFF};
            dev->SetFVF(kFvfRhw);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
        } else if (c.perVertex) {
            const VertexSized v{0.0f, 0.0f, 0.5f, c.size, 0xFFFFFFFF};
            dev->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
        } else {
            const VertexColor v{0.0f, 0.0f, 0.5f, 0xFFFFFFFF};
            dev->SetFVF(kFvfColor);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
        }
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        const Image img = dev.capture();
        const int half = (c.expected - 1) / 2;
        const Rgba white(255, 255, 255), black(0, 0, 0);
        EXPECT_EQ(img.at(64 - half, 64), white) << c.what;
        EXPECT_EQ(img.at(64 + half, 64), white) << c.what;
        EXPECT_EQ(img.at(64, 64 - half), white) << c.what;
        EXPECT_EQ(img.at(64, 64 + half), white) << c.what;
        EXPECT_EQ(img.at(64 - half - 1, 64), black) << c.what;
        EXPECT_EQ(img.at(64 + half + 1, 64), black) << c.what;
        EXPECT_EQ(img.at(64, 64 - half - 1), black) << c.what;
        EXPECT_EQ(img.at(64, 64 + half + 1), black) << c.what;
    }
}

}  // namespace
}  // namespace dp::render
