#include "platform/audio/module_source.h"

#include "platform/audio/audio_constants.h"
#include "platform/audio/module_sample_volumes.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace dp::audio {
namespace {

// libopenmpt's note values: 1 = C-0 ... 120 = B-9; above are off, cut, fade.
constexpr int kFirstNote = 1;
constexpr int kLastNote = 120;

void collectLog(const char* message, void* user) {
    auto* log = static_cast<std::string*>(user);
    if (!message)
        return;
    if (!log->empty())
        *log += "; ";
    *log += message;
}

// Formats whose effects the library writes with the S3M/IT letters (G = tone
// portamento, S Dx = note delay); the rest use the MOD/XM digits and letters
// (3 and 5 = tone portamento, E Dx = note delay, C = set volume).
bool usesItLetters(const std::string& type) {
    static const std::set<std::string> kItStyle = {"s3m", "it", "mptm", "stm", "stx", "ptm", "imf", "psm", "j2b", "ult", "dsm", "mo3"};
    return kItStyle.count(type) != 0;
}

// One library string, freed after the copy.
std::string takeString(const char* text) {
    std::string copy = text ? text : "";
    openmpt_free_string(text);
    return copy;
}

class ModuleSource final : public ChannelSource {
public:
    ModuleSource(openmpt_module* module, const void* data, size_t size)
        : module_(module), type_(takeString(openmpt_module_get_metadata(module, "type"))),
          volumes_(type_, static_cast<const unsigned char*>(data), size), itLetters_(usesItLetters(type_)) {
        channels_ = std::max(0, openmpt_module_get_num_channels(module_));
        lastInstrument_.assign(static_cast<size_t>(channels_), 0);
        double seconds = openmpt_module_get_duration_seconds(module_);
        length_ = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(std::floor(seconds * kSampleRate)) : 0;
    }
    ~ModuleSource() override { openmpt_module_destroy(module_); }

    size_t render(float* out, size_t frames, uint64_t firstFrame, std::vector<NoteHit>& hits) override {
        size_t made = 0;
        while (made < frames && !ended_) {
            size_t want = std::min(kHitBlockFrames, frames - made);
            size_t got = openmpt_module_read_interleaved_float_stereo(module_, kSampleRate, want, out + made * 2);
            uint64_t blockStart = firstFrame + made;
            made += got;
            if (got == 0) {
                // The song's end: notes still waiting for their delay sound
                // as the last row ends; the end itself fires nothing.
                flushDelayed(blockStart, hits);
                ended_ = true;
                break;
            }
            if (got < want) {
                // The song ended inside this block: whatever row the library
                // shows now is where it would have looped to.
                flushDelayed(blockStart + got, hits);
                ended_ = true;
                break;
            }
            followRow(blockStart, hits);
        }
        return made;
    }

    int64_t lengthFrames() const override { return length_; }

    bool seek(int64_t frame) override {
        if (frame < 0 || frame > length_)
            return false;
        openmpt_module_set_position_seconds(module_, static_cast<double>(frame) / kSampleRate);
        // The row at the new position fires again; the channels' remembered
        // instruments are unknown from here.
        order_ = pattern_ = row_ = -1;
        delayed_.clear();
        std::fill(lastInstrument_.begin(), lastInstrument_.end(), 0);
        ended_ = false;
        return true;
    }

    bool isStream() const override { return false; }

private:
    struct Delayed {
        NoteHit hit;
        int ticks;
        int speed;
    };

    // After each block: a new (order, pattern, row) means a row began in it.
    void followRow(uint64_t blockStart, std::vector<NoteHit>& hits) {
        int32_t order = openmpt_module_get_current_order(module_);
        int32_t pattern = openmpt_module_get_current_pattern(module_);
        int32_t row = openmpt_module_get_current_row(module_);
        if (order == order_ && pattern == pattern_ && row == row_)
            return;
        flushDelayed(blockStart, hits);
        order_ = order;
        pattern_ = pattern;
        row_ = row;
        rowStart_ = blockStart;
        int speed = std::max(1, openmpt_module_get_current_speed(module_));
        for (int32_t channel = 0; channel < channels_; ++channel)
            readCell(channel, blockStart, speed, hits);
    }

    uint8_t command(int32_t channel, int which) {
        return openmpt_module_get_pattern_row_channel_command(module_, pattern_, row_, channel, which);
    }
    std::string formatted(int32_t channel, int which) {
        return takeString(openmpt_module_format_pattern_row_channel_command(module_, pattern_, row_, channel, which));
    }

    void readCell(int32_t channel, uint64_t rowStart, int speed, std::vector<NoteHit>& hits) {
        auto slot = static_cast<size_t>(channel);
        int instrument = command(channel, OPENMPT_MODULE_COMMAND_INSTRUMENT);
        if (instrument != 0)
            lastInstrument_[slot] = instrument;
        int note = command(channel, OPENMPT_MODULE_COMMAND_NOTE);
        if (note < kFirstNote || note > kLastNote)
            return;
        std::string effect = formatted(channel, OPENMPT_MODULE_COMMAND_EFFECT);
        std::string volumeEffect = formatted(channel, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT);
        int parameter = command(channel, OPENMPT_MODULE_COMMAND_PARAMETER);
        // A note under tone portamento slides the playing note: no new note.
        bool portamento = itLetters_ ? (effect == "G" || effect == "L") : (effect == "3" || effect == "5");
        if (portamento || volumeEffect == "g")
            return;

        NoteHit hit;
        hit.instrument = lastInstrument_[slot];
        hit.note = note - kFirstNote;
        if (volumeEffect == "v")
            hit.volume = std::min<int>(command(channel, OPENMPT_MODULE_COMMAND_VOLUME), 64);
        else if (!itLetters_ && effect == "C")
            hit.volume = std::min(parameter, 64);
        else
            hit.volume = volumes_.volume(hit.instrument, hit.note);
        hit.frame = rowStart;

        bool delay = (parameter >> 4) == 0xD && effect == (itLetters_ ? "S" : "E");
        int ticks = delay ? (parameter & 0xF) : 0;
        if (ticks >= speed)
            return; // delayed past the row's end: never sounds
        if (ticks > 0)
            delayed_.push_back({hit, ticks, speed});
        else
            hits.push_back(hit);
    }

    // A delay of x ticks sounds x / speed of the way into its row, known
    // once the row has ended at `rowEnd`.
    void flushDelayed(uint64_t rowEnd, std::vector<NoteHit>& hits) {
        uint64_t length = rowEnd > rowStart_ ? rowEnd - rowStart_ : 0;
        for (Delayed& d : delayed_) {
            d.hit.frame = rowStart_ + length * static_cast<uint64_t>(d.ticks) / static_cast<uint64_t>(d.speed);
            hits.push_back(d.hit);
        }
        delayed_.clear();
    }

    openmpt_module* module_;
    std::string type_;
    ModuleSampleVolumes volumes_;
    bool itLetters_;
    int32_t channels_ = 0;
    int64_t length_ = 0;
    std::vector<int32_t> lastInstrument_;
    std::vector<Delayed> delayed_;
    int32_t order_ = -1, pattern_ = -1, row_ = -1;
    uint64_t rowStart_ = 0;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<ChannelSource> openModule(const void* data, size_t size, std::string& reason) {
    if (!data || size == 0) {
        reason = "no bytes";
        return nullptr;
    }
    std::string log;
    const openmpt_module_initial_ctl ctls[] = {
        {"play.at_end", "stop"}, {"seek.sync_samples", "1"}, {nullptr, nullptr}};
    int error = 0;
    const char* message = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, collectLog, &log, openmpt_error_func_ignore,
                                                                nullptr, &error, &message, ctls);
    std::string text = takeString(message);
    if (!module) {
        reason = !text.empty() ? text : !log.empty() ? log : "not a module";
        return nullptr;
    }
    return std::make_unique<ModuleSource>(module, data, size);
}

} // namespace dp::audio
