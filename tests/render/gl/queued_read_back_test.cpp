// The read-back through the pixel-buffer pair: each copy holds the back
// buffer as it was when the copy was queued, whatever is drawn afterwards
// (the draws from memory held in a batch included), copies come out oldest
// first, at most two wait at once, and a copy equals what the synchronous
// read-back gives for the same picture.

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/gl/gl_device_api.h"
#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

// Every pixel of the picture is `colour`.
::testing::AssertionResult allPixels(const std::vector<uint8_t>& rgba, int width, int height, Rgba colour) {
    if (rgba.size() != static_cast<size_t>(width) * height * 4)
        return ::testing::AssertionFailure() << rgba.size() << " bytes for " << width << "x" << height;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        Rgba got(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
        if (got != colour)
            return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << got << ", not " << colour;
    }
    return ::testing::AssertionSuccess();
}

TEST(QueuedReadBack, CopiesKeepThePictureOfTheirTimeAndComeOutInOrder) {
    struct Case {
        D3DFORMAT format;
        Rgba cleared; // the clear colour as read back
    };
    // Without alpha in the back buffer, pixels read opaque.
    for (const Case& c : {Case{D3DFMT_X8R8G8B8, Rgba(255, 0, 0, 255)}, Case{D3DFMT_A8R8G8B8, Rgba(255, 0, 0, 0x40)}}) {
        OffscreenDevice dev(48, 20, true, c.format);
        ASSERT_TRUE(dev.ok()) << dev.error();
        IDirect3DDevice9* d = dev.device();
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x40FF0000, 1.0f, 0);
        ASSERT_TRUE(dp::gl::startBackBufferRead(d));

        // A draw from memory (held in a batch until something observes it)
        // after the first copy, then the second copy.
        VertexRhw quad[4];
        rhwQuad(quad, 0, 0, 48, 20, 0xFF00FF00);
        d->SetFVF(kFvfRhw);
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VertexRhw)), D3D_OK);
        ASSERT_TRUE(dp::gl::startBackBufferRead(d));
        EXPECT_FALSE(dp::gl::startBackBufferRead(d)) << "a third copy while two wait";
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);

        std::vector<uint8_t> first, second, none;
        int w = 0, h = 0;
        ASSERT_TRUE(dp::gl::finishBackBufferRead(d, first, &w, &h));
        EXPECT_EQ(w, 48);
        EXPECT_EQ(h, 20);
        EXPECT_TRUE(allPixels(first, w, h, c.cleared)) << c.format;
        ASSERT_TRUE(dp::gl::finishBackBufferRead(d, second, &w, &h));
        EXPECT_TRUE(allPixels(second, w, h, Rgba(0, 255, 0, 255))) << c.format;
        EXPECT_FALSE(dp::gl::finishBackBufferRead(d, none, &w, &h)) << "nothing queued";

        // The same picture read both ways gives the same bytes, and the
        // synchronous read still goes to memory after the copies.
        ASSERT_TRUE(dp::gl::startBackBufferRead(d));
        Image now = dev.capture();
        std::vector<uint8_t> queued;
        ASSERT_TRUE(dp::gl::finishBackBufferRead(d, queued, &w, &h));
        EXPECT_TRUE(allPixels(now.rgba, now.width, now.height, Rgba(0, 0, 255, 255))) << c.format;
        EXPECT_TRUE(queued == now.rgba) << c.format;
    }
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(dp::gl::startBackBufferRead(nullptr));
    EXPECT_FALSE(dp::gl::finishBackBufferRead(nullptr, rgba, nullptr, nullptr));
}

}  // namespace
}  // namespace dp::render
