#pragma once
// The asynchronous Escape state the frame loop and the loading screen poll.
// Closing the window counts as Escape, so a viewer can always leave.

namespace dp {

class KeyState {
public:
    virtual ~KeyState() = default;
    // True while Escape is held (or once the window has been asked to close).
    virtual bool escapeDown() = 0;
};

// Reads SDL's keyboard state after pumping SDL's event queue.
class SdlKeyState final : public KeyState {
public:
    bool escapeDown() override;

private:
    bool closeRequested_ = false;
};

// No keyboard at all (headless runs) or a key a test holds down.
class FixedKeyState final : public KeyState {
public:
    explicit FixedKeyState(bool down = false) : down_(down) {}
    bool escapeDown() override { return down_; }
    void setDown(bool down) { down_ = down; }

private:
    bool down_;
};

} // namespace dp
