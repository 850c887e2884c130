#pragma once
// Where the script log functions (logPrint, logPrint1f, ...) send their
// lines: standard error, prefixed with the name of the scene whose scriplet
// logs ("[intro] pos 1.000000 2.000000 3.000000"), and the player's log file
// when one is set. One instance per Runtime: rt.get<ScriptLog>().

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dp {

class Runtime;

class ScriptLog {
public:
    ScriptLog() = default;
    ~ScriptLog();
    ScriptLog(const ScriptLog&) = delete;
    ScriptLog& operator=(const ScriptLog&) = delete;

    // Opens (truncating) the file every later line is also written to; the
    // player's --log FILE. False when it cannot be opened (lines then go to
    // standard error only).
    bool openFile(const std::string& path);
    void closeFile();

    // Writes one line "[scene] text" (a single trailing line break of the
    // text is dropped; the line always ends with one).
    void write(std::string_view sceneName, std::string_view text);

    bool toStderr = true;       // tests switch this off to keep their output quiet
    bool keepLines = false;     // tests read the lines back from `lines`
    // Also told every line, without its line break (maker mode's overlay).
    std::function<void(std::string_view line)> listener;
    std::vector<std::string> lines;

private:
    std::FILE* file_ = nullptr;
};

// Logs text as the scene currently being run (SceneContext::currentSceneName),
// or, while a scriplet is being loaded, as the scene it is loaded for.
void scriptLogWrite(Runtime& rt, std::string_view text);

} // namespace dp
