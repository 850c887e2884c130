/*
 * Reads a default volume for each sample out of MOD, S3M, XM or IT bytes. For instrument formats
 * it also reads the note-to-sample keymaps. The constructor picks one reader by type, and that
 * reader fills the flat sample table, the instrument list, or both. volume() then looks up an
 * instrument and note in those tables. Any lookup that misses falls back to full volume 64.
 */
#include "platform/audio/module_sample_volumes.h"

#include <algorithm>
#include <cstring>

namespace dp::audio {
namespace {

constexpr int32_t kFullVolume = 64;

// Little-endian reads that report "not there" instead of reading past the end.
struct Bytes {
    const unsigned char* data;
    size_t size;
    // Checks offset first, so the subtraction size - offset can't wrap. Writing the test as count
    // <= size - offset also avoids overflowing offset + count.
    bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint8_t u8(size_t offset, bool& ok) const {
        if (!has(offset, 1)) {
            ok = false;
            return 0;
        }
        return data[offset];
    }
    uint16_t u16(size_t offset, bool& ok) const {
        if (!has(offset, 2)) {
            ok = false;
            return 0;
        }
        return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
    }
    uint32_t u32(size_t offset, bool& ok) const {
        if (!has(offset, 4)) {
            ok = false;
            return 0;
        }
        return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
               static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
    }
};

// Keeps every stored volume in 0..64. For example, 200 becomes 64.
uint8_t clampVolume(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, kFullVolume)); }

} // namespace

ModuleSampleVolumes::ModuleSampleVolumes(const std::string& type, const unsigned char* data, size_t size) {
    // Null data leaves every table empty, so volume() returns 64 for any instrument.
    if (!data)
        return;
    if (type == "mod")
        readMod(data, size);
    else if (type == "s3m")
        readS3m(data, size);
    else if (type == "xm")
        readXm(data, size);
    else if (type == "it")
        readIt(data, size);
}

void ModuleSampleVolumes::readMod(const unsigned char* data, size_t size) {
    Bytes b{data, size};
    // 31 sample headers when a format tag sits at 1080, 15 in the oldest files.
    bool tagged = b.has(1080, 4) && std::all_of(data + 1080, data + 1084, [](unsigned char c) { return c >= 32 && c < 127; });
    int count = tagged ? 31 : 15;
    for (int i = 0; i < count; ++i) {
        bool ok = true;
        // Sample headers are 30 bytes each and start at 20, with the volume byte 25 bytes in. The
        // second sample (i = 1) reads offset 75. A short file ends the table at the first header
        // it can't reach.
        uint8_t v = b.u8(20 + static_cast<size_t>(i) * 30 + 25, ok);
        if (!ok)
            break;
        sampleVolumes_.push_back(clampVolume(v));
    }
}

void ModuleSampleVolumes::readS3m(const unsigned char* data, size_t size) {
    Bytes b{data, size};
    bool ok = true;
    // One ok flag is shared by all reads. The first read past the end stops the loop, and only
    // fully read samples are kept.
    uint16_t orders = b.u16(0x20, ok), samples = b.u16(0x22, ok);
    for (uint16_t i = 0; ok && i < samples; ++i) {
        // The pointer table follows the order list at 0x60 and counts in 16-byte units. A pointer
        // of 5 puts the header at 80, so the volume is read at 108.
        size_t pointer = static_cast<size_t>(b.u16(0x60 + orders + static_cast<size_t>(i) * 2, ok)) * 16;
        uint8_t v = b.u8(pointer + 0x1C, ok);
        if (ok)
            sampleVolumes_.push_back(clampVolume(v));
    }
}

void ModuleSampleVolumes::readXm(const unsigned char* data, size_t size) {
    Bytes b{data, size};
    bool ok = true;
    xm_ = true;
    uint32_t headerSize = b.u32(60, ok);
    uint16_t patterns = b.u16(70, ok), instruments = b.u16(72, ok);
    // The header size is counted from offset 60. Each pattern is skipped by its header length plus
    // its packed data size.
    size_t at = 60 + static_cast<size_t>(headerSize);
    for (uint16_t p = 0; ok && p < patterns; ++p) {
        uint32_t length = b.u32(at, ok);
        uint16_t packed = b.u16(at + 7, ok);
        at += static_cast<size_t>(length) + packed;
    }
    for (uint16_t i = 0; ok && i < instruments; ++i) {
        Instrument instrument;
        uint32_t instrumentSize = b.u32(at, ok);
        uint16_t samples = b.u16(at + 27, ok);
        if (!ok)
            break;
        // Taking at least 4 bytes makes at always move forward, even if a header claims a smaller
        // size.
        size_t sampleHeaders = at + std::max<uint32_t>(instrumentSize, 4);
        size_t next = sampleHeaders;
        if (samples > 0) {
            uint32_t sampleHeaderSize = b.u32(at + 29, ok);
            if (ok && b.has(at + 33, 96))
                instrument.keymap.assign(data + at + 33, data + at + 33 + 96);
            uint64_t dataBytes = 0;
            for (uint16_t s = 0; ok && s < samples; ++s) {
                size_t header = sampleHeaders + static_cast<size_t>(s) * sampleHeaderSize;
                dataBytes += b.u32(header, ok);
                instrument.volumes.push_back(clampVolume(b.u8(header + 12, ok)));
            }
            next = sampleHeaders + static_cast<size_t>(samples) * sampleHeaderSize;
            // The sample data must fit in the bytes left after the headers, where min keeps size -
            // next from wrapping. If it doesn't fit, this instrument is still kept and the loop
            // ends.
            if (dataBytes > size - std::min(size, next))
                ok = false;
            next += static_cast<size_t>(dataBytes);
        }
        // Keymap entries are indices into this instrument's samples; store +1.
        for (uint8_t& k : instrument.keymap)
            k = static_cast<uint8_t>(k < instrument.volumes.size() ? k + 1 : 0);
        instruments_.push_back(std::move(instrument));
        at = next;
    }
}

void ModuleSampleVolumes::readIt(const unsigned char* data, size_t size) {
    Bytes b{data, size};
    bool ok = true;
    uint16_t orders = b.u16(0x20, ok), instruments = b.u16(0x22, ok), samples = b.u16(0x24, ok);
    uint16_t flags = b.u16(0x2C, ok);
    size_t table = 0xC0 + static_cast<size_t>(orders);
    for (uint16_t s = 0; ok && s < samples; ++s) {
        // The instrument pointers come first, and the sample pointers follow them.
        size_t header = b.u32(table + static_cast<size_t>(instruments) * 4 + static_cast<size_t>(s) * 4, ok);
        uint8_t v = b.u8(header + 0x13, ok);
        if (ok)
            sampleVolumes_.push_back(clampVolume(v));
    }
    if (!(flags & 4))
        return;
    // ok is reset for each instrument. A bad one gets an empty keymap (and so volume 64) but is
    // still pushed, which keeps indices aligned with instrument numbers.
    for (uint16_t i = 0; i < instruments; ++i) {
        ok = true;
        size_t header = b.u32(table + static_cast<size_t>(i) * 4, ok);
        Instrument instrument;
        if (ok && b.has(header + 0x40, 240))
            for (int n = 0; n < 120; ++n)
                instrument.keymap.push_back(data[header + 0x40 + n * 2 + 1]);
        instruments_.push_back(std::move(instrument));
    }
}

int32_t ModuleSampleVolumes::volume(int32_t instrument, int32_t note) const {
    if (instrument < 1)
        return kFullVolume;
    auto index = static_cast<size_t>(instrument - 1);
    // xm_ keeps XM on the instrument path even when no instrument was read, so it never falls back
    // to the flat table.
    if (!instruments_.empty() || xm_) {
        if (index >= instruments_.size())
            return kFullVolume;
        const Instrument& entry = instruments_[index];
        if (note < 0 || static_cast<size_t>(note) >= entry.keymap.size())
            return kFullVolume;
        uint8_t sample = entry.keymap[static_cast<size_t>(note)];
        if (sample == 0)
            return kFullVolume;
        // XM keymaps index the instrument's own samples, while IT keymaps index the file-wide
        // sample table.
        const std::vector<uint8_t>& table = xm_ ? entry.volumes : sampleVolumes_;
        return sample - 1u < table.size() ? table[sample - 1u] : kFullVolume;
    }
    return index < sampleVolumes_.size() ? sampleVolumes_[index] : kFullVolume;
}

} // namespace dp::audio
