#pragma once
// Live reload (--watch): applies settled file changes between frames.
//
// - a changed scriplet is compiled again in a fresh engine for every scene
//   that uses it; on success it replaces the running one, keeps the values
//   of its extern variables whose name and type are unchanged (and the
//   description's values), and gets initGlobals() now and init() (then
//   begin(), when active) in the next frame, as a load would give them; on
//   failure the running version stays and the compiler's report is the
//   status;
// - the description reloads the whole timeline at the same demo time, once
//   it reads as a whole (else the old timeline plays on);
// - any changed file leaves the database's cache, so the next request reads
//   it again; objects scripts already hold keep their data.
// F5 does all of it for everything.

#include "app/reload_planner.h"
#include "platform/os/directory_watcher.h"

#include <memory>
#include <string>
#include <vector>

namespace dp {

class Demo;
class Runtime;
class ScriptHost;

class LiveReload {
public:
    // `watcher` may be null (tests apply changes by hand).
    LiveReload(Runtime& rt, Demo& demo, ScriptHost& host, std::string descriptionFile,
               std::unique_ptr<DirectoryWatcher> watcher);
    ~LiveReload();

    // Applies the watcher's settled batch, if one is ready; true when it did.
    bool applySettled();
    // Applies a batch of changed paths (relative to the data set, '/').
    void apply(const std::vector<std::string>& changed);
    // F5: every cached file forgotten, the description and every scene again.
    void reloadEverything();

    // What the last reload did, or why it could not ("" before any);
    // several lines when a compiler report is in it.
    const std::string& status() const { return status_; }
    // The timeline changed (the controls need its scene starts again).
    bool takeTimelineChanged();

    DirectoryWatcher* watcher() { return watcher_.get(); }

private:
    void forgetFile(const std::string& path);
    bool reloadDescription(std::vector<std::string>& lines);
    void reloadScene(const std::string& scene, std::vector<std::string>& lines);
    void finish(std::vector<std::string> lines);

    Runtime& rt_;
    Demo& demo_;
    ScriptHost& host_;
    std::string descriptionFile_;
    std::unique_ptr<DirectoryWatcher> watcher_;
    std::string status_;
    bool timelineChanged_ = false;
};

} // namespace dp
