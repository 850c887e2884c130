// The ".baked" reader on arbitrary text. The first byte gives the number of
// bodies in the scene (0 to 8), the second which of them are hidden; the rest
// is the recording. It must return, keep no more keyframes than the text can
// hold, read the same values as stream input would, and its tracks must give
// the same lookups by search as by walking, and survive the writer.
#include "physics/baked_lookup.h"
#include "physics/baked_recording.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The reading rules over std::istringstream, as plainly as they go.
dp::BakedRecording referenceRead(std::string_view text, const std::vector<bool>& hasSection) {
    dp::BakedRecording r;
    std::istringstream s{std::string(text)};
    int32_t count = 0;
    if (!(s >> count) || count < 0)
        return r;
    r.declaredCount = count;
    r.tracks.resize(std::min(static_cast<size_t>(count), hasSection.size()));
    for (size_t body = 0; body < r.tracks.size(); ++body) {
        if (!hasSection[body])
            continue;
        int32_t frames = 0;
        if (!(s >> frames))
            return r;
        if (frames < 0 || frames > dp::kBakedKeyframeLimit) {
            r.declaredCount = 0;
            r.tracks.clear();
            return r;
        }
        for (int32_t k = 0; k < frames; ++k) {
            float v[8];
            for (float& value : v)
                if (!(s >> value))
                    return r;
            r.tracks[body].times.push_back(v[0]);
            r.tracks[body].positions.push_back({v[1], v[2], v[3]});
            r.tracks[body].rotations.push_back({v[4], v[5], v[6], v[7]});
        }
    }
    return r;
}

bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

bool sameTracks(const dp::BakedRecording& a, const dp::BakedRecording& b) {
    if (a.declaredCount != b.declaredCount || a.tracks.size() != b.tracks.size())
        return false;
    for (size_t i = 0; i < a.tracks.size(); ++i) {
        const dp::BakedTrack& x = a.tracks[i];
        const dp::BakedTrack& y = b.tracks[i];
        if (x.size() != y.size() || x.positions.size() != x.size() || x.rotations.size() != x.size())
            return false;
        if (x.size() && (!sameBits(x.times.data(), y.times.data(), x.size() * sizeof(float)) ||
                         !sameBits(x.positions.data(), y.positions.data(), x.size() * sizeof x.positions[0]) ||
                         !sameBits(x.rotations.data(), y.rotations.data(), x.size() * sizeof x.rotations[0])))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::vector<bool> hasSection(data[0] % 9);
    for (size_t i = 0; i < hasSection.size(); ++i)
        hasSection[i] = !(data[1] >> i & 1);
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const dp::BakedRecording recording = dp::readBakedRecording(text, hasSection);

    text = text.substr(0, text.find('\0'));
    size_t keyframes = 0;
    for (const dp::BakedTrack& track : recording.tracks)
        keyframes += track.size();
    if (keyframes > (text.size() + 1) / dp::kBakedKeyframeMinBytes)
        std::abort();
    if (!sameTracks(recording, referenceRead(text, hasSection)))
        std::abort();

    // Lookups at every keyframe time, between them and beyond both ends, in
    // an order that goes forward and jumps back.
    for (const dp::BakedTrack& original : recording.tracks) {
        if (!original.size())
            continue;
        dp::BakedTrack walk = original, search = original;
        for (size_t q = 0; q < 3 * original.size() + 2; ++q) {
            const size_t k = (q * 7) % original.size();
            float time = original.times[k];
            if (q % 3 == 1)
                time += 0.5f;
            else if (q % 3 == 2)
                time = q % 2 ? time - 1e30f : time + 1e30f;
            const dp::BakedLookup a = dp::lookupBakedWalk(walk, time);
            const dp::BakedLookup b = dp::lookupBaked(search, time);
            if (a.k0 != b.k0 || a.k1 != b.k1 || !sameBits(&a.f, &b.f, sizeof a.f) || walk.cursor != search.cursor)
                std::abort();
        }
        // Going back in time from past the end, as trails do: stepping back
        // from the cursor on ascending tracks.
        if (!original.ascending)
            continue;
        walk = original;
        dp::BakedTrack back = original;
        const float end = original.times.back();
        dp::lookupBakedWalk(walk, end + 1.0f);
        dp::lookupBaked(back, end + 1.0f);
        std::vector<float> falling = {-1e30f};
        for (float t : original.times)
            falling.insert(falling.end(), {t, t - 0.25f});
        std::sort(falling.begin(), falling.end(), std::greater<float>());
        for (const float time : falling) {
            const dp::BakedLookup a = dp::lookupBakedWalk(walk, time);
            const dp::BakedLookup b = dp::lookupBakedBack(back, time);
            if (a.k0 != b.k0 || a.k1 != b.k1 || !sameBits(&a.f, &b.f, sizeof a.f) || walk.cursor != back.cursor)
                std::abort();
        }
    }

    // What was read writes and reads back to the same tracks. A track without
    // a section (hidden) is left out of the text, as the baker does.
    std::vector<dp::BakedTrack> sections;
    for (size_t i = 0; i < recording.tracks.size(); ++i)
        if (hasSection[i])
            sections.push_back(recording.tracks[i]);
    if (recording.declaredCount > 0) {
        const dp::BakedRecording again =
            dp::readBakedRecording(dp::writeBakedRecording(recording.declaredCount, sections), hasSection);
        if (!sameTracks(recording, again))
            std::abort();
    }
    return 0;
}
