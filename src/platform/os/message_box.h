#pragma once
// Message boxes, and the box that announces a failed start-up.
//
// With a display a box is an SDL message box; without one (or when the
// player runs headless) the same text goes to standard error as
// "CAPTION: TEXT", so scripted runs see every message.

#include <string>

namespace dp {

enum class MessageIcon { Exclamation, Error, Information };

// Route every message box to standard error instead of a window. The player
// sets this once at start-up (headless runs, no display).
void setMessageBoxesOnStderr(bool onStderr);
bool messageBoxesOnStderr();

// Shows a modal box with an OK button and waits for it.
void showMessageBox(const std::string& caption, const std::string& text, MessageIcon icon);

// The text a box would show on standard error (without the line feed).
std::string messageBoxLine(const std::string& caption, const std::string& text);

// The caption of every fatal start-up box.
inline constexpr const char* kFatalCaption = "Exiting Demo (Failure)";

// Shows `text` in a box captioned "Exiting Demo (Failure)" with the
// exclamation icon. The caller ends the run (exit code 1) through its normal
// teardown; nothing here ends the process.
void showFatalMessage(const std::string& text);

} // namespace dp
