#include "app/data_source.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DataSource, ChoiceFollowsTheArgumentText) {
    struct Case {
        const char* argument;
        bool archive;
        const char* path;
    } cases[] = {
        {"", true, "demo.dat"},
        {"demo.dat", true, "demo.dat"},
        {"other.dat", true, "other.dat"},
        {"/x/my.data/main.demo", true, "/x/my.data/main.demo"},  // ".dat" anywhere means an archive
        {"\"intro.dat\"", true, "\"intro.dat\""},                // used as given, quotes and all
        {"main.demo", false, "main.demo"},
        {"intro/main.demo", false, "intro/main.demo"},
        {"C:\\demos\\intro\\main.demo", false, "C:\\demos\\intro\\main.demo"},
        {"DEMO.DAT", false, "DEMO.DAT"},  // the test is case-sensitive
    };
    for (const Case& c : cases) {
        dp::DataSource source = dp::chooseDataSource(c.argument);
        EXPECT_EQ(source.archive, c.archive) << c.argument;
        EXPECT_EQ(source.path, c.path) << c.argument;
    }
}

TEST(DataSource, DescriptionPathSplitsAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* directory;
        const char* file;
    } cases[] = {
        {"intro.demo", "", "intro.demo"},
        {"examples/showcase/main.demo", "examples/showcase", "main.demo"},
        {"C:\\demos\\intro\\main.demo", "C:\\demos\\intro", "main.demo"},
        {"a/b\\c.demo", "a/b", "c.demo"},
        {"/main.demo", "", "/main.demo"},  // a separator at index 0 is not a split point
        {"\\main.demo", "", "\\main.demo"},
        {"/abs/dir/main.demo", "/abs/dir", "main.demo"},
        {"dir/", "dir", ""},
    };
    for (const Case& c : cases) {
        dp::DescriptionLocation location = dp::splitDescriptionPath(c.path);
        EXPECT_EQ(location.directory, c.directory) << c.path;
        EXPECT_EQ(location.file, c.file) << c.path;
    }
}

} // namespace

// Directory mode enters the description's directory (loose files are found
// relative to it); a directory that can't be entered is a failure and
// leaves the working directory alone.
TEST(DataSource, EnteringTheDescriptionDirectory) {
    namespace fs = std::filesystem;
    const fs::path start = fs::current_path();
    const fs::path root = fs::temp_directory_path() / "dp-data-source-test";
    fs::create_directories(root / "intro");
    fs::current_path(root);

    std::string file;
    EXPECT_TRUE(dp::enterDescriptionDirectory(dp::chooseDataSource("demo.dat"), file));
    EXPECT_EQ(file, "main.demo");
    EXPECT_EQ(fs::current_path(), root);

    EXPECT_FALSE(dp::enterDescriptionDirectory(dp::chooseDataSource("nowhere/main.demo"), file));
    EXPECT_EQ(fs::current_path(), root);

    EXPECT_TRUE(dp::enterDescriptionDirectory(dp::chooseDataSource("intro/show.demo"), file));
    EXPECT_EQ(file, "show.demo");
    EXPECT_EQ(fs::current_path(), root / "intro");

    fs::current_path(start);
    fs::remove_all(root);
}
