// Music through the real player: a generated module started by a scriplet,
// the instrument it follows as the log shows it, the clock re-base, the
// captured mix, damaged music and the seven declarations under --check.
#include "fixture.h"
#include "module_writer/module_writer.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using e2e::DataSetDir;
namespace mw = dp::modwriter;

// Instrument 1 (default volume 40) at rows 0, 4 (set-volume 32), 8 and 12;
// a row is 0.12 s.
std::string songBytes() {
    // The song has one order naming pattern 0 and one sample, and only channel 0 gets notes. Every
    // cell names instrument 1, and only the row-4 cell carries an effect: 0xC with parameter 0x20,
    // which is the set-volume 32 of the comment above.
    mw::Song song;
    song.orders = {0};
    song.patterns.emplace_back(64, 4);
    mw::Sample square;
    square.data = mw::squareWave(4096, 32, 0.5);
    square.loopLength = 4096;
    // 40 is the volume the log shows for every note without its own set-volume, the notes at rows
    // 0, 8 and 12.
    square.volume = 40;
    song.samples.push_back(square);
    mw::Pattern& p = song.patterns[0];
    p.at(0, 0) = {mw::noteNumber(3, 0), 1, -1, 0, 0};
    // 0x20 is 32, so the frames after row 4 log volume 32 until row 8 brings back the default 40.
    p.at(4, 0) = {mw::noteNumber(3, 7), 1, -1, 0xC, 0x20};
    p.at(8, 0) = {mw::noteNumber(4, 0), 1, -1, 0, 0};
    p.at(12, 0) = {mw::noteNumber(4, 2), 1, -1, 0, 0};
    // writeMod gives unsigned bytes, which are copied one for one into the std::string that
    // dir.write is handed below.
    std::vector<unsigned char> bytes = mw::writeMod(song);
    return {bytes.begin(), bytes.end()};
}

// startAt comes from the description's startAt line. A negative value starts the music in init(),
// before the first frame; any other value starts it in the first render whose t reaches it.
// started keeps follow() from running a second time. s, n and v are preset to -1, yet the expected
// logs show 0 for all three when hit is 0, so the call writes them even without a hit.
const char* kFollower = "extern float startAt = 0.0f;\n"
                        "bool started = false;\n"
                        "void follow() { startMusic(\"song.mod\"); musicSyncChannel(1); started = true; }\n"
                        "void init() { if (startAt < 0.0f) follow(); }\n"
                        "void render(float t) {\n"
                        "    if (!started && startAt >= 0.0f && t >= startAt) follow();\n"
                        "    float s = -1.0f; float n = -1.0f; float v = -1.0f;\n"
                        "    int hit = musicChannelGetinfo(1, s, n, v);\n"
                        "    logPrint(\"t \" + t + \" hit \" + hit + \" since \" + s + \" note \" + n + \" volume \" + v);\n"
                        "}\n";

// The scene is named m, which is the [m] prefix on every expected log line. The startAt line after
// the scene line sets the scriplet's extern startAt, and operator<< prints the float, so -1 and
// 0.3 appear as -1 and 0.3.
void musicDataSet(const DataSetDir& dir, float startAt) {
    dir.writePicture("splash.jpg");
    std::ostringstream demo;
    demo << "3\n1\n1\nm m.as 0 -1 1 0 0\nstartAt " << startAt << "\n0\n";
    dir.write("main.demo", demo.str());
    dir.write("m.as", kFollower);
    dir.write("song.mod", songBytes());
}

// The log line of one frame.
std::string line(const char* t, int hit, const char* since, int note, int volume) {
    std::ostringstream s;
    s << "[m] t " << t << " hit " << hit << " since " << since << " note " << note << " volume " << volume << "\n";
    return s.str();
}

TEST(Music, AFollowedInstrumentAsTheScripletSeesIt) {
    // Notes 37, 44, 49, 51 as written are reported 11 higher (0 = C-0).
    struct Case {
        const char* what;
        float startAt;
        std::vector<std::string> args;
        std::string log;
    } cases[] = {
        {"started in init(): music and demo start with the first frame",
         -1.0f,
         {"--frames", "11"},
         line("0", 0, "0", 0, 0) + line("0.1", 1, "0", 48, 40) + line("0.2", 1, "0.1", 48, 40) +
             line("0.3", 1, "0.2", 48, 40) + line("0.4", 1, "0.3", 48, 40) + line("0.5", 1, "0", 55, 32) +
             line("0.6", 1, "0.1", 55, 32) + line("0.7", 1, "0.2", 55, 32) + line("0.8", 1, "0.3", 55, 32) +
             line("0.9", 1, "0.4", 55, 32) + line("1", 1, "0", 60, 40)},
        {"started at 0.3 s in render(): the clock goes on from 0.3, the music from its start",
         0.3f,
         {"--frames", "6"},
         line("0", 0, "0", 0, 0) + line("0.1", 0, "0", 0, 0) + line("0.2", 0, "0", 0, 0) +
             line("0.3", 0, "0", 0, 0) + line("0.4", 1, "0", 48, 40) + line("0.5", 1, "0.1", 48, 40)},
        {"--start moves a music started while loading along with the demo",
         -1.0f,
         {"--frames", "4", "--start", "1.2"},
         line("1.2", 0, "0", 0, 0) + line("1.3", 0, "0", 0, 0) + line("1.4", 0, "0", 0, 0) +
             line("1.5", 1, "0", 62, 40)},
    };
    // At 10 fps a frame is 0.1 s and a row is 0.12 s. Row 4 (0.48 s) is first seen at 0.5, with
    // since 0 and note 55. Row 8 (0.96 s) shows up at 1 with note 60. Row 12 (1.44 s) is seen at
    // 1.5 in the --start case with note 62, because --start carries the music to 1.2 along with
    // the demo.
    for (const Case& c : cases) {
        // Each case builds its own data set, since startAt differs from case to case.
        DataSetDir dir("music");
        musicDataSet(dir, c.startAt);
        std::vector<std::string> args = {"--headless", "--fps", "10", "--mode", "64x48", "--log", "run.log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("main.demo");
        e2e::ProcessResult r = e2e::runPlayer(args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        // The whole log is compared, so an extra or reordered line fails a case just as a wrong
        // value does.
        EXPECT_EQ(e2e::readFile(dir.file("run.log")), c.log) << c.what;
    }
}

TEST(Music, TheCapturedMixIsExactAndRepeatable) {
    DataSetDir dir("music-capture");
    musicDataSet(dir, -1.0f);
    std::string first;
    // The same data set is captured twice, into one/ and two/, and the second audio.wav must match
    // the first byte for byte.
    for (const char* capture : {"one", "two"}) {
        e2e::ProcessResult r = e2e::runPlayer(
            {"--headless", "--fps", "30", "--frames", "17", "--mode", "64x48", "--capture", capture, "main.demo"},
            dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string wav = e2e::readFile(dir.file(std::string(capture) + "/audio.wav"));
        ASSERT_GT(wav.size(), 44u);
        // 16-bit stereo: 17 frames of 1470 sound frames each, after the header.
        EXPECT_EQ(wav.size() - 44, 17u * 1470u * 4u);
        // Any nonzero byte after the header counts as sound, and the loop stops at the first one.
        bool sound = false;
        for (size_t i = 44; i < wav.size() && !sound; ++i)
            sound = wav[i] != 0;
        EXPECT_TRUE(sound) << "the capture is silent";
        // first is empty only on the first pass, because each wav was asserted to be longer than
        // 44 bytes.
        if (first.empty())
            first = wav;
        else
            EXPECT_TRUE(wav == first) << "two runs captured different sound";
    }
}

TEST(Music, DamagedMusicIsAWarningAndThePlayGoesOn) {
    DataSetDir dir("music-damaged");
    musicDataSet(dir, -1.0f);
    // This replaces the song that musicDataSet wrote with bytes that are not a module, so the
    // startMusic call in init() meets a load failure.
    dir.write("song.mod", "OggS\x00\x02 truncated");
    e2e::ProcessResult r =
        e2e::runPlayer({"--headless", "--fps", "10", "--frames", "3", "--mode", "64x48", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The short notice goes to standard output and the reason goes to standard error.
    EXPECT_NE(r.out.find("Error loading music (song.mod)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("music song.mod: not a stream"), std::string::npos) << r.err;
    // No --log is given, so the scriplet's lines reach standard error. The t 0.2 line comes from
    // the third of three frames at 10 fps, and hit 0 is what the follower logs while no music
    // plays.
    EXPECT_NE(r.err.find("[m] t 0.2 hit 0"), std::string::npos) << "every frame played\n" << r.err;
}

TEST(Music, EveryDeclarationCompilesUnderCheck) {
    DataSetDir dir("music-check");
    dir.writePicture("splash.jpg");
    dir.write("main.demo", "3\n1\n1\nall all.as 0 -1 0 0 0\n0\n");
    // song.xm and chime.wav are never written, and the test asks only for exit 0 from --check, so
    // each call just has to compile.
    dir.write("all.as", "void render(float t) {\n"
                        "    startMusic(\"song.xm\");\n"
                        "    stopMusic();\n"
                        "    seekMusic(1.5f);\n"
                        "    musicSyncChannel(3);\n"
                        "    float s; float n; float v;\n"
                        "    int i = 3;\n"
                        "    int hit = musicChannelGetinfo(i, s, n, v);\n"
                        "    int band = 0; int bands = 4;\n"
                        "    float level = musicGetSpectrumInfo(band, bands);\n"
                        "    playSound(\"chime.wav\");\n"
                        "}\n");
    e2e::ProcessResult r = e2e::runPlayer({"--check", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace

namespace {

TEST(Music, VideoHoldsEveryFrameAndTheSound) {
    // ffprobe is looked for at a fixed path; without it the test is skipped rather than failed.
    if (!std::filesystem::exists("/usr/bin/ffprobe"))
        GTEST_SKIP() << "no ffprobe to look inside the video";
    DataSetDir dir("music-video");
    musicDataSet(dir, -1.0f);
    // An odd size, padded for H.264.
    e2e::ProcessResult r = e2e::runPlayer(
        {"--headless", "--fps", "30", "--frames", "45", "--mode", "65x49", "--video", "out.mp4", "main.demo"},
        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    e2e::ProcessResult probe =
        e2e::runProcess("/usr/bin/ffprobe",
                        {"-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,codec_name,pix_fmt,width,height,nb_read_frames,duration", "-of",
                         "default=noprint_wrappers=1", dir.file("out.mp4")},
                        dir.path());
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    const std::string& info = probe.out;
    EXPECT_NE(info.find("codec_name=h264"), std::string::npos) << info;
    EXPECT_NE(info.find("pix_fmt=yuv420p"), std::string::npos) << info;
    // H.264 in yuv420p halves the chroma in both directions, so 65x49 must come out as 66x50, each
    // side raised to the next even number.
    EXPECT_NE(info.find("width=66\nheight=50"), std::string::npos) << info;
    // 45 frames at 30 fps is 1.5 s, which is the audio duration checked below.
    EXPECT_NE(info.find("nb_read_frames=45"), std::string::npos) << info;
    size_t audio = info.find("codec_type=audio");
    ASSERT_NE(audio, std::string::npos) << info;
    // Searching from the audio stream's codec_type makes this the audio duration, not the video's.
    // 9 is the length of "duration=", and stod stops at the line end.
    size_t duration = info.find("duration=", audio);
    ASSERT_NE(duration, std::string::npos) << info;
    EXPECT_NEAR(std::stod(info.substr(duration + 9)), 1.5, 0.05) << info;
}

// An encoder that quits after the first frame: the frames that follow
// cannot be handed over; the run ends after that frame with the line, the
// encoder's own words and exit 1, and no video is left behind.
TEST(Music, AnEncoderThatQuitsMidRunEndsTheRunWithExitOne) {
    DataSetDir dir("music-video-quits");
    musicDataSet(dir, -1.0f);
    std::filesystem::create_directories(dir.file("bin"));
    const std::string fake = dir.file("bin/ffmpeg");
    // The script reads 13200 bytes, which is 66 × 50 × 4: one frame of the 66x50 mode at four
    // bytes a pixel. It then exits 1, so the next frame has no reader. head is called by full path
    // because PATH will hold only bin.
    dir.write("bin/ffmpeg", "#!/bin/sh\n/usr/bin/head -c 13200 > /dev/null\necho 'encoder gave up' >&2\nexit 1\n");
    // owner_all gives the owner read, write and execute, so the script can be run.
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    // env runs the player with PATH set to bin alone, so the only ffmpeg it can find is the
    // script; DP_PLAYER is the command env starts.
    e2e::ProcessResult r = e2e::runProcess("/usr/bin/env",
                                           {"PATH=" + dir.file("bin"), DP_PLAYER, "--headless", "--fps", "30", "--frames",
                                            "45", "--mode", "66x50", "--video", "out.mp4", "main.demo"},
                                           dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("demoplayer: could not add a frame to the video (ffmpeg stopped reading frames); no further "
                         "frames are saved\n"),
              std::string::npos)
        << r.err;
    // The encoder's own standard error passes through to the player's standard error.
    EXPECT_NE(r.err.find("encoder gave up"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
}

TEST(Music, VideoWithoutFfmpegStopsBeforePlaying) {
    DataSetDir dir("music-video-none");
    musicDataSet(dir, -1.0f);
    // PATH holds only the data set directory, where no ffmpeg exists, so the lookup fails. Exit 2
    // and the absence of any [m] line show the run stopped before the first frame, and no video
    // file is created.
    e2e::ProcessResult r = e2e::runProcess(
        "/usr/bin/env", {"PATH=" + dir.path(), DP_PLAYER, "--headless", "--fps", "30", "--video", "out.mp4", "main.demo"},
        dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[m]"), std::string::npos) << "nothing was played\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
}

} // namespace
