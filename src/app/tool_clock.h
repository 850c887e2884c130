#pragma once
// Maker mode's clock: the run's clock (system or fixed step) that can be
// paused. While paused it reads the same milliseconds every time, so the
// frame loop keeps showing one demo time, and a seek re-bases against that
// frozen reading: the next frame shows exactly the time asked for. The
// music reads the same clock, so sound rendered against it stops as well.

#include "platform/os/clock.h"

#include <memory>

namespace dp {

class PausableClock final : public Clock {
public:
    explicit PausableClock(std::unique_ptr<Clock> inner) : inner_(std::move(inner)) {}

    double milliseconds() override { return paused_ ? frozen_ : inner_->milliseconds() - pausedTotal_; }
    void frameDone() override { inner_->frameDone(); }

    void pause() {
        if (paused_)
            return;
        frozen_ = milliseconds();
        paused_ = true;
    }
    void resume() {
        if (!paused_)
            return;
        paused_ = false;
        pausedTotal_ = inner_->milliseconds() - frozen_;
    }
    bool paused() const { return paused_; }
    Clock& inner() { return *inner_; }

private:
    std::unique_ptr<Clock> inner_;
    bool paused_ = false;
    double frozen_ = 0.0;
    double pausedTotal_ = 0.0;
};

} // namespace dp
