// The inotify watcher on a scratch directory: saves settle into one batch,
// files still being written do not count, new subdirectories are watched.
#include "platform/os/directory_watcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "dp-watch-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name) << text;
    }
    fs::path path;
};

using Batch = std::vector<std::string>;

TEST(DirectoryWatcher, SavesSettleIntoOneBatch) {
    Scratch dir;
    dir.write("old.txt", "x");
    dp::DirectoryWatcher watcher(50ms);
    std::string error;
    ASSERT_TRUE(watcher.watch(dir.path.string(), error)) << error;
    EXPECT_TRUE(watcher.takeSettled().empty());

    // Several saves in a burst: one batch, each name once, sorted.
    dir.write("b.as", "1");
    dir.write("a.as", "1");
    dir.write("b.as", "2");
    ASSERT_TRUE(watcher.waitForSettled(5s));
    EXPECT_EQ(watcher.takeSettled(), (Batch{"a.as", "b.as"}));
    EXPECT_TRUE(watcher.takeSettled().empty()) << "taken once";

    // Renames (an editor's save) and deletions count.
    dir.write("tmp.swp", "new");
    ASSERT_TRUE(watcher.waitForSettled(5s));
    watcher.takeSettled();
    fs::rename(dir.path / "tmp.swp", dir.path / "old.txt");
    ASSERT_TRUE(watcher.waitForSettled(5s));
    EXPECT_EQ(watcher.takeSettled(), (Batch{"old.txt", "tmp.swp"}));
    fs::remove(dir.path / "old.txt");
    ASSERT_TRUE(watcher.waitForSettled(5s));
    EXPECT_EQ(watcher.takeSettled(), (Batch{"old.txt"}));
}

TEST(DirectoryWatcher, OpenFilesAndSubdirectories) {
    Scratch dir;
    dir.write("textures/old.png", "x");
    dp::DirectoryWatcher watcher(50ms);
    std::string error;
    ASSERT_TRUE(watcher.watch(dir.path.string(), error)) << error;

    // A file kept open for writing (a log) says nothing until closed.
    {
        std::FILE* log = std::fopen((dir.path / "run.log").c_str(), "w");
        ASSERT_NE(log, nullptr);
        std::fputs("line\n", log);
        std::fflush(log);
        EXPECT_FALSE(watcher.waitForSettled(200ms));
        std::fclose(log);
    }
    ASSERT_TRUE(watcher.waitForSettled(5s));
    EXPECT_EQ(watcher.takeSettled(), (Batch{"run.log"}));

    // Existing and new subdirectories.
    dir.write("textures/old.png", "y");
    ASSERT_TRUE(watcher.waitForSettled(5s));
    EXPECT_EQ(watcher.takeSettled(), (Batch{"textures/old.png"}));
    fs::create_directories(dir.path / "meshes");
    std::this_thread::sleep_for(100ms); // the new directory's watch is added first
    dir.write("meshes/cube.x", "z");
    ASSERT_TRUE(watcher.waitForSettled(5s));
    EXPECT_EQ(watcher.takeSettled(), (Batch{"meshes/cube.x"}));
}

TEST(DirectoryWatcher, MissingDirectoryIsAnError) {
    dp::DirectoryWatcher watcher;
    std::string error;
    EXPECT_FALSE(watcher.watch("/nonexistent/dp-watch", error));
    EXPECT_NE(error.find("/nonexistent/dp-watch"), std::string::npos) << error;
}

} // namespace
