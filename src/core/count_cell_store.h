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
    // A cell at 0 for a new resource. Round-robin search for a released
    // cell, so scripts that create resources every frame reuse cells instead
    // of growing the store.
    int32_t* take() {
        const size_t n = cells_.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t at = (next_ + i) % n;
            if (cells_[at] == 0) {
                next_ = (at + 1) % n;
                return &cells_[at];
            }
        }
        cells_.push_back(0);
        return &cells_.back();
    }

    size_t size() const { return cells_.size(); }

private:
    std::deque<int32_t> cells_; // addresses stay valid as it grows
    size_t next_ = 0;
};

} // namespace dp
