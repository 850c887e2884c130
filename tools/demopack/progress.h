#pragma once
// A one-line progress display on standard error, shown only when standard
// error is a terminal and the job is large enough to be worth watching.

#include <chrono>
#include <cstdint>
#include <string>

namespace demopack {

class Progress {
public:
    // `total` bytes of work; nothing is shown below `threshold` bytes.
    Progress(std::string label, uint64_t total, uint64_t threshold = uint64_t{16} << 20);
    ~Progress();

    void update(uint64_t done, uint64_t files, uint64_t totalFiles);
    void finish();

private:
    std::string label_;
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace demopack
