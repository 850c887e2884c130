#pragma once
// The setup dialog as a small window drawn with Dear ImGui: the splash
// picture stretched into its frame on the left, the video mode list, the
// colour depth, "Windowed", "VSync", "Start Demo" and "Exit" on the right.
// Caption "Setup". Works with the keyboard alone (Tab, arrows, Space,
// Enter = "Start Demo", Escape = "Exit") and with the mouse.

#include "platform/os/rgba_image.h"
#include "platform/os/setup_dialog_model.h"

#include <functional>

namespace dp {

// Runs the dialog modally until "Start Demo", "Exit", Escape or the window
// is closed. Returns Start, Exit or NoMode; NoSplash without a splash picture
// to paint, WindowFailed (reason in model.windowError) when the window cannot
// be opened. It shows no message itself: failing is the caller's to report.
// `frameDrawn`, when given, receives each drawn frame (read back before it
// is shown), so a test can look at the dialog.
DialogOutcome runSetupDialog(SetupDialogModel& model, const RgbaImage* splash,
                             const std::function<void(const RgbaImage&)>& frameDrawn = {});

// The key an SDL key press stands for in the dialog, if any.
bool dialogKeyFromSdl(int sdlKeycode, bool shift, DialogKey& key);

} // namespace dp
