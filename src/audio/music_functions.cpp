/*
 * Carries out the music and sound script functions on a Runtime's MusicState. Most calls first
 * bring the engine up to date with update(), and the engine is initialised on first use. Music is
 * loaded through the database by a handler that fills in MusicState's channel, then pre-buffered
 * and played. Instrument syncs record hits that musicChannelGetinfo reports as time since the hit.
 * The spectrum is refetched once the interval has passed and averaged with the previous one, and
 * musicFrameStarting starts the output on the frame loop's first frame.
 */
#include "audio/music_functions.h"

#include "audio/music_handlers.h"
#include "audio/music_state.h"
#include "core/runtime.h"
#include "resources/rz_database.h"
#include "resources/rz_smart_pointer.h"

#include <cmath>
#include <cstdio>

namespace dp {
namespace {

// audioReady makes later calls do nothing, so useDevice must be set before the first music or
// sound plays.
void initAudio(MusicState& music) {
    if (music.audioReady)
        return;
    music.engine.init(music.useDevice);
    music.audioReady = true;
}

} // namespace

void startMusic(Runtime& rt, const std::string& name) {
    MusicState& music = rt.get<MusicState>();
    // The time of the scene running now (0 while loading).
    const float t = rt.seekSeconds;
    music.update();
    // The old channel and its bytes are freed first, because the handler overwrites musicChannel,
    // musicBytes and handleCell.
    if (music.musicChannel)
        stopMusic(rt);
    initAudio(music);

    RZDataHandler_BassMusic handler(music);
    RZSmartPointer<int, NullDestruct<int>> handle;
    std::string missing;
    // Without a database the name counts as missing, so the error path below reports it.
    if (rt.database)
        rt.database->load(name, handler, handle, RZDatabase::kLoadPrivate, missing);
    else
        missing = name;
    // A name that was found but failed in the handler leaves musicChannel at 0, so both conditions
    // are checked.
    if (!missing.empty() || !music.musicChannel) {
        std::printf("Error loading music (%s)\n", name.c_str());
        // An empty reason means the handler never ran, i.e. the name was not found.
        std::fprintf(stderr, "music %s: %s\n", name.c_str(),
                     handler.reason.empty() ? "not in the data set" : handler.reason.c_str());
        return;
    }
    // Pre-buffering fails only for a handle that is no channel, which the
    // handler never leaves behind; should it happen, the run ends.
    if (!music.engine.channelPreBuf(music.musicChannel)) {
        music.prebufferFailed = true;
        rt.endRequested = true;
        return;
    }
    music.engine.channelPlay(music.musicChannel, false);
    // The frame loop re-bases the clock after this frame, so loading the
    // music does not advance the demo.
    rt.seekSeconds = t;
    rt.seekRequested = true;
}

void stopMusic(Runtime& rt) {
    MusicState* music = rt.find<MusicState>();
    if (!music || !music->musicChannel)
        return;
    music->update();
    audio::AudioEngine& engine = music->engine;
    // The channel is stopped first, then freed by the call matching how the handler created it.
    engine.channelStop(music->musicChannel);
    if (music->musicIsStream)
        engine.streamFree(music->musicChannel);
    else
        engine.musicFree(music->musicChannel);
    // The output stays open for sounds.
    music->musicBytes.reset();
    music->musicSize = 0;
    delete music->handleCell;
    music->handleCell = nullptr;
    music->musicChannel = 0;
    // The syncs belong to the freed channel, and their callbacks index this vector.
    music->instrumentSyncs.clear();
}

void seekMusic(Runtime& rt, float seconds) {
    MusicState* music = rt.find<MusicState>();
    if (!music || !music->musicChannel)
        return;
    music->update();
    audio::AudioEngine& engine = music->engine;
    // The engine turns seconds into a byte position on this channel; a failed move prints the
    // engine's error code.
    int64_t position = engine.channelSeconds2Bytes(music->musicChannel, seconds);
    if (!engine.channelSetPosition(music->musicChannel, position))
        std::printf(" error %d\n", static_cast<int>(engine.errorGetCode()));
}

void musicSyncChannel(Runtime& rt, int32_t instrument) {
    MusicState* music = rt.find<MusicState>();
    if (!music || !music->musicChannel)
        return;
    music->update();
    // Only one sync is kept per instrument, so a repeated call does nothing.
    for (const InstrumentSync& record : music->instrumentSyncs)
        if (record.instrument == instrument)
            return;
    // Capped at kMaxInstrumentSyncs (128); the overflow is reported only once.
    if (music->instrumentSyncs.size() >= MusicState::kMaxInstrumentSyncs) {
        if (!music->syncOverflowReported)
            std::fprintf(stderr, "music: only %zu instruments can be followed; instrument %d and later ones are ignored\n",
                         MusicState::kMaxInstrumentSyncs, instrument);
        music->syncOverflowReported = true;
        return;
    }
    // The record exists before the sync can fire.
    size_t index = music->instrumentSyncs.size();
    InstrumentSync record;
    record.instrument = instrument;
    music->instrumentSyncs.push_back(record);
    // The callback keeps an index rather than a reference to the record; the packed data holds the
    // note in its low 16 bits and the volume in its high 16, e.g. 0x00400030 gives note 48 and
    // volume 64.
    music->engine.channelSetSync(music->musicChannel, audio::kSyncMusicInstrument,
                                 audio::instrumentSyncParam(instrument), [music, index](uint32_t data) {
                                     InstrumentSync& hit = music->instrumentSyncs[index];
                                     hit.lastHitTick = music->tick();
                                     hit.everHit = true;
                                     hit.note = static_cast<int32_t>(data & 0xFFFFu);
                                     hit.volume = static_cast<int32_t>(data >> 16);
                                 });
}

int32_t musicChannelGetinfo(Runtime& rt, int32_t instrument, float& seconds, float& note, float& volume) {
    // A script's unwritten &out would come back as garbage: 0 says "nothing".
    seconds = note = volume = 0.0f;
    MusicState* music = rt.find<MusicState>();
    if (!music)
        return 0;
    music->update();
    const InstrumentSync* found = nullptr;
    for (const InstrumentSync& record : music->instrumentSyncs)
        if (record.instrument == instrument)
            found = &record;
    if (!found || !found->everHit)
        return 0;
    // Unsigned subtraction stays correct across the 32-bit wrap: a last hit at 4294967000 and now
    // at 704 give 1000 ms, reported as 1.0 second.
    uint32_t since = music->tick() - found->lastHitTick;
    seconds = static_cast<float>(since / 1000.0);
    note = static_cast<float>(found->note);
    volume = static_cast<float>(found->volume);
    return 1;
}

float musicGetSpectrumInfo(Runtime& rt, int32_t band, int32_t bands) {
    // get, not find, so the first call creates the state and the spectrum can still be polled
    // before any music.
    MusicState& music = rt.get<MusicState>();
    music.update();
    // The first call starts the average from zeros.
    if (!music.spectrumFetched)
        music.spectrum.fill(0.0f);
    uint32_t now = music.tick();
    if (!music.spectrumFetched || now - music.lastSpectrumTick > MusicState::kSpectrumIntervalMs) {
        // A failed fetch (no music, stopped, ended) reads as silence, so the
        // bands decay instead of freezing on the last music.
        if (music.engine.channelGetData(music.musicChannel, music.fftScratch.data(), audio::kDataFft2048) < 0)
            music.fftScratch.fill(0.0f);
        for (size_t k = 0; k < music.spectrum.size(); ++k)
            music.spectrum[k] = (music.fftScratch[k] + music.spectrum[k]) * 0.5f;
        music.lastSpectrumTick = now;
        music.spectrumFetched = true;
    }
    // Checked after the refresh, so even an out-of-range call keeps the spectrum current.
    if (bands <= 0 || band < 0 || band >= bands)
        return 0.0f;
    // With 4 bands, band 0 covers bins 1 to 256 and band 3 covers bins 769 to 1024, capped at
    // kFftBins - 1; the result is the square root of the bins' sum.
    auto lo = static_cast<int64_t>(static_cast<double>(band) / bands * 1024.0);
    auto hi = static_cast<int64_t>((static_cast<double>(band) + 1.0) / bands * 1024.0);
    // Bands are the bins (lo, hi]; bin 0 is in none and bin 1024 reads 0.
    double sum = 0.0;
    for (int64_t k = lo + 1; k <= std::min<int64_t>(hi, audio::kFftBins - 1); ++k)
        sum += music.spectrum[static_cast<size_t>(k)];
    return static_cast<float>(std::sqrt(sum));
}

void playSound(Runtime& rt, const std::string& name) {
    MusicState& music = rt.get<MusicState>();
    music.update();
    RZDataHandler_SoundWav handler(music);
    RZSmartPointer<char*, NullDestruct<char*>> handle;
    std::string missing;
    if (rt.database)
        rt.database->load(name, handler, handle, 0, missing);
    char* bytes = handle.bytes();
    if (!bytes) {
        // insert succeeds only the first time, so each name is reported once, and this set is
        // shared with the decode error below.
        if (music.reportedSounds.insert(name).second)
            std::fprintf(stderr, "sound %s: not in the data set\n", name.c_str());
        return;
    }
    auto known = music.soundSizes.find(bytes);
    // Sizes come from the handler's map by buffer address; otherwise the database's size is used,
    // with a negative size taken as 0.
    size_t size = known != music.soundSizes.end() ? known->second
                                                  : static_cast<size_t>(std::max(0, rt.database->getSize(name)));
    initAudio(music);
    if (!music.engine.playSound(bytes, size) && music.reportedSounds.insert(name).second)
        std::fprintf(stderr, "sound %s: not a RIFF WAVE file the player can decode\n", name.c_str());
}

void musicFrameStarting(Runtime& rt, int64_t frameIndex, double startSeconds) {
    MusicState& music = rt.get<MusicState>();
    // On frame 0, music started while loading is moved to startSeconds before the output starts,
    // so frame 0 is heard from that point.
    if (frameIndex == 0) {
        if (startSeconds > 0.0 && music.musicChannel) {
            audio::AudioEngine& engine = music.engine;
            engine.channelSetPosition(music.musicChannel, engine.channelSeconds2Bytes(music.musicChannel, startSeconds));
        }
        music.startOutput();
    }
    music.update();
}

} // namespace dp
