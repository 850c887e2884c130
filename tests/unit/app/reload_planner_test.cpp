// Which changed files reload what.
#include "app/reload_planner.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

TEST(ReloadPlanner, ChangesToReloads) {
    // The intro script is written with a backslash and capitals, and tunnel and tunnel2 share one
    // file, so the cases can show case- and separator-blind matching and one change reloading two
    // scenes.
    const std::vector<dp::SceneSource> scenes = {
        {"intro", "scripts\\Intro.as"}, {"tunnel", "tunnel.as"}, {"tunnel2", "tunnel.as"}, {"outro", "outro.as"}};
    struct Case {
        const char* what;
        Names changed;
        bool description;
        Names reloaded;
    } cases[] = {
        {"a scriplet", {"outro.as"}, false, {"outro"}},
        {"Windows name, other case", {"scripts/intro.AS"}, false, {"intro"}},
        {"one file, two scenes", {"tunnel.as"}, false, {"tunnel", "tunnel2"}},
        {"timeline order", {"outro.as", "scripts/Intro.as"}, false, {"intro", "outro"}},
        {"the description reloads everything", {"main.demo", "outro.as"}, true, {}},
        {"description in another case", {"MAIN.DEMO"}, true, {}},
        {"a texture reloads no scene", {"textures/wall.jpg"}, false, {}},
        {"a file of the same name elsewhere", {"old/outro.as"}, false, {}},
    };
    // Scenes come back in the order of the scenes table, not of the changed list. A change to the
    // description leaves the scene list empty, because the description flag already reloads
    // everything.
    for (const Case& c : cases) {
        dp::ReloadPlan plan = dp::planReload(c.changed, "main.demo", scenes);
        EXPECT_EQ(plan.description, c.description) << c.what;
        EXPECT_EQ(plan.scenes, c.reloaded) << c.what;
        EXPECT_EQ(plan.files, c.changed) << c.what << ": every file leaves the caches";
        EXPECT_FALSE(plan.empty()) << c.what;
    }
    // Only an empty change list gives an empty plan. Any changed file, even one that reloads no
    // scene, still lands in plan.files.
    EXPECT_TRUE(dp::planReload({}, "main.demo", scenes).empty());
}

// comparableName lowercases, turns backslashes into slashes and strips leading "./" repeatedly:
// "././x.as" loses both, while a "./" in the middle stays.
TEST(ReloadPlanner, ComparableNames) {
    EXPECT_EQ(dp::comparableName(".\\Data\\A.JPG"), "data/a.jpg");
    EXPECT_EQ(dp::comparableName("././x.as"), "x.as");
    EXPECT_EQ(dp::comparableName("dir/./x.as"), "dir/./x.as") << "only a leading ./ goes";
}

} // namespace
