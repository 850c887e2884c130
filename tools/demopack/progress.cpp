/*
 * Draws a single self-overwriting status line on standard error, drawn at most every 100 ms, and
 * ends it with a newline exactly once.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace demopack {

Progress::Progress(std::string label, uint64_t total, uint64_t threshold)
    : label_(std::move(label)), total_(total), enabled_(total >= threshold && ::isatty(STDERR_FILENO)) {}

Progress::~Progress() {
    finish();
}

void Progress::update(uint64_t done, uint64_t files, uint64_t totalFiles) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    // Redraws are limited to one per 100 ms, but the call for the last file always draws, so the
    // line ends at 100%.
    if (shown_ && now - last_ < std::chrono::milliseconds(100) && files != totalFiles) return;
    last_ = now;
    shown_ = true;
    const double mib = 1024.0 * 1024.0;
    // A zero total shows 100% and avoids dividing by zero.
    int percent = total_ ? static_cast<int>(done * 100 / total_) : 100;
    // The leading '\r' returns to the start of the line, so each update overwrites the last one.
    std::fprintf(stderr, "\r%s: %3d%%  %llu/%llu files  %.1f/%.1f MiB", label_.c_str(), percent,
                 static_cast<unsigned long long>(files), static_cast<unsigned long long>(totalFiles),
                 done / mib, total_ / mib);
    std::fflush(stderr);
}

void Progress::finish() {
    // Finish is also called from the destructor, so the newline is written once even when a
    // command returns early.
    if (shown_) {
        std::fputc('\n', stderr);
        shown_ = false;
    }
}

} // namespace demopack
