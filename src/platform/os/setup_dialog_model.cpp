/*
 * Keeps the setup dialog's options, mode list, selection and focus, and turns commands and key
 * presses into changes of that state plus an outcome. press() either moves focus over the fixed
 * Tab order or hands a command identifier to command(). command() toggles options, picks the bit
 * depth, or ends the dialog with Start, Exit or NoMode; on Start it first copies the selected
 * mode's size into the options. preset() rebuilds the list from the fixed table and reselects by
 * size. Running means the dialog stays open.
 */
#include "platform/os/setup_dialog_model.h"

#include <algorithm>
#include <array>

namespace dp {
namespace {
// Focus order, as Tab walks the dialog.
constexpr std::array<DialogControl, 7> kTabOrder{
    DialogControl::VideoMode, DialogControl::Bits16,    DialogControl::Bits32, DialogControl::Windowed,
    DialogControl::VSync,     DialogControl::StartDemo, DialogControl::Exit,
};

// Gives the control's position in kTabOrder; a control not found there falls back to 0, the mode
// list.
int tabIndex(DialogControl control) {
    for (size_t i = 0; i < kTabOrder.size(); ++i)
        if (kTabOrder[i] == control)
            return static_cast<int>(i);
    return 0;
}

// For VideoMode this gives an identifier that command() ignores, and press() never sends it for
// Space anyway.
int commandOf(DialogControl control) {
    switch (control) {
    case DialogControl::VideoMode: return dialog_id::VideoMode;
    case DialogControl::Bits16: return dialog_id::Bits16;
    case DialogControl::Bits32: return dialog_id::Bits32;
    case DialogControl::Windowed: return dialog_id::Windowed;
    case DialogControl::VSync: return dialog_id::VSync;
    case DialogControl::StartDemo: return dialog_id::StartDemo;
    case DialogControl::Exit: return dialog_id::Exit;
    }
    // Only reached for a value outside the enum; command(0) falls to its default branch and
    // changes nothing.
    return 0;
}
} // namespace

// The table is copied so that preset() can append an extra entry behind it.
SetupDialogModel::SetupDialogModel() {
    for (const VideoMode& mode : kVideoModes)
        modes_.push_back({mode.text, mode.width, mode.height});
    // The dialog opens in full screen at 32 bits with vertical sync; the
    // two quality settings have no control and stay on.
    options_ = SetupOptions{};
    // Index 3 of the table is 800x600, matching the default size in SetupOptions.
    selection_ = kDefaultVideoModeIndex;
}

void SetupDialogModel::preset(const SetupOptions& options) {
    options_ = options;
    // Drops an extra entry left by an earlier preset(), so the list never holds more than one.
    modes_.resize(kVideoModes.size());
    selection_ = -1;
    for (size_t i = 0; i < modes_.size(); ++i) {
        if (modes_[i].width == options.width && modes_[i].height == options.height)
            selection_ = static_cast<int>(i);
    }
    if (selection_ < 0) {
        // For example, 1920x1080 matches no table entry, so "1920x1080" is appended at index 11
        // and selected.
        modes_.push_back({std::to_string(options.width) + "x" + std::to_string(options.height), options.width,
                          options.height});
        selection_ = static_cast<int>(modes_.size()) - 1;
    }
}

void SetupDialogModel::select(int index) {
    // An out-of-range index clears the selection instead of clamping it, so a later "Start Demo"
    // returns NoMode.
    selection_ = (index >= 0 && index < static_cast<int>(modes_.size())) ? index : -1;
}

std::optional<ModeEntry> SetupDialogModel::translateSelection() const {
    if (selection_ < 0 || selection_ >= static_cast<int>(modes_.size()))
        return std::nullopt;
    return modes_[static_cast<size_t>(selection_)];
}

// FullDetail and PixelShaders have no control in the Tab order, but their identifiers still
// toggle. Unknown identifiers change nothing and return Running.
DialogOutcome SetupDialogModel::command(int id) {
    switch (id) {
    case dialog_id::Windowed: options_.fullScreen = !options_.fullScreen; break;
    case dialog_id::FullDetail: options_.fullDetail = !options_.fullDetail; break;
    case dialog_id::PixelShaders: options_.pixelShaders = !options_.pixelShaders; break;
    case dialog_id::VSync: options_.vSync = !options_.vSync; break;
    case dialog_id::Bits16: options_.bitsPerPixel = 16; break;
    case dialog_id::Bits32: options_.bitsPerPixel = 32; break;
    case dialog_id::Exit: return DialogOutcome::Exit;
    // The options' size changes only here; before Start it stays the size the dialog opened with.
    case dialog_id::StartDemo: {
        std::optional<ModeEntry> mode = translateSelection();
        if (!mode)
            return DialogOutcome::NoMode;
        options_.width = mode->width;
        options_.height = mode->height;
        return DialogOutcome::Start;
    }
    default: break;
    }
    return DialogOutcome::Running;
}

void SetupDialogModel::moveFocus(int delta) {
    int count = static_cast<int>(kTabOrder.size());
    // Adding count keeps the left operand non-negative for delta -1. From VideoMode (0), Shift+Tab
    // gives (0 - 1 + 7) % 7 = 6, which is Exit.
    int index = (tabIndex(focus_) + delta + count) % count;
    focus_ = kTabOrder[static_cast<size_t>(index)];
}

DialogOutcome SetupDialogModel::press(DialogKey key) {
    int last = static_cast<int>(modes_.size()) - 1;
    switch (key) {
    case DialogKey::Escape:
    case DialogKey::Close: return DialogOutcome::Exit;
    case DialogKey::Tab: moveFocus(1); return DialogOutcome::Running;
    case DialogKey::ShiftTab: moveFocus(-1); return DialogOutcome::Running;
    case DialogKey::Enter:
        // Enter presses the focused push button, otherwise the default one.
        if (focus_ == DialogControl::Exit)
            return command(dialog_id::Exit);
        return command(dialog_id::StartDemo);
    case DialogKey::Space:
        // Space does nothing on the list. On a check box it toggles, on a radio button it chooses,
        // and on a push button it runs that button's command.
        if (focus_ == DialogControl::VideoMode)
            return DialogOutcome::Running;
        return command(commandOf(focus_));
    case DialogKey::Up:
    case DialogKey::Left:
    case DialogKey::Down:
    case DialogKey::Right: {
        bool back = key == DialogKey::Up || key == DialogKey::Left;
        if (focus_ == DialogControl::VideoMode) {
            // With nothing selected, any arrow selects the first entry. Otherwise the selection
            // moves by one and stops at the ends: Down at index 10 of the 11 table entries stays
            // at 10.
            select(selection_ < 0 ? 0 : std::clamp(selection_ + (back ? -1 : 1), 0, last));
        } else if (focus_ == DialogControl::Bits16 || focus_ == DialogControl::Bits32) {
            // Arrows inside a radio group move the choice with the focus.
            focus_ = back ? DialogControl::Bits16 : DialogControl::Bits32;
            // The returned outcome is dropped; the bit-depth commands always return Running.
            command(back ? dialog_id::Bits16 : dialog_id::Bits32);
        } else {
            // On the check boxes and push buttons, arrows walk the focus like Tab and Shift+Tab,
            // wrapping at either end.
            moveFocus(back ? -1 : 1);
        }
        return DialogOutcome::Running;
    }
    // Home and End act only on the mode list; elsewhere they are ignored.
    case DialogKey::Home:
        if (focus_ == DialogControl::VideoMode)
            select(0);
        return DialogOutcome::Running;
    case DialogKey::End:
        if (focus_ == DialogControl::VideoMode)
            select(last);
        return DialogOutcome::Running;
    }
    return DialogOutcome::Running;
}

} // namespace dp
