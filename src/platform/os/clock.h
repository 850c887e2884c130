#pragma once
// The clocks the frame loop reads its milliseconds from.
//
// The system clock is the real millisecond clock (wrapping unsigned 32-bit,
// as the loop's signed difference expects). The fixed-step clock makes runs
// deterministic: it stands still within a frame and moves on by exactly one
// step when the frame is done, so frame k is at k / fps seconds.

#include <cstdint>

namespace dp {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary origin. The system clock reports whole
    // milliseconds; the fixed-step clock may report fractions.
    virtual double milliseconds() = 0;
    // Called by the frame loop once a frame has been presented.
    virtual void frameDone() {}
};

// The system millisecond clock (monotonic, 32-bit wrapping).
class SystemClock final : public Clock {
public:
    double milliseconds() override;
    // The raw 32-bit tick count.
    static uint32_t ticks();
};

// Frame k is at k * 1000 / fps milliseconds; frameDone() moves to k + 1.
class FixedStepClock final : public Clock {
public:
    explicit FixedStepClock(double framesPerSecond) : fps_(framesPerSecond) {}
    double milliseconds() override { return static_cast<double>(frame_) * 1000.0 / fps_; }
    void frameDone() override { ++frame_; }
    int64_t frame() const { return frame_; }

private:
    double fps_;
    int64_t frame_ = 0;
};

} // namespace dp
