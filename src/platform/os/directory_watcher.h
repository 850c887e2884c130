#pragma once
// Watches a directory tree for saved, moved and deleted files (inotify) on a
// thread of its own, so the main thread never polls the file system. Changes
// are handed over in batches: a batch is ready once no new change has come
// for the settle time, so an editor's burst of writes (or several files
// saved at once) becomes one batch.
//
// Files still open for writing (a log being written) do not count until
// they are closed, so they never keep a batch from settling.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dp {

class DirectoryWatcher {
public:
    explicit DirectoryWatcher(std::chrono::milliseconds settle = std::chrono::milliseconds(100));
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Starts watching `directory` and every directory below it (new ones
    // too). False with a one-line reason when inotify refuses.
    bool watch(const std::string& directory, std::string& error);

    // The settled batch: paths relative to the directory, '/'-separated,
    // sorted, each once. Empty when none is ready; never waits for the
    // watcher thread.
    std::vector<std::string> takeSettled();

    // Blocks until a batch is ready or `limit` has passed (tests).
    bool waitForSettled(std::chrono::milliseconds limit);

private:
    void run();
    void addTree(const std::string& relative);
    void readEvents();

    std::chrono::milliseconds settle_;
    int inotify_ = -1;
    int wake_ = -1; // eventfd that ends the thread
    std::thread thread_;
    std::map<int, std::string> directories_; // watch descriptor -> relative path ("" for the root)
    std::string root_;
    std::set<std::string> collecting_; // the thread's own
    std::chrono::steady_clock::time_point lastChange_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::set<std::string> settled_; // guarded by mutex_
    std::atomic<bool> hasSettled_{false}; // written under mutex_; read without it first
};

} // namespace dp
