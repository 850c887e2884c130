#pragma once
// --video: the frames of a fixed-step run and its sound made into an MP4 by
// the ffmpeg program (found on PATH, started without a shell). Frames go to
// ffmpeg raw through a pipe while the demo plays, so it encodes in parallel;
// at the end the sound (a WAV) is joined to the picture.

#include "platform/os/rgba_image.h"

#include <string>
#include <sys/types.h>

namespace dp {

// The full path of `program` in one of PATH's directories; empty if none.
std::string findOnPath(const std::string& program);

class VideoOutput {
public:
    VideoOutput(std::string ffmpeg, std::string outputFile, double fps);
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // Where the run's sound is to be written for the video.
    std::string soundFile() const { return work_ + "/audio.wav"; }

    // Sends one frame; the first one fixes the size (odd sizes are padded
    // by one pixel). False once ffmpeg has gone.
    bool addFrame(const RgbaImage& frame);

    // Finishes the picture and joins the sound to it. False with the tail
    // of ffmpeg's output in `error`.
    bool finish(std::string& error);

private:
    bool startEncoder(int width, int height);
    bool runAndWait(pid_t pid, std::string& error);
    std::string logTail() const;

    std::string ffmpeg_;
    std::string output_;
    double fps_;
    std::string work_; // a private temporary directory
    int pipe_ = -1;
    pid_t encoder_ = -1;
    int width_ = 0, height_ = 0;
    bool failed_ = false;
    std::string startError_;
};

} // namespace dp
