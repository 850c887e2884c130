/*
 * Formats one log line per call and sends it to a test sink when one is set, otherwise to standard
 * error, and also to the file opened by openFile.
 */
#include "platform/os/debug_output.h"

namespace dp {

DebugOutput::~DebugOutput() {
    if (file_)
        std::fclose(file_);
}

bool DebugOutput::openFile(const std::string& path) {
    if (file_)
        std::fclose(file_);
    // Mode "wb" truncates an existing file. A failed open leaves file_ null, so write skips the
    // file.
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

std::string DebugOutput::formatLine(std::string_view scene, std::string_view text) {
    // Strips every trailing CR and LF, so "ok\r\n" becomes "ok" and the line feed added by write
    // is the only one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::string line;
    if (!scene.empty()) {
        line.append(scene);
        line.append(": ");
    }
    line.append(text);
    return line;
}

void DebugOutput::write(std::string_view scene, std::string_view text) {
    std::string line = formatLine(scene, text);
    if (sink_) {
        sink_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (file_) {
        std::fprintf(file_, "%s\n", line.c_str());
        std::fflush(file_);
    }
}

} // namespace dp
