#include "scriptapi/script_log.h"

#include "core/runtime.h"
#include "scene/scene_context.h"
#include "script/script_host.h"

namespace dp {

ScriptLog::~ScriptLog() { closeFile(); }

bool ScriptLog::openFile(const std::string& path) {
    closeFile();
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void ScriptLog::closeFile() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

void ScriptLog::write(std::string_view sceneName, std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::string line;
    line.reserve(sceneName.size() + text.size() + 4);
    line += '[';
    line += sceneName;
    line += "] ";
    line += text;
    line += '\n';
    if (toStderr)
        std::fwrite(line.data(), 1, line.size(), stderr);
    if (file_) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_); // a crash or abort later keeps what was logged
    }
    if (listener)
        listener(std::string_view(line).substr(0, line.size() - 1));
    if (keepLines) {
        line.pop_back();
        lines.push_back(std::move(line));
    }
}

void scriptLogWrite(Runtime& rt, std::string_view text) {
    // While a scriplet is being loaded no scene is current yet; its lines
    // carry the name of the scene it is loaded for.
    if (rt.scriptHost && !rt.scriptHost->loadingScene.empty()) {
        rt.get<ScriptLog>().write(rt.scriptHost->loadingScene, text);
        return;
    }
    const SceneContext* scene = rt.find<SceneContext>();
    rt.get<ScriptLog>().write(scene ? std::string_view(scene->currentSceneName) : std::string_view(), text);
}

} // namespace dp
