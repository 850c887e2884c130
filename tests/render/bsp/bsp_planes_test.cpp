// renderBoxTo on the OpenGL backend: the root plane of sixteen points seen
// face on from +x through an orthographic camera, 16 pixels to the unit, with
// Direct3D's default culling (the plane's triangles face +x).
#include "graphics/space_partition.h"
#include "render/harness/render_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dp::render {
namespace {

TEST(BspPlanes, TheRootPlaneCoversTheTightBoxOfItsPoints) {
    OffscreenDevice dev(128, 128);
    ASSERT_TRUE(dev.ok()) << dev.error();
    std::vector<float> p;
    for (int i = 0; i < 16; ++i)
        p.insert(p.end(), {float(i % 4), float(i / 4), float((i * 7) % 5)});
    std::unique_ptr<BSPProxy> proxy(createSpacePartition(p.data(), int32_t(p.size())));

    // Eye on +x looking down -x at (y, z) = (1.5, 2): camera right is +z,
    // up is +y, depth is 10 - x.
    D3DMATRIX view{};
    view._13 = -1.0f;
    view._22 = 1.0f;
    view._31 = 1.0f;
    view._41 = -2.0f;
    view._42 = -1.5f;
    view._43 = 10.0f;
    view._44 = 1.0f;
    D3DMATRIX projection{}; // 8 x 8 units orthographic, depth 0.1 .. 20
    projection._11 = 2.0f / 8.0f;
    projection._22 = 2.0f / 8.0f;
    projection._33 = 1.0f / 19.9f;
    projection._43 = -0.1f / 19.9f;
    projection._44 = 1.0f;
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    dev->BeginScene();
    proxy->tree.renderBoxTo(dev.device(), 0, 0, 0);
    dev->EndScene();
    const Image img = dev.capture();

    // The plane x = 1.5 spans y 0..3 and z 0..4: columns (z + 2) * 16 from
    // 32 to 96, rows (2.5 - y) * 16 ... (4 - (y - 1.5)) * 16 from 40 to 88.
    const Rgba white(255, 255, 255), back(0x20, 0x30, 0x40);
    EXPECT_EQ(img.at(32, 40), white);
    EXPECT_EQ(img.at(95, 40), white);
    EXPECT_EQ(img.at(32, 87), white);
    EXPECT_EQ(img.at(95, 87), white);
    EXPECT_EQ(img.at(64, 64), white);
    EXPECT_EQ(img.at(31, 60), back);
    EXPECT_EQ(img.at(96, 60), back);
    EXPECT_EQ(img.at(60, 39), back);
    EXPECT_EQ(img.at(60, 88), back);
    EXPECT_TRUE(matchesGolden(img, "bsp_root_plane", 0));
}

} // namespace
} // namespace dp::render
