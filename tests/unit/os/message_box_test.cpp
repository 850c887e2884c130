#include "platform/os/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, StderrLineIsCaptionColonText) {
    EXPECT_EQ(dp::messageBoxLine(kFatalCaption, "Error reading demo.dat"),
              "Exiting Demo (Failure): Error reading demo.dat");
    EXPECT_EQ(dp::messageBoxLine("Error", "Error loading demo"), "Error: Error loading demo");
}

TEST(MessageBox, HeadlessBoxesGoToStderr) {
    dp::setMessageBoxesOnStderr(true);
    EXPECT_TRUE(dp::messageBoxesOnStderr());
    ::testing::internal::CaptureStderr();
    dp::showMessageBox("Error", "DirectX init error - basic renderstate", dp::MessageIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: DirectX init error - basic renderstate\n");
}

TEST(MessageBoxDeathTest, FatalErrorEndsWithExitCodeOne) {
    dp::setMessageBoxesOnStderr(true);
    EXPECT_EXIT(fatalError("Error loading demo.dat (splash)"), ::testing::ExitedWithCode(1),
                "Exiting Demo \\(Failure\\): Error loading demo.dat \\(splash\\)");
}

} // namespace
