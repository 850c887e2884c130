#pragma once
// Which changed files reload what (live reload, --watch): the description
// reloads the whole timeline; a scriplet recompiles the scenes that use it;
// every changed file leaves the resource caches so its next request reads
// it again. Names compare as the loose-file database finds files: '\' is a
// separator and letter case does not matter.

#include <string>
#include <vector>

namespace dp {

class Demo;

struct SceneSource {
    std::string scene;    // the scene's name (its scriplet's registry name)
    std::string scriplet; // the scriplet's file name as the description gives it
};

struct ReloadPlan {
    bool description = false;          // reload the timeline (every scene with it)
    std::vector<std::string> scenes;   // else: the scenes to recompile, timeline order
    std::vector<std::string> files;    // every changed file, as the watcher gave it

    bool empty() const { return !description && scenes.empty() && files.empty(); }
};

// `changed`: paths relative to the data set's directory, '/'-separated.
ReloadPlan planReload(const std::vector<std::string>& changed, const std::string& descriptionFile,
                      const std::vector<SceneSource>& scenes);

// The scenes of the timeline with their scriplets, timeline order.
std::vector<SceneSource> sceneSources(const Demo& demo);

// A name as the comparison sees it: '/' separators, no "./" in front, lower case.
std::string comparableName(const std::string& name);

} // namespace dp
