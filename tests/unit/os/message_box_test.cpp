/*
 * Tests the message box helpers. These cover the one-line caption-colon-text form, and that with
 * boxes routed to stderr, both ordinary and fatal messages print that line followed by a line
 * feed.
 */
#include "platform/os/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, StderrLineIsCaptionColonText) {
    EXPECT_EQ(dp::messageBoxLine(dp::kFatalCaption, "Error reading demo.dat"),
              "Exiting Demo (Failure): Error reading demo.dat");
    // Any caption string is used as given, not only the fatal caption constant.
    EXPECT_EQ(dp::messageBoxLine("Error", "Error loading demo"), "Error: Error loading demo");
}

TEST(MessageBox, HeadlessBoxesGoToStderr) {
    // Routing to stderr is a process-wide setting, so each test sets it itself before capturing.
    dp::setMessageBoxesOnStderr(true);
    EXPECT_TRUE(dp::messageBoxesOnStderr());
    ::testing::internal::CaptureStderr();
    dp::showMessageBox("Error", "DirectX init error - basic renderstate", dp::MessageIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: DirectX init error - basic renderstate\n");
}

// The platform shows the box and returns: ending the run is the player's.
TEST(MessageBox, FatalMessageIsShownAndReturns) {
    dp::setMessageBoxesOnStderr(true);
    ::testing::internal::CaptureStderr();
    dp::showFatalMessage("Error loading demo.dat (splash)");
    // The prefix equals the kFatalCaption case above, and the call returns, so the test goes on
    // running after it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Exiting Demo (Failure): Error loading demo.dat (splash)\n");
}

} // namespace
