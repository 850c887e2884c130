#pragma once
// Reference-count cells for resources made directly by code (not loaded
// through the database). A handle writes to its cell until its last copy is
// gone, so cells live as long as the runtime; a cell whose count is back at 0
// belongs to no handle any more and is handed out again.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace dp {

class CountCellStore {
public:
    // A cell at 0 for a new resource. Handles release their cells without
    // telling the store, so released cells are found by looking: a short
    // round-robin probe from where the last search stopped (scripts that
    // create resources every frame reuse cells instead of growing the
    // store), then a scan of the whole store, but only once the store has
    // grown by half since the last whole scan that found every cell in use.
    // Without that limit, making N resources that all stay alive costs N
    // scans of a growing store; with it such a run costs O(1) per take, and
    // the store stays within about one and a half times the most cells ever
    // alive at once (plus one probe's worth).
    int32_t* take() {
        const size_t n = cells_.size();
        const size_t probes = n < kProbeLimit ? n : kProbeLimit;
        if (int32_t* cell = findReleased(probes)) {
            return cell;
        }
        if (probes < n && grownSinceFullScan_ * 3 >= n) {
            if (int32_t* cell = findReleased(n)) {
                return cell;
            }
            grownSinceFullScan_ = 0;
        }
        cells_.push_back(0);
        ++grownSinceFullScan_;
        return &cells_.back();
    }

    size_t size() const { return cells_.size(); }

private:
    static constexpr size_t kProbeLimit = 64;

    // Looks at `count` cells from next_ on; moves next_ past what it looked
    // at, so the next search starts on cells not looked at yet.
    int32_t* findReleased(size_t count) {
        const size_t n = cells_.size();
        for (size_t i = 0; i < count; ++i) {
            const size_t at = (next_ + i) % n;
            if (cells_[at] == 0) {
                next_ = (at + 1) % n;
                return &cells_[at];
            }
        }
        if (n != 0) {
            next_ = (next_ + count) % n;
        }
        return nullptr;
    }

    std::deque<int32_t> cells_; // addresses stay valid as it grows
    size_t next_ = 0;
    size_t grownSinceFullScan_ = 0;
};

} // namespace dp
