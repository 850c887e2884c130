#pragma once
// Input for maker mode (--tool): key presses as events, the pointer for the
// overlay, and Escape as before. The frame loop polls escapeDown() once per
// frame; that poll also collects what happened since the last one.

#include "platform/os/key_state.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace dp {

// The keys maker mode reacts to; everything else is ignored.
enum class ToolKey : uint8_t {
    Space,
    Left,
    Right,
    PageUp,
    PageDown,
    Comma,
    Period,
    Home,
    F1,
    F5,
    F12,
    L,
    BracketLeft,
    BracketRight,
    Tab,
};

struct ToolKeyPress {
    ToolKey key = ToolKey::Space;
    bool shift = false;
};

// The pointer in back-buffer pixels (the window has the back buffer's size).
struct PointerState {
    float x = -1.0f, y = -1.0f; // negative: outside the window
    bool leftDown = false;
    float wheel = 0.0f; // notches since the last poll
};

class ToolInput : public KeyState {
public:
    // The presses collected since the last call, oldest first.
    virtual std::vector<ToolKeyPress> takeKeyPresses() = 0;
    virtual PointerState pointer() = 0;
};

// SDL's window: keys from the event queue (auto-repeat included, so held
// arrows keep seeking), the mouse for the overlay, Escape and the close
// button as in normal play.
class SdlToolInput final : public ToolInput {
public:
    bool escapeDown() override;
    std::vector<ToolKeyPress> takeKeyPresses() override;
    PointerState pointer() override;

private:
    void pump();
    std::vector<ToolKeyPress> presses_;
    PointerState pointer_;
    bool closeRequested_ = false;
    bool escape_ = false;
};

// No window (headless runs) or a test's hand: presses and pointer moves are
// queued from outside; each frame takes what is queued.
class QueuedToolInput final : public ToolInput {
public:
    bool escapeDown() override { return escape_; }
    std::vector<ToolKeyPress> takeKeyPresses() override {
        std::vector<ToolKeyPress> taken(presses_.begin(), presses_.end());
        presses_.clear();
        return taken;
    }
    PointerState pointer() override { return pointer_; }

    void press(ToolKey key, bool shift = false) { presses_.push_back({key, shift}); }
    void setPointer(const PointerState& state) { pointer_ = state; }
    void setEscape(bool down) { escape_ = down; }

private:
    std::deque<ToolKeyPress> presses_;
    PointerState pointer_;
    bool escape_ = false;
};

} // namespace dp
