#pragma once
// Where script log lines go: always standard error, and also a file when the
// player was started with --log FILE. One line per call, prefixed with the
// name of the scene whose scriplet logged it.
//
// The player keeps one DebugOutput in its Runtime (rt.get<dp::DebugOutput>());
// the script log functions write through it.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace dp {

class DebugOutput {
public:
    DebugOutput() = default;
    ~DebugOutput();
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    // Also append every line to `path` (truncated first). False when the file
    // cannot be opened; standard error keeps working either way.
    bool openFile(const std::string& path);

    // Writes "scene: text" and a line feed (no second line feed when the text
    // already ends with one). An empty scene name writes the text alone.
    void write(std::string_view scene, std::string_view text);

    // Tests capture the lines instead of (not in addition to) standard error.
    void setSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

    // The line write() produces, without its line feed.
    static std::string formatLine(std::string_view scene, std::string_view text);

private:
    std::FILE* file_ = nullptr;
    std::function<void(const std::string&)> sink_;
};

} // namespace dp
