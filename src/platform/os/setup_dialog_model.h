#pragma once
// The setup dialog's state and its rules, apart from any drawing, so that
// keyboard use can be driven and checked without a window.
//
// Controls carry the classic dialog command identifiers; commands() applies
// them exactly as the dialog procedure does, and press() turns key presses
// into focus moves and commands (keyboard-only use).

#include "platform/os/setup_options.h"

#include <optional>
#include <string>
#include <vector>

namespace dp {

enum class DialogControl { VideoMode, Bits16, Bits32, Windowed, VSync, StartDemo, Exit };

enum class DialogKey { Up, Down, Left, Right, Home, End, Tab, ShiftTab, Space, Enter, Escape, Close };

// NoMode: "Start Demo" with no valid selection (the player ends with
// "Unable to translate video mode selection.").
// NoSplash and WindowFailed: the dialog could not be shown (no splash
// picture to paint; the window or its GL context could not be made). The
// player turns them into its start-up failure messages.
enum class DialogOutcome { Running, Start, Exit, NoMode, NoSplash, WindowFailed };

struct ModeEntry {
    std::string text;
    int32_t width;
    int32_t height;
};

// Command identifiers of the dialog's controls.
namespace dialog_id {
inline constexpr int Splash = 1001;
inline constexpr int VideoMode = 1002;
inline constexpr int Windowed = 1003;
inline constexpr int FullDetail = 1006;
inline constexpr int Exit = 1008;
inline constexpr int StartDemo = 1009;
inline constexpr int Bits16 = 1010;
inline constexpr int Bits32 = 1011;
inline constexpr int PixelShaders = 1012;
inline constexpr int VSync = 1013;
} // namespace dialog_id

class SetupDialogModel {
public:
    // The state the dialog shows when it opens: "800x600", "32 Bit",
    // "Windowed" unticked, "VSync" ticked, full detail and pixel shaders on.
    SetupDialogModel();

    // Starts from other choices (the command line's): a size that is not in
    // the table is added after the table as an extra entry.
    void preset(const SetupOptions& options);

    // Applies a command identifier (check box toggles, radio choices,
    // "Start Demo", "Exit"). Returns the outcome it leads to.
    DialogOutcome command(int id);

    // One key press on the focused control.
    DialogOutcome press(DialogKey key);

    // Mode list selection (-1: nothing selected).
    void select(int index);
    int selection() const { return selection_; }
    const std::vector<ModeEntry>& modes() const { return modes_; }

    DialogControl focus() const { return focus_; }
    void setFocus(DialogControl control) { focus_ = control; }

    // The options as they stand. After "Start Demo" the size is the selected
    // mode's; before it, the size the dialog opened with.
    const SetupOptions& options() const { return options_; }

    // The size for the selection, or none when nothing valid is selected
    // (the player then stops with "Unable to translate video mode selection.").
    std::optional<ModeEntry> translateSelection() const;

    // The text of the fatal message for a selection that can't be translated.
    static constexpr const char* kNoModeText = "Unable to translate video mode selection.";

    // Why the dialog window could not be opened (outcome WindowFailed).
    std::string windowError;

private:
    void moveFocus(int delta);

    SetupOptions options_;
    std::vector<ModeEntry> modes_;
    int selection_ = kDefaultVideoModeIndex;
    DialogControl focus_ = DialogControl::VideoMode;
};

} // namespace dp
