/*
 * Turns a batch of changed paths into a reload plan and drops the matching files from the database
 * cache. It then either reloads the whole description or recompiles each affected scene, and
 * finally writes one status text from the collected lines. Every step appends its outcome to a
 * shared line list instead of failing, so finish() always runs and replaces the previous status. A
 * description is first parsed into a throwaway Demo, and a scene's old extern variables are copied
 * before compiling, so a failure at either point leaves the running version in place.
 */
#include "app/live_reload.h"

#include "core/runtime.h"
#include "resources/rz_database.h"
#include "script/script_host.h"
#include "timeline/demo.h"

#include <cstdio>
#include <utility>

namespace dp {
namespace {

// Reads a description without compiling anything: only whether it parses.
class ParseOnlyBackend final : public DemoBackend {
public:
    // Each override does nothing or answers false or zero, so a trial Demo built on it reads no
    // file and compiles no scene.
    bool readText(const std::string&, bool, std::string&) override { return false; }
    bool compileScene(const std::string&, const std::string&) override { return false; }
    void declareVariable(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void setVariable(const std::string&, const std::string&, const std::string&) override {}
    bool getVariableFloat(const std::string&, const std::string&, float&) override { return false; }
    void callEntryPoint(const std::string&, EntryPoint) override {}
    void callFunction(const std::string&, const std::string&) override {}
    void linkSharedVariables(const std::vector<std::string>&) override {}
    float time() const override { return 0.0f; }
};

// Prefixes every line with four spaces and ends each with a newline: "a\nb" gives "    a\n
// b\n", a trailing newline adds no empty line, and empty text gives an empty string.
std::string indented(const std::string& text) {
    std::string out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        out += "    " + text.substr(begin, end - begin) + "\n";
        begin = end + 1;
    }
    return out;
}

// Falls back to the scene name itself when no source lists the scene.
std::string scripletOf(const Demo& demo, const std::string& scene) {
    for (const SceneSource& source : sceneSources(demo))
        if (source.scene == scene)
            return source.scriplet;
    return scene;
}

// The running version's variables carried over to the new one: values of
// the same name and type; the host's own (description values, the scene
// transform) kept as they were.
void carryVariables(const std::vector<ExternVariable>& old, Scriplet& scriplet) {
    // For each old variable, the last new one with the same name is the match. An unmatched one is
    // appended as host-only with globalId -1, neither exported nor imported, and a match whose
    // type differs keeps its new value.
    for (const ExternVariable& previous : old) {
        ExternVariable* match = nullptr;
        for (ExternVariable& variable : scriplet.variables)
            if (variable.name == previous.name)
                match = &variable;
        if (!match) {
            ExternVariable kept = previous;
            kept.hostOnly = true;
            kept.globalId = -1;
            kept.exported = kept.imported = false;
            scriplet.variables.push_back(std::move(kept));
        } else if (match->typeName == previous.typeName) {
            match->valueText = previous.valueText;
            match->changed = true;
        }
    }
    scriplet.dirty = true;
}

} // namespace

LiveReload::LiveReload(Runtime& rt, Demo& demo, ScriptHost& host, std::string descriptionFile,
                       std::unique_ptr<DirectoryWatcher> watcher)
    : rt_(rt), demo_(demo), host_(host), descriptionFile_(std::move(descriptionFile)), watcher_(std::move(watcher)) {}

LiveReload::~LiveReload() = default;

bool LiveReload::applySettled() {
    if (!watcher_)
        return false;
    std::vector<std::string> changed = watcher_->takeSettled();
    if (changed.empty())
        return false;
    apply(changed);
    return true;
}

bool LiveReload::takeTimelineChanged() { return std::exchange(timelineChanged_, false); }

void LiveReload::forgetFile(const std::string& path) {
    if (!rt_.database)
        return;
    std::string wanted = comparableName(path);
    std::vector<std::string> keys;
    // Keys are collected first and forgotten afterwards, so the cache is not changed while it is
    // being iterated.
    for (const auto& [key, entry] : rt_.database->cache())
        if (comparableName(key) == wanted)
            keys.push_back(key);
    for (const std::string& key : keys)
        rt_.database->forgetCached(key);
}

void LiveReload::apply(const std::vector<std::string>& changed) {
    ReloadPlan plan = planReload(changed, descriptionFile_, sceneSources(demo_));
    if (plan.empty())
        return;
    for (const std::string& path : plan.files)
        forgetFile(path);
    std::vector<std::string> lines;
    // A description reload recompiles every scene, so the scene list is not worked through as
    // well.
    if (plan.description) {
        reloadDescription(lines);
    } else {
        for (const std::string& scene : plan.scenes)
            reloadScene(scene, lines);
        if (plan.scenes.empty())
            lines.push_back("changed: " + std::to_string(plan.files.size()) +
                            " file(s) will be read again when next asked for");
    }
    finish(std::move(lines));
}

void LiveReload::reloadEverything() {
    std::vector<std::string> keys;
    if (rt_.database)
        for (const auto& [key, entry] : rt_.database->cache())
            keys.push_back(key);
    for (const std::string& key : keys)
        rt_.database->forgetCached(key);
    std::vector<std::string> lines;
    // Scenes are recompiled one by one only when the description could not be reloaded.
    if (!reloadDescription(lines))
        for (const SceneSource& source : sceneSources(demo_))
            reloadScene(source.scene, lines);
    finish(std::move(lines));
}

bool LiveReload::reloadDescription(std::vector<std::string>& lines) {
    std::string text;
    if (!demo_.backend().readText(descriptionFile_, true, text)) {
        lines.push_back(descriptionFile_ + " cannot be read; the timeline stays as it was");
        return false;
    }
    {
        // A description saved half-way must not leave half a timeline.
        ParseOnlyBackend parseOnly;
        // The trial Demo lives only in this block; the running demo_ is touched only after the
        // text loads in it.
        Demo trial(rt_, parseOnly);
        if (!trial.loadFromText(text)) {
            lines.push_back(descriptionFile_ + " does not read as a description; the timeline stays as it was");
            return false;
        }
    }
    // Every scene is compiled again (a scene that fails says so in its line
    // on standard error) and gets init() in the next frame.
    demo_.loadFromText(text);
    timelineChanged_ = true;
    size_t scenes = sceneSources(demo_).size();
    lines.push_back("reloaded " + descriptionFile_ + " (" + std::to_string(scenes) + " scene" +
                    (scenes == 1 ? "" : "s") + ")");
    return true;
}

void LiveReload::reloadScene(const std::string& scene, std::vector<std::string>& lines) {
    const std::string file = scripletOf(demo_, scene);
    std::string source;
    if (!demo_.backend().readText(file, false, source)) {
        lines.push_back("warning: " + file + " cannot be read; scene " + scene + " keeps its running version");
        return;
    }
    std::vector<ExternVariable> old;
    // Copied before compiling, since after it the scene's scriplet is looked up again as the fresh
    // one.
    if (Scriplet* running = host_.find(scene))
        old = running->variables;
    std::string report;
    if (!compileScriplet(report, source.c_str(), host_, scene)) {
        // The compiler names its one section "section"; the maker knows the file.
        for (size_t at = report.find("section ("); at != std::string::npos; at = report.find("section (", at)) {
            report.replace(at, 7, file);
            at += file.size();
        }
        lines.push_back("scene " + scene + " (" + file + ") does not compile; its running version stays:\n" +
                        indented(report.empty() ? "no report" : report));
        return;
    }
    if (Scriplet* fresh = host_.find(scene))
        carryVariables(old, *fresh);
    for (Track& track : demo_.tracks)
        for (TimelineEntry& entry : track.entries)
            if (entry.isScene() && entry.name == scene) {
                // Each timeline entry of this scene counts as compiled again and will be
                // initialised and begun anew.
                entry.compiled = true;
                entry.initialised = false;
                entry.begun = false;
            }
    lines.push_back("reloaded " + file + " (scene " + scene + ")");
}

void LiveReload::finish(std::vector<std::string> lines) {
    // Each line is newline-terminated when joined, then trailing newlines are cut, so status_ has
    // no final newline; on standard error each line is printed once, trimmed and prefixed.
    status_.clear();
    for (const std::string& line : lines) {
        status_ += line;
        if (!status_.empty() && status_.back() != '\n')
            status_ += '\n';
    }
    while (!status_.empty() && status_.back() == '\n')
        status_.pop_back();
    for (const std::string& line : lines) {
        std::string text = line;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::fprintf(stderr, "demoplayer: %s\n", text.c_str());
    }
}

} // namespace dp
