/*
 * Watches a directory tree with inotify on a background thread and hands batches of changed
 * relative file paths to another thread. watch creates the inotify and eventfd descriptors,
 * registers the root and every existing subdirectory, then starts run. run polls both descriptors
 * and lets readEvents record changed paths in collecting_ and stamp lastChange_. Once settle_ has
 * passed with no new change, run moves those paths under mutex_ into settled_ and raises
 * hasSettled_, which takeSettled and waitForSettled consume. The destructor wakes the thread
 * through the eventfd, joins it, then closes both descriptors.
 */
#include "platform/os/directory_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dp {
namespace {

// Closed writes, renames in and out, deletions; new directories get a
// watch of their own. Plain modifications are left out on purpose: a file
// written continuously would never settle.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

// Builds an entry's relative path. The root's key is empty, so ("", "a.txt") gives "a.txt" and
// ("sub", "a.txt") gives "sub/a.txt".
std::string joined(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

} // namespace

DirectoryWatcher::DirectoryWatcher(std::chrono::milliseconds settle) : settle_(settle) {}

DirectoryWatcher::~DirectoryWatcher() {
    if (thread_.joinable()) {
        // Writing any nonzero count makes the eventfd readable, which run treats as the signal to
        // return.
        uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
            // Nothing else can end the thread; it cannot fail on an eventfd.
        }
        thread_.join();
    }
    if (inotify_ >= 0)
        ::close(inotify_);
    if (wake_ >= 0)
        ::close(wake_);
}

bool DirectoryWatcher::watch(const std::string& directory, std::string& error) {
    // A second call is refused, so the descriptors and map of an already running thread are not
    // replaced.
    if (inotify_ >= 0) {
        error = "already watching " + root_;
        return false;
    }
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0) {
        error = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    // An empty directory means the current one. root_ is also the prefix addTree builds watch
    // paths from.
    root_ = directory.empty() ? "." : directory;
    int wd = inotify_add_watch(inotify_, root_.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) {
        error = "cannot watch " + root_ + ": " + std::strerror(errno);
        return false;
    }
    // The relative path "" marks the root, so joined yields bare names for its entries.
    directories_[wd] = "";
    std::error_code ec;
    // Registers every existing subdirectory. The error_code stops the walk instead of throwing,
    // and watches already added stay in place.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec))
            addTree(std::filesystem::relative(it->path(), root_, ec).generic_string());
    }
    // The thread starts only after directories_ is filled, because run and readEvents use the map
    // without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
}

void DirectoryWatcher::addTree(const std::string& relative) {
    std::string path = root_ + "/" + relative;
    int wd = inotify_add_watch(inotify_, path.c_str(), kEvents | IN_ONLYDIR);
    if (wd >= 0)
        directories_[wd] = relative;
}

void DirectoryWatcher::readEvents() {
    // inotify records vary in length. The buffer is aligned for the struct so each record can be
    // read in place.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is non-blocking, so this drains every queued event and returns once read
        // reports nothing left or fails.
        ssize_t got = ::read(inotify_, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the fixed header plus event->len name bytes. The offset advances
            // before any continue, so skipped records don't stall the walk.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            auto directory = directories_.find(event->wd);
            // IN_IGNORED arrives when a watch goes away, for example because its directory was
            // deleted, and its descriptor leaves the map.
            if (event->mask & IN_IGNORED) {
                if (directory != directories_.end())
                    directories_.erase(directory);
                continue;
            }
            // Events for unknown descriptors or without a name are dropped.
            if (directory == directories_.end() || event->len == 0 || event->name[0] == '\0')
                continue;
            std::string relative = joined(directory->second, event->name);
            // A directory created or moved in gets a watch of its own. Directory events never
            // enter a batch.
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    addTree(relative);
                continue;
            }
            // A new file counts once it is closed or moved in.
            if (event->mask == IN_CREATE)
                continue;
            // Every counted change restarts the settle window.
            collecting_.insert(relative);
            lastChange_ = std::chrono::steady_clock::now();
        }
    }
}

void DirectoryWatcher::run() {
    // fds[0] carries inotify events and fds[1] the destructor's wake signal.
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        if (!collecting_.empty()) {
            auto quiet = std::chrono::steady_clock::now() - lastChange_;
            // The timeout is what remains of the settle window. With settle 100 ms and the last
            // change 30 ms ago it is 70. With nothing collecting, poll waits indefinitely.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settle_ - quiet).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        // A wake signal ends the thread even while changes are still collecting.
        if (fds[1].revents & POLLIN)
            return;
        if (ready > 0 && (fds[0].revents & POLLIN))
            readEvents();
        // Paths merge into settled_, so a batch not yet taken grows instead of being replaced.
        if (!collecting_.empty() && std::chrono::steady_clock::now() - lastChange_ >= settle_) {
            std::lock_guard<std::mutex> lock(mutex_);
            settled_.insert(collecting_.begin(), collecting_.end());
            hasSettled_ = true;
            collecting_.clear();
            ready_.notify_all();
        }
    }
}

std::vector<std::string> DirectoryWatcher::takeSettled() {
    // The atomic flag lets the caller return at once, without the lock, when nothing has settled.
    if (!hasSettled_.load(std::memory_order_acquire))
        return {};
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> batch(settled_.begin(), settled_.end());
    settled_.clear();
    hasSettled_ = false;
    return batch;
}

bool DirectoryWatcher::waitForSettled(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups. The result is false when limit passes with no batch.
    return ready_.wait_for(lock, limit, [this] { return hasSettled_.load(); });
}

} // namespace dp
