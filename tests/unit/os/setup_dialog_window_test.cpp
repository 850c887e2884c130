// The ImGui dialog itself, on SDL's offscreen driver: key presses queued
// before it opens are what a person would type.
#include "platform/os/setup_dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <stb_image_write.h>

namespace {

bool openGlWindowPossible() {
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    bool ok = context != nullptr;
    // The window and context stay: closing the last one would unload the GL
    // driver before the dialog pins it.
    return ok;
}

void pressKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

class SetupDialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        if (!openGlWindowPossible())
            GTEST_SKIP() << "no OpenGL on the offscreen driver: " << SDL_GetError();
        splash.width = 4;
        splash.height = 2;
        splash.pixels.assign(4 * 2 * 4, 200);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // SDL stays initialised: quitting would unload the GL driver, and leak
    // reports from unloaded code can no longer be told apart by library.
    dp::RgbaImage splash;
};

TEST_F(SetupDialogWindow, KeyboardChoicesAndStart) {
    pressKey(SDLK_DOWN);
    pressKey(SDLK_TAB);
    pressKey(SDLK_SPACE);  // 16 Bit
    pressKey(SDLK_TAB, KMOD_LSHIFT);
    pressKey(SDLK_TAB, KMOD_LSHIFT);  // round to "Exit"
    pressKey(SDLK_TAB, KMOD_LSHIFT);  // "Start Demo"
    pressKey(SDLK_RETURN);
    dp::SetupDialogModel model;
    EXPECT_EQ(dp::runSetupDialog(model, &splash), dp::DialogOutcome::Start);
    EXPECT_EQ(model.options().width, 1024);
    EXPECT_EQ(model.options().height, 768);
    EXPECT_EQ(model.options().bitsPerPixel, 16);
}

TEST_F(SetupDialogWindow, EscapeAndCloseExit) {
    pressKey(SDLK_ESCAPE);
    dp::SetupDialogModel model;
    EXPECT_EQ(dp::runSetupDialog(model, &splash), dp::DialogOutcome::Exit);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(dp::runSetupDialog(model, &splash), dp::DialogOutcome::Exit);
}

TEST_F(SetupDialogWindow, DrawsTheSplashAndTheControls) {
    // A red splash: the frame on the left must show it, the controls on the
    // right must not be red.
    for (size_t i = 0; i < splash.pixels.size(); i += 4) {
        splash.pixels[i] = 230;
        splash.pixels[i + 1] = 20;
        splash.pixels[i + 2] = 20;
        splash.pixels[i + 3] = 255;
    }
    dp::RgbaImage shown;
    dp::SetupDialogModel model;
    auto outcome = dp::runSetupDialog(model, &splash, [&](const dp::RgbaImage& frame) {
        if (shown.width == 0) {
            shown = frame;
            pressKey(SDLK_ESCAPE);
        }
    });
    EXPECT_EQ(outcome, dp::DialogOutcome::Exit);
    ASSERT_GT(shown.width, 400);
    ASSERT_GT(shown.height, 250);
    if (const char* dump = std::getenv("DP_DIALOG_DUMP"))
        stbi_write_png(dump, shown.width, shown.height, 4, shown.pixels.data(), shown.width * 4);
    auto at = [&](int x, int y) { return &shown.pixels[(static_cast<size_t>(y) * shown.width + x) * 4]; };
    const uint8_t* inFrame = at(shown.width / 4, shown.height / 2);
    EXPECT_GT(inFrame[0], 200);
    EXPECT_LT(inFrame[1], 60);
    const uint8_t* column = at(shown.width * 7 / 8, shown.height / 2);
    EXPECT_FALSE(column[0] > 200 && column[1] < 60);
}

TEST(SetupDialogKeys, SdlKeysMapToDialogKeys) {
    dp::DialogKey key;
    ASSERT_TRUE(dp::dialogKeyFromSdl(SDLK_TAB, true, key));
    EXPECT_EQ(key, dp::DialogKey::ShiftTab);
    ASSERT_TRUE(dp::dialogKeyFromSdl(SDLK_KP_ENTER, false, key));
    EXPECT_EQ(key, dp::DialogKey::Enter);
    EXPECT_FALSE(dp::dialogKeyFromSdl(SDLK_a, false, key));
}

// Without a picture to paint the dialog opens nothing and says why; the
// player shows the message.
TEST(SetupDialogNoSplash, IsReturnedNotShown) {
    dp::SetupDialogModel model;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dp::runSetupDialog(model, nullptr), dp::DialogOutcome::NoSplash);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

} // namespace
