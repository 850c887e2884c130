#include "app/data_source.h"

#include <gtest/gtest.h>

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
