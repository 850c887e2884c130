/*
 * Turns a run's RGBA frames and a sound file into an MP4 by running ffmpeg twice as child
 * processes, without a shell. The constructor makes a private temporary directory. The first
 * addFrame starts an encoder that reads raw frames from a pipe, and each frame's bytes are written
 * into that pipe. finish closes the pipe so the encoder sees end of input, waits for it, then runs
 * a second ffmpeg that joins picture and sound into the output. Both children append to one log,
 * whose last lines become the error text; failed_ latches the first failure.
 */
#include "app/video_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// Passed to posix_spawn so ffmpeg inherits the player's environment unchanged.
extern char** environ;

namespace dp {
namespace {

// Starts `args` (args[0] the program's path) with stdin from `input` (or
// /dev/null) and stdout and stderr appended to `log`. -1 on failure.
pid_t spawn(const std::vector<std::string>& args, int input, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child applies these actions in order: stdin first, then stdout opened on the log, then
    // stderr duplicated from stdout, so both outputs append to one file.
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // args[0] is used as a path, with no PATH search, so callers pass a full path such as the one
    // findOnPath returns.
    int result = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

std::string number(double value) {
    std::ostringstream s;
    // Uses 17 significant digits so a rate like 29.97 reaches ffmpeg as the same double; 60 still
    // prints as "60".
    s.precision(17);
    s << value;
    return s.str();
}

} // namespace

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry is skipped, so "::/usr/bin" tries only /usr/bin and never the current
        // directory.
        if (dir.empty())
            continue;
        std::string candidate = dir + "/" + program;
        // access alone also accepts a searchable directory; the regular-file check rejects it. The
        // first match in PATH order wins.
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
            return candidate;
    }
    return {};
}

VideoOutput::VideoOutput(std::string ffmpeg, std::string outputFile, double fps)
    : ffmpeg_(std::move(ffmpeg)), output_(std::move(outputFile)), fps_(fps) {
    // mkdtemp rewrites the trailing XXXXXX in place, hence the writable copy.
    std::string pattern = (std::filesystem::temp_directory_path() / "demoplayer-video-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()))
        work_ = buffer.data();
    else
        failed_ = true, startError_ = "cannot make a temporary directory";
}

VideoOutput::~VideoOutput() {
    // Closing the pipe first gives the encoder end of input; waiting before closing would block on
    // an ffmpeg that is still waiting for frames.
    if (pipe_ >= 0)
        ::close(pipe_);
    // finish sets encoder_ to -1, so only an encoder left unfinished is reaped here.
    if (encoder_ > 0) {
        int status = 0;
        ::waitpid(encoder_, &status, 0);
    }
    if (!work_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(work_, ignored);
    }
}

bool VideoOutput::startEncoder(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) {
        startError_ = "cannot make a pipe to ffmpeg";
        return false;
    }
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // A 641 x 480 frame gives "641x480", and the pad filter below widens it to 642.
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    // H.264 wants even sizes: an odd width or height gets one black column or row.
    encoder_ = spawn({ffmpeg_, "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                      "rgba", "-s", size, "-framerate", number(fps_), "-i", "pipe:0", "-vf",
                      "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                      "yuv420p", work_ + "/picture.mp4"},
                     fds[0], work_ + "/ffmpeg.log");
    ::close(fds[0]);
    if (encoder_ < 0) {
        ::close(fds[1]);
        startError_ = "cannot start " + ffmpeg_;
        return false;
    }
    // pipe_ at 0 or above marks a running encoder, and the size saved here is what every later
    // frame must match.
    pipe_ = fds[1];
    width_ = width;
    height_ = height;
    return true;
}

bool VideoOutput::addFrame(const RgbaImage& frame) {
    if (failed_)
        return false;
    if (pipe_ < 0 && !startEncoder(frame.width, frame.height)) {
        failed_ = true;
        return false;
    }
    // pixels may hold more than width * height * 4 bytes; only that many are sent, e.g. 1,228,800
    // for 640 x 480.
    if (frame.width != width_ || frame.height != height_ ||
        frame.pixels.size() < static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {
        failed_ = true;
        startError_ = "the frame size changed during the run";
        return false;
    }
    // A dead ffmpeg must not end the player with SIGPIPE: the write fails instead.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const auto* bytes = reinterpret_cast<const char*>(frame.pixels.data());
    size_t left = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
    while (left > 0) {
        // A pipe write can be partial, so the loop advances by what was written; 0 or -1 (e.g.
        // after ffmpeg exits) latches failed_.
        ssize_t wrote = ::write(pipe_, bytes, left);
        if (wrote <= 0) {
            failed_ = true;
            break;
        }
        bytes += wrote;
        left -= static_cast<size_t>(wrote);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    return !failed_;
}

bool VideoOutput::runAndWait(pid_t pid, std::string& error) {
    int status = 0;
    // Fails on a missing pid, a failed wait, death by a signal or a nonzero exit status.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg failed:\n" + logTail();
        return false;
    }
    return true;
}

bool VideoOutput::finish(std::string& error) {
    // Closing the write end is what lets the encoder finish picture.mp4 and exit.
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    pid_t encoder = encoder_;
    // Cleared before the wait so the destructor does not wait on the same child again.
    encoder_ = -1;
    if (encoder < 0) {
        // No encoder means addFrame never started one: no frame came, or startEncoder failed and
        // left its message.
        error = startError_.empty() ? "no frame was drawn" : startError_;
        return false;
    }
    if (!runAndWait(encoder, error))
        return false;
    // Checked only after the wait, so the encoder is reaped even when a write failed.
    if (failed_) {
        error = (startError_.empty() ? std::string("ffmpeg stopped reading frames") : startError_) + "\n" + logTail();
        return false;
    }
    // The picture comes from the first input and is copied without re-encoding; the sound comes
    // from soundFile() and is encoded as AAC.
    pid_t join = spawn({ffmpeg_, "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", work_ + "/picture.mp4",
                        "-i", soundFile(), "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", output_},
                       -1, work_ + "/ffmpeg.log");
    return runAndWait(join, error);
}

std::string VideoOutput::logTail() const {
    std::ifstream log(work_ + "/ffmpeg.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    std::string tail;
    for (size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

} // namespace dp
