// Note-ons read from generated modules: which cells start a note, when, and
// with which instrument, note and volume.
#include "audio_fixtures.h"
#include "platform/audio/module_sample_volumes.h"
#include "platform/audio/module_source.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace dp::audio;
namespace fx = dp::audio::fixtures;
namespace mw = dp::modwriter;

constexpr int64_t kRow = 5292; // frames per row at speed 6, 125 BPM

// Every hit of the whole song.
std::vector<NoteHit> allHits(const std::vector<unsigned char>& bytes, uint64_t firstFrame = 0) {
    std::string reason;
    std::unique_ptr<ChannelSource> module = openModule(bytes.data(), bytes.size(), reason);
    EXPECT_NE(module, nullptr) << reason;
    std::vector<NoteHit> hits;
    if (!module)
        return hits;
    std::vector<float> buffer(1000 * 2);
    uint64_t frame = firstFrame;
    for (;;) {
        size_t got = module->render(buffer.data(), 1000, frame, hits);
        frame += got;
        if (got < 1000)
            break;
    }
    return hits;
}

struct Expected {
    double rows; // start, in rows of speed 6
    int instrument, note, volume;
};

void expectHits(const std::vector<NoteHit>& hits, const std::vector<Expected>& expected) {
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].instrument, expected[i].instrument);
        EXPECT_EQ(hits[i].note, expected[i].note);
        EXPECT_EQ(hits[i].volume, expected[i].volume);
        double at = expected[i].rows * kRow;
        EXPECT_NEAR(static_cast<double>(hits[i].frame), at, 64.0);
    }
}

TEST(ModuleHits, XmCellsThatStartNotes) {
    mw::Song song = fx::emptySong(16);
    mw::Pattern& p = song.patterns[0];
    const int c4 = mw::noteNumber(4, 0); // reported as note c4 + 11
    p.at(0, 0) = {c4, 1, -1, 0, 0};             // default volume of sample 1
    p.at(1, 1) = {c4 + 2, 2, 20, 0, 0};         // volume column
    p.at(2, 0) = {c4 + 4, 0, -1, 0, 0};         // the channel's last instrument
    p.at(3, 0) = {c4 + 5, 1, -1, 0x3, 0x10};    // tone portamento: a slide, no new note
    p.at(4, 2) = {c4 + 7, 3, -1, 0xE, 0xD3};    // delayed 3 of 6 ticks
    p.at(5, 2) = {c4 + 9, 3, -1, 0xE, 0xD6};    // delayed past its row: never sounds
    p.at(6, 0) = {mw::kNoteOff, 0, -1, 0, 0};   // key off
    p.at(7, 3) = {c4 - 12, 2, -1, 0xC, 0x20};   // set-volume effect
    p.at(8, 3) = {c4 + 12, 3, -1, 0, 0};        // sample 3's default volume
    p.at(9, 1) = {c4 + 1, 1, -1, 0x5, 0x01};    // portamento + volume slide
    p.at(10, 0) = {c4, 1, -1, 0xE, 0x60};       // loop start
    p.at(11, 0) = {c4 + 1, 0, -1, 0xE, 0x61};   // loop once: rows 10 and 11 again
    p.at(14, 1) = {c4 + 3, 2, -1, 0, 0, 0xF4};  // tone portamento in the volume column
    std::vector<NoteHit> hits = allHits(mw::writeXm(song));
    expectHits(hits, {{0, 1, c4 + 11, 40},
                      {1, 2, c4 + 13, 20},
                      {2, 1, c4 + 15, 40},
                      {4.5, 3, c4 + 18, 20},
                      {7, 2, c4 - 1, 32},
                      {8, 3, c4 + 23, 20},
                      {10, 1, c4 + 11, 40},
                      {11, 1, c4 + 12, 40},
                      {12, 1, c4 + 11, 40},
                      {13, 1, c4 + 12, 40}});
}

TEST(ModuleHits, ModSampleNumbersAndHeaderVolumes) {
    mw::Song song = fx::emptySong(64);
    mw::Pattern& p = song.patterns[0];
    const int c3 = mw::noteNumber(3, 0);
    p.at(0, 0) = {c3, 2, -1, 0, 0};
    p.at(1, 3) = {c3 + 35, 3, -1, 0, 0};
    p.at(2, 1) = {c3 + 12, 1, -1, 0xC, 0x50}; // volume above 64 reads 64
    p.at(3, 0) = {0, 0, -1, 0xF, 0x03};       // speed 3 from this row on: half-length rows
    p.at(4, 0) = {c3, 0, -1, 0, 0};
    p.at(5, 0) = {c3, 0, -1, 0xE, 0xD2};      // 2 of 3 ticks into its row
    p.at(6, 0) = {0, 0, -1, 0xB, 0x00};       // jump back to the start: the song ends there
    std::vector<NoteHit> hits = allHits(mw::writeMod(song));
    expectHits(hits, {{0, 2, c3 + 11, 64},
                      {1, 3, c3 + 46, 20},
                      {2, 1, c3 + 23, 64},
                      {3.5, 2, c3 + 11, 64},
                      {4.0 + 0.5 * 2.0 / 3.0, 2, c3 + 11, 64}});
}

TEST(ModuleHits, S3mCellsUseTheLetterEffects) {
    mw::Song song = fx::emptySong(64);
    mw::Pattern& p = song.patterns[0];
    const int c4 = mw::noteNumber(4, 0);
    p.at(0, 0) = {c4, 3, -1, 0, 0};                               // sample 3's default volume
    p.at(1, 1) = {c4 + 2, 1, 20, mw::s3mCommand('G'), 0x10};      // tone portamento: no new note
    p.at(2, 2) = {c4 + 1, 2, 12, mw::s3mCommand('S'), 0xD3};      // delayed half a row
    p.at(3, 0) = {mw::kNoteOff, 0, -1, 0, 0};                     // note cut
    p.at(4, 0) = {c4 - 12, 0, -1, 0, 0};                          // the channel's last sample
    p.at(5, 3) = {c4 + 4, 2, -1, mw::s3mCommand('S'), 0xD7};      // delayed past its row
    p.at(6, 3) = {c4 + 5, 1, -1, mw::s3mCommand('C'), 0x00};      // pattern break: the song ends
    std::vector<NoteHit> hits = allHits(mw::writeS3m(song));
    expectHits(hits, {{0, 3, c4 + 11, 20}, {2.5, 2, c4 + 12, 12}, {4, 3, c4 - 1, 20}, {6, 1, c4 + 16, 40}});
}

TEST(ModuleHits, ItInstrumentsPickTheSampleByNote) {
    mw::Song song = fx::emptySong(16);
    // Instrument 1: sample 1 (volume 40) below C-5, sample 2 (64) from C-5 up;
    // instrument 2: sample 3 (20) everywhere.
    std::vector<int> split(120, 1);
    std::fill(split.begin() + 60, split.end(), 2);
    song.keymaps = {split, std::vector<int>(120, 3)};
    mw::Pattern& p = song.patterns[0];
    const int c4 = mw::noteNumber(4, 0); // reported as c4 - 1 in IT
    p.at(0, 0) = {c4, 1, -1, 0, 0};
    p.at(1, 1) = {c4 + 24, 1, -1, 0, 0};
    p.at(2, 2) = {c4 + 2, 2, -1, 0, 0};
    p.at(3, 2) = {c4 + 4, 0, -1, 0, 0};
    p.at(4, 0) = {c4 + 7, 1, -1, mw::s3mCommand('G'), 0x20};
    p.at(5, 1) = {c4, 1, 33, 0, 0};
    std::vector<NoteHit> hits = allHits(mw::writeIt(song));
    expectHits(hits, {{0, 1, c4 - 1, 40}, {1, 1, c4 + 23, 64}, {2, 2, c4 + 1, 20}, {3, 2, c4 + 3, 20}, {5, 1, c4 - 1, 33}});
}

TEST(ModuleHits, RowsAreDatedInOutputFramesFromTheFirstFrameGiven) {
    mw::Song song = fx::emptySong(4);
    song.patterns[0].at(2, 0) = {mw::noteNumber(4, 0), 1, -1, 0, 0};
    std::vector<NoteHit> hits = allHits(mw::writeXm(song), 100000);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(static_cast<double>(hits[0].frame), 100000.0 + 2 * kRow, 64.0);
}

TEST(ModuleSampleVolumes, HostileHeadersGiveFullVolume) {
    std::vector<unsigned char> xm = mw::writeXm(fx::emptySong());
    ModuleSampleVolumes good("xm", xm.data(), xm.size());
    EXPECT_EQ(good.volume(1, 48), 40);
    EXPECT_EQ(good.volume(3, 0), 20);
    struct Case {
        const char* type;
        std::vector<unsigned char> bytes;
    } cases[] = {{"xm", std::vector<unsigned char>(xm.begin(), xm.begin() + 400)},
                 {"mod", std::vector<unsigned char>(30, 0)},
                 {"s3m", std::vector<unsigned char>(0x60, 0xFF)},
                 {"it", std::vector<unsigned char>(0xC4, 0xFF)},
                 {"xm", std::vector<unsigned char>(80, 0xFF)},
                 {"669", xm}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ModuleSampleVolumes volumes(c.type, c.bytes.data(), c.bytes.size());
        for (int instrument : {-1, 0, 1, 2, 200})
            for (int note : {-5, 0, 60, 119, 500})
                EXPECT_LE(volumes.volume(instrument, note), 64);
        EXPECT_EQ(volumes.volume(200, 60), 64);
    }
}

} // namespace
