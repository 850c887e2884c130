/*
 * Plans live reloads from changed paths. Names are compared after comparableName, so separators
 * and letter case do not matter. A changed description asks for a full reload; otherwise each
 * scene whose scriplet changed is listed once.
 */
#include "app/reload_planner.h"

#include "timeline/demo.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace dp {

std::string comparableName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        out += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Strips repeated leading "./": ".\\.\\Scenes\\A.S" becomes "././scenes/a.s", then
    // "scenes/a.s".
    while (out.compare(0, 2, "./") == 0)
        out.erase(0, 2);
    return out;
}

std::vector<SceneSource> sceneSources(const Demo& demo) {
    std::vector<SceneSource> sources;
    for (const Track& track : demo.tracks)
        for (const TimelineEntry& entry : track.entries)
            if (entry.isScene())
                sources.push_back({entry.name, entry.scripletName});
    return sources;
}

ReloadPlan planReload(const std::vector<std::string>& changed, const std::string& descriptionFile,
                      const std::vector<SceneSource>& scenes) {
    ReloadPlan plan;
    std::set<std::string> names;
    for (const std::string& path : changed) {
        names.insert(comparableName(path));
        plan.files.push_back(path);
    }
    plan.description = names.count(comparableName(descriptionFile)) != 0;
    // Returns with no scenes listed, since the whole timeline reloads; files is already filled.
    if (plan.description)
        return plan;
    std::set<std::string> seen;
    for (const SceneSource& source : scenes)
        if (names.count(comparableName(source.scriplet)) != 0 && seen.insert(source.scene).second)
            plan.scenes.push_back(source.scene);
    return plan;
}

} // namespace dp
