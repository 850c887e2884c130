/*
 * Serializes one Song into four tracker module formats: MOD, XM, S3M and IT, plus two helpers that
 * generate test waveforms. Each writer appends bytes to an Out buffer in file order. Where a
 * format refers to later data by offset, the writer first reserves zeroed pointer slots and
 * patches them once the target's position is known. S3M stores 16-byte paragraph numbers and needs
 * padding before each part; IT uses plain 32-bit offsets. The writers differ in what they keep:
 * MOD has four channels and 64 rows, S3M up to 16 channels, IT up to 64, and XM writes
 * song.channels.
 */
#include "module_writer/module_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dp::modwriter {
namespace {

// ProTracker periods, C-1 .. B-3 (finetune 0).
constexpr uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                   428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                   214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
// The XM note that ProTracker's C-1 is written as here.
constexpr int kModFirstNote = noteNumber(3, 0);

// A growing byte buffer with little- and big-endian writers; each value is cut to its low byte per
// write.
struct Out {
    std::vector<unsigned char> bytes;
    void u8(int v) { bytes.push_back(static_cast<unsigned char>(v & 0xFF)); }
    void u16le(int v) {
        u8(v);
        u8(v >> 8);
    }
    void u16be(int v) {
        u8(v >> 8);
        u8(v);
    }
    void u32le(uint32_t v) {
        u16le(static_cast<int>(v & 0xFFFF));
        u16le(static_cast<int>(v >> 16));
    }
    void text(const std::string& s, size_t width) {
        // Names are cut at `width` bytes and padded with zero bytes, so no terminator is written
        // when a name fills the field.
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? s[i] : 0);
    }
};

} // namespace

// MOD has 31 sample headers, a 128-slot order list and 64-row, 4-channel patterns. Samples are
// written at 8 bits, one byte per frame, so every size and loop is stored in two-byte words.
std::vector<unsigned char> writeMod(const Song& song) {
    Out out;
    out.text(song.name, 20);
    for (size_t i = 0; i < 31; ++i) {
        const Sample* s = i < song.samples.size() ? &song.samples[i] : nullptr;
        // The length in words is half the frame count, capped at 0xFFFF.
        size_t words = s ? std::min<size_t>(s->data.size() / 2, 0xFFFF) : 0;
        out.text(s ? s->name : "", 22);
        out.u16be(static_cast<int>(words));
        out.u8(0);
        out.u8(s ? std::clamp(s->volume, 0, 64) : 0);
        if (s && s->loopLength > 0) {
            out.u16be(s->loopStart / 2);
            out.u16be(s->loopLength / 2);
        } else {
            out.u16be(0);
            out.u16be(1);
        }
    }
    // The order count is written as one byte; the 127 after it is written as a constant.
    out.u8(static_cast<int>(song.orders.size()));
    out.u8(127);
    int highest = 0;
    for (size_t i = 0; i < 128; ++i) {
        int order = i < song.orders.size() ? song.orders[i] : 0;
        highest = std::max(highest, order);
        out.u8(order);
    }
    out.text("M.K.", 4);
    // Patterns are written up to the highest used order, so patterns that no order uses and that
    // lie past it are dropped.
    for (int p = 0; p <= highest; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                Cell cell;
                // Cells outside the song's pattern, row or channel range are written as empty
                // cells.
                if (static_cast<size_t>(p) < song.patterns.size() && row < song.patterns[p].rows &&
                    channel < song.patterns[p].channels)
                    cell = song.patterns[p].at(row, channel);
                int index = cell.note - kModFirstNote;
                // Notes outside the 36-entry period table, and empty notes, get period 0.
                int period = cell.note > 0 && index >= 0 && index < 36 ? kPeriods[index] : 0;
                // The instrument is split into nibbles: the high one joins the top bits of the
                // period, the low one joins the effect.
                out.u8((cell.instrument & 0xF0) | (period >> 8));
                out.u8(period & 0xFF);
                out.u8(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F));
                out.u8(cell.param);
            }
        }
    }
    for (const Sample& s : song.samples) {
        size_t words = std::min<size_t>(s.data.size() / 2, 0xFFFF);
        for (size_t i = 0; i < words * 2; ++i)
            out.u8(s.data[i] >> 8);
    }
    return std::move(out.bytes);
}

// XM stores patterns unpacked: five bytes for each cell, written for song.channels on every row.
// Each sample is written behind an instrument header of its own, with 16-bit delta-coded data.
std::vector<unsigned char> writeXm(const Song& song) {
    Out out;
    out.text("Extended Module: ", 17);
    out.text(song.name, 20);
    out.u8(0x1A);
    out.text("dp module writer", 20);
    out.u16le(0x0104);
    out.u32le(276);
    out.u16le(static_cast<int>(song.orders.size()));
    out.u16le(0);
    out.u16le(song.channels);
    out.u16le(static_cast<int>(song.patterns.size()));
    out.u16le(static_cast<int>(song.samples.size()));
    out.u16le(1); // linear frequencies
    out.u16le(song.speed);
    out.u16le(song.tempo);
    for (size_t i = 0; i < 256; ++i)
        out.u8(i < song.orders.size() ? song.orders[i] : 0);
    for (const Pattern& pattern : song.patterns) {
        out.u32le(9);
        out.u8(0);
        out.u16le(pattern.rows);
        // The pattern's data size is five bytes per cell across every row and channel.
        out.u16le(pattern.rows * song.channels * 5);
        for (int row = 0; row < pattern.rows; ++row) {
            for (int channel = 0; channel < song.channels; ++channel) {
                // Channels beyond the pattern's own are padded with empty cells.
                Cell cell = channel < pattern.channels ? pattern.at(row, channel) : Cell{};
                out.u8(cell.note);
                out.u8(cell.instrument);
                // A raw XM volume byte wins; otherwise a volume of 0 to 64 is written as 0x10 plus
                // the volume, so 32 becomes 0x30, and no volume gives 0.
                out.u8(cell.xmVolumeByte >= 0 ? cell.xmVolumeByte
                                              : cell.volume >= 0 ? 0x10 + std::clamp(cell.volume, 0, 64) : 0);
                out.u8(cell.effect);
                out.u8(cell.param);
            }
        }
    }
    for (const Sample& s : song.samples) {
        out.u32le(263);
        out.text(s.name, 22);
        out.u8(0);
        out.u16le(1);
        out.u32le(40);
        for (int i = 0; i < 96; ++i)
            out.u8(0);
        for (int i = 0; i < 96 + 14; ++i)
            out.u8(0); // envelopes and their settings: none
        out.u16le(0); // fadeout
        for (int i = 0; i < 22; ++i)
            out.u8(0);
        bool loop = s.loopLength > 0;
        // Lengths and loop points are frame counts doubled, which is the byte count of 16-bit
        // data.
        out.u32le(static_cast<uint32_t>(s.data.size() * 2));
        out.u32le(static_cast<uint32_t>(s.loopStart * 2));
        out.u32le(static_cast<uint32_t>(s.loopLength * 2));
        out.u8(std::clamp(s.volume, 0, 64));
        out.u8(0);
        // Bit 0 turns the loop on; 0x10 marks 16-bit data.
        out.u8((loop ? 1 : 0) | 0x10);
        out.u8(128);
        out.u8(s.relativeNote);
        out.u8(0);
        out.text(s.name, 22);
        int16_t previous = 0;
        for (int16_t v : s.data) {
            // Each frame is stored as its difference from the previous one, wrapped to 16 bits:
            // frames 100 and 90 are written as 100 and 0xFFF6.
            auto delta = static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous));
            out.u16le(delta);
            previous = v;
        }
    }
    return std::move(out.bytes);
}

// S3M keeps up to 16 channels and 64 rows per pattern and stores samples as 8-bit unsigned. Sample
// headers, patterns and sample data each start on a 16-byte boundary, and each is found through a
// paragraph pointer patched once its position is known.
std::vector<unsigned char> writeS3m(const Song& song) {
    const int channels = std::clamp(song.channels, 1, 16);
    Out out;
    out.text(song.name, 28);
    out.u8(0x1A);
    out.u8(16); // S3M module
    out.u16le(0);
    // The order list gets a 255 terminator and is padded to an even length: 3 orders give 4
    // entries, and 4 orders give 6.
    size_t orders = song.orders.size() + 1 + (song.orders.size() + 1) % 2; // 0xFF-terminated, even
    out.u16le(static_cast<int>(orders));
    out.u16le(static_cast<int>(song.samples.size()));
    out.u16le(static_cast<int>(song.patterns.size()));
    out.u16le(0);      // flags
    out.u16le(0x1320); // made by Scream Tracker 3.20
    out.u16le(2);      // unsigned samples
    out.text("SCRM", 4);
    out.u8(64);
    out.u8(song.speed);
    out.u8(song.tempo);
    out.u8(0xB0); // stereo, master volume 48
    out.u8(0);
    out.u8(0);
    for (int i = 0; i < 10; ++i)
        out.u8(0);
    for (int c = 0; c < 32; ++c)
        out.u8(c < channels ? (c % 2 ? 8 + c / 2 : c / 2) : 255);
    for (size_t i = 0; i < orders; ++i)
        out.u8(i < song.orders.size() ? song.orders[i] : 255);
    // Parapointers (16-byte paragraphs) are filled in once the parts are placed.
    size_t samplePointers = out.bytes.size();
    for (size_t i = 0; i < song.samples.size() + song.patterns.size(); ++i)
        out.u16le(0);
    auto align = [&out] {
        // The padding puts the next part on a 16-byte boundary, so the paragraph number offset /
        // 16 is exact.
        while (out.bytes.size() % 16)
            out.u8(0);
    };
    auto setPointer = [&out](size_t at, size_t offset) {
        out.bytes[at] = static_cast<unsigned char>((offset / 16) & 0xFF);
        out.bytes[at + 1] = static_cast<unsigned char>((offset / 16) >> 8);
    };
    std::vector<size_t> dataPointerAt;
    for (size_t i = 0; i < song.samples.size(); ++i) {
        const Sample& s = song.samples[i];
        align();
        setPointer(samplePointers + i * 2, out.bytes.size());
        out.u8(1);
        out.text(s.name, 12);
        // Remembers where this sample's data pointer goes, since the data is written only after
        // all patterns.
        dataPointerAt.push_back(out.bytes.size());
        out.u8(0);
        out.u16le(0);
        out.u32le(static_cast<uint32_t>(s.data.size()));
        out.u32le(static_cast<uint32_t>(s.loopStart));
        out.u32le(static_cast<uint32_t>(s.loopStart + s.loopLength));
        out.u8(std::clamp(s.volume, 0, 64));
        out.u8(0);
        out.u8(0);
        out.u8(s.loopLength > 0 ? 1 : 0);
        out.u32le(8363);
        for (int k = 0; k < 12; ++k)
            out.u8(0);
        out.text(s.name, 28);
        out.text("SCRS", 4);
    }
    for (size_t p = 0; p < song.patterns.size(); ++p) {
        const Pattern& pattern = song.patterns[p];
        align();
        setPointer(samplePointers + (song.samples.size() + p) * 2, out.bytes.size());
        size_t start = out.bytes.size();
        out.u16le(0);
        // Every pattern has 64 rows. Rows past pattern.rows write only their end-of-row 0, and
        // channels past `channels` are dropped.
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < std::min(channels, pattern.channels); ++c) {
                if (row >= pattern.rows)
                    break;
                const Cell& cell = pattern.at(row, c);
                bool noteOrInstrument = cell.note != 0 || cell.instrument != 0;
                bool volume = cell.volume >= 0;
                bool command = cell.effect != 0;
                if (!noteOrInstrument && !volume && !command)
                    continue;
                // The leading byte holds the channel number plus flags for the fields that follow,
                // so empty fields take no bytes.
                out.u8(c | (noteOrInstrument ? 0x20 : 0) | (volume ? 0x40 : 0) | (command ? 0x80 : 0));
                if (noteOrInstrument) {
                    int n = cell.note - 1;
                    // The note is stored as octave in the high nibble and semitone in the low one:
                    // note 49 gives n = 48 and 0x40. No note gives 255, and note-off gives 254.
                    out.u8(cell.note == 0 ? 255 : cell.note == kNoteOff ? 254 : ((n / 12) << 4) | (n % 12));
                    out.u8(cell.instrument);
                }
                if (volume)
                    out.u8(std::clamp(cell.volume, 0, 64));
                if (command) {
                    out.u8(cell.effect);
                    out.u8(cell.param);
                }
            }
            out.u8(0);
        }
        // The stored length counts the two length bytes themselves.
        size_t length = out.bytes.size() - start;
        out.bytes[start] = static_cast<unsigned char>(length & 0xFF);
        out.bytes[start + 1] = static_cast<unsigned char>(length >> 8);
    }
    for (size_t i = 0; i < song.samples.size(); ++i) {
        align();
        size_t offset = out.bytes.size() / 16;
        size_t at = dataPointerAt[i];
        // The data pointer is a 24-bit paragraph number: its top byte comes first, then its low 16
        // bits in little-endian order.
        out.bytes[at] = static_cast<unsigned char>(offset >> 16);
        out.bytes[at + 1] = static_cast<unsigned char>(offset & 0xFF);
        out.bytes[at + 2] = static_cast<unsigned char>((offset >> 8) & 0xFF);
        for (int16_t v : song.samples[i].data)
            out.u8((v >> 8) + 128);
    }
    return std::move(out.bytes);
}

// IT writes instruments only when the song has keymaps, then samples, then packed patterns. All of
// them are reached through one table of absolute 32-bit offsets, filled in that order as each part
// is written. Samples are stored as signed 16-bit frames.
std::vector<unsigned char> writeIt(const Song& song) {
    const int channels = std::clamp(song.channels, 1, 64);
    const bool instruments = !song.keymaps.empty();
    Out out;
    out.text("IMPM", 4);
    out.text(song.name, 26);
    out.u16le(0x1004);
    // The order count includes the 255 terminator written after the orders.
    out.u16le(static_cast<int>(song.orders.size() + 1));
    out.u16le(static_cast<int>(song.keymaps.size()));
    out.u16le(static_cast<int>(song.samples.size()));
    out.u16le(static_cast<int>(song.patterns.size()));
    out.u16le(0x0214);
    out.u16le(0x0214);
    out.u16le(1 | (instruments ? 4 : 0) | 8); // stereo, instruments, linear slides
    out.u16le(0);
    out.u8(128);
    out.u8(48);
    out.u8(song.speed);
    out.u8(song.tempo);
    out.u8(128);
    out.u8(0);
    out.u16le(0);
    out.u32le(0);
    out.u32le(0);
    for (int c = 0; c < 64; ++c)
        out.u8(c < channels ? 32 : 128 + 32);
    for (int c = 0; c < 64; ++c)
        out.u8(64);
    for (int order : song.orders)
        out.u8(order);
    out.u8(255);
    size_t pointers = out.bytes.size();
    for (size_t i = 0; i < song.keymaps.size() + song.samples.size() + song.patterns.size(); ++i)
        out.u32le(0);
    auto setPointer = [&out](size_t at, size_t offset) {
        for (int b = 0; b < 4; ++b)
            out.bytes[at + b] = static_cast<unsigned char>((offset >> (8 * b)) & 0xFF);
    };
    // `next` walks the offset table in step with the parts, so the instruments, samples and
    // patterns must be written in exactly this order.
    size_t next = pointers;
    for (size_t i = 0; i < song.keymaps.size(); ++i, next += 4) {
        setPointer(next, out.bytes.size());
        out.text("IMPI", 4);
        out.text("", 12);
        out.u8(0);
        out.u8(0); // new note action: cut
        out.u8(0);
        out.u8(0);
        out.u16le(0);
        out.u8(0);
        out.u8(60);
        out.u8(128);
        out.u8(32 | 128);
        out.u8(0);
        out.u8(0);
        out.u16le(0x0214);
        out.u8(0);
        out.u8(0);
        out.text("instrument", 26);
        out.u8(0);
        out.u8(0);
        out.u8(0);
        out.u8(0);
        out.u16le(0);
        // Each of the 120 notes maps to itself and to the keymap's sample, or 0 past the keymap's
        // end.
        for (int note = 0; note < 120; ++note) {
            out.u8(note);
            out.u8(static_cast<size_t>(note) < song.keymaps[i].size() ? song.keymaps[i][static_cast<size_t>(note)] : 0);
        }
        for (int e = 0; e < 3 * 82 + 4; ++e)
            out.u8(0); // envelopes off
    }
    std::vector<size_t> dataPointerAt;
    for (const Sample& s : song.samples) {
        setPointer(next, out.bytes.size());
        next += 4;
        out.text("IMPS", 4);
        out.text("", 12);
        out.u8(0);
        out.u8(64);
        // Bit 1 is set for 16-bit data, as the samples are written at 16 bits; 0x10 is added only
        // for a looped sample.
        out.u8(1 | 2 | (s.loopLength > 0 ? 0x10 : 0));
        out.u8(std::clamp(s.volume, 0, 64));
        out.text(s.name, 26);
        out.u8(1); // signed
        out.u8(32);
        out.u32le(static_cast<uint32_t>(s.data.size()));
        out.u32le(static_cast<uint32_t>(s.loopStart));
        out.u32le(static_cast<uint32_t>(s.loopStart + s.loopLength));
        out.u32le(8363);
        out.u32le(0);
        out.u32le(0);
        // The data offset slot is patched after all patterns are written.
        dataPointerAt.push_back(out.bytes.size());
        out.u32le(0);
        out.u32le(0);
    }
    for (const Pattern& pattern : song.patterns) {
        setPointer(next, out.bytes.size());
        next += 4;
        size_t start = out.bytes.size();
        out.u16le(0);
        out.u16le(pattern.rows);
        out.u32le(0);
        for (int row = 0; row < pattern.rows; ++row) {
            for (int c = 0; c < std::min(channels, pattern.channels); ++c) {
                const Cell& cell = pattern.at(row, c);
                // The mask says which fields follow; a cell with none writes nothing.
                int mask = (cell.note != 0 ? 1 : 0) | (cell.instrument != 0 ? 2 : 0) | (cell.volume >= 0 ? 4 : 0) |
                           (cell.effect != 0 ? 8 : 0);
                if (!mask)
                    continue;
                // The channel byte is one-based, and its high bit says a mask byte follows.
                out.u8((c + 1) | 128);
                out.u8(mask);
                if (mask & 1)
                    out.u8(cell.note == kNoteOff ? 254 : cell.note - 1);
                if (mask & 2)
                    out.u8(cell.instrument);
                if (mask & 4)
                    out.u8(std::clamp(cell.volume, 0, 64));
                if (mask & 8) {
                    out.u8(cell.effect);
                    out.u8(cell.param);
                }
            }
            out.u8(0);
        }
        // Unlike S3M, the stored length excludes the eight-byte pattern header.
        size_t length = out.bytes.size() - start - 8;
        out.bytes[start] = static_cast<unsigned char>(length & 0xFF);
        out.bytes[start + 1] = static_cast<unsigned char>(length >> 8);
    }
    for (size_t i = 0; i < song.samples.size(); ++i) {
        setPointer(dataPointerAt[i], out.bytes.size());
        for (int16_t v : song.samples[i].data)
            out.u16le(static_cast<uint16_t>(v));
    }
    return std::move(out.bytes);
}

// Frames below half of each period are +level and the rest -level, so period 4 gives +, +, -, -.
// Negative frame counts give an empty sample, and the amplitude is clamped to 0 to 1.
std::vector<int16_t> squareWave(int frames, int period, double amplitude) {
    std::vector<int16_t> data(static_cast<size_t>(std::max(frames, 0)));
    auto level = static_cast<int16_t>(std::clamp(amplitude, 0.0, 1.0) * 32767.0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int>(i) % period < period / 2 ? level : static_cast<int16_t>(-level);
    return data;
}

// One full sine cycle per `period` frames, scaled by the clamped amplitude and rounded to the
// nearest integer.
std::vector<int16_t> sineWave(int frames, int period, double amplitude) {
    std::vector<int16_t> data(static_cast<size_t>(std::max(frames, 0)));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int16_t>(std::lround(std::clamp(amplitude, 0.0, 1.0) * 32767.0 *
                                                   std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / period)));
    return data;
}

} // namespace dp::modwriter
