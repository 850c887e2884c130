/*
 * Reads and writes the text of a baked recording. readBakedRecording cuts the text at its first
 * NUL and hands it to readSections, which pulls the body count and then one section per body
 * marked in hasSection through a single BakedScanner, stopping at the first problem. It then
 * clears `ascending` on each track whose times fall, so lookups walk that track instead of
 * searching it. writeBakedRecording emits the same layout with shortest round-trip numbers.
 * Problems are gathered as text lines in the result rather than reported any other way.
 */
#include "physics/baked_recording.h"

#include "physics/baked_scanner.h"

#include <algorithm>
#include <charconv>

namespace dp {
namespace {

std::string bodyText(size_t body) { return "body " + std::to_string(body); }

// Reads one keyframe; false (nothing appended) when it is cut short or holds
// a bad number, so a track never carries a half-read keyframe.
bool readKeyframe(BakedScanner& scanner, BakedTrack& track) {
    // All eight numbers land in a local array first, so a failure leaves times, positions and
    // rotations the same length.
    float v[8];
    for (float& value : v)
        if (!scanner.readFloat(value))
            return false;
    track.times.push_back(v[0]);
    track.positions.push_back({v[1], v[2], v[3]});
    track.rotations.push_back({v[4], v[5], v[6], v[7]});
    return true;
}

// Reads the count and the sections; stops at the first problem, keeping what
// was read whole.
void readSections(std::string_view text, const std::vector<bool>& hasSection, BakedRecording& recording) {
    BakedScanner scanner(text);
    int32_t count = 0;
    if (!scanner.readInt(count)) {
        recording.problems.push_back("no body count");
        return;
    }
    if (count < 0) {
        recording.problems.push_back("negative body count " + std::to_string(count));
        return;
    }
    recording.declaredCount = count;
    // Sized to the smaller of N and the bodies present, so a huge N allocates nothing extra: N
    // 1000000 with 3 bodies gives 3 tracks.
    recording.tracks.resize(std::min(static_cast<size_t>(count), hasSection.size()));

    for (size_t body = 0; body < recording.tracks.size(); ++body) {
        // A hidden body has no section in the text, consumes nothing and keeps an empty track.
        if (!hasSection[body])
            continue;
        int32_t frames = 0;
        if (!scanner.readInt(frames)) {
            // Earlier tracks and declaredCount are kept; only this and later bodies stay empty.
            recording.problems.push_back(bodyText(body) + ": keyframe count missing or bad; this and later bodies have no keyframes");
            return;
        }
        if (frames < 0 || frames > kBakedKeyframeLimit) {
            recording.problems.push_back(bodyText(body) + ": keyframe count " + std::to_string(frames) +
                                         " outside 0 to " + std::to_string(kBakedKeyframeLimit) + "; recording refused");
            // Unlike the other stops, an out-of-range count drops everything already read, leaving
            // declaredCount 0 and no tracks.
            recording.declaredCount = 0;
            recording.tracks.clear();
            return;
        }
        BakedTrack& track = recording.tracks[body];
        // Each keyframe takes at least kBakedKeyframeMinBytes, and the +1 allows for the first
        // keyframe having no leading white space. For example, 31 bytes left gives 32 / 16 = 2, so
        // a count of 1000000 reserves only 2.
        const size_t room = (scanner.remaining() + 1) / kBakedKeyframeMinBytes;
        const size_t reserve = std::min(static_cast<size_t>(frames), room);
        track.times.reserve(reserve);
        track.positions.reserve(reserve);
        track.rotations.reserve(reserve);
        for (int32_t frame = 0; frame < frames; ++frame) {
            // A keyframe that fails appends nothing, so this body keeps its keyframes before
            // `frame`.
            if (!readKeyframe(scanner, track)) {
                recording.problems.push_back(bodyText(body) + ", keyframe " + std::to_string(frame) +
                                             ": cut short or bad number; later bodies have no keyframes");
                return;
            }
        }
    }
}

} // namespace

BakedRecording readBakedRecording(std::string_view text, const std::vector<bool>& hasSection) {
    BakedRecording recording;
    // When there is no NUL, find returns npos and substr keeps the whole text.
    readSections(text.substr(0, text.find('\0')), hasSection, recording);
    for (size_t body = 0; body < recording.tracks.size(); ++body) {
        BakedTrack& track = recording.tracks[body];
        // Starting at k = 1 means tracks with zero or one keyframe stay ascending.
        for (size_t k = 1; k < track.size(); ++k)
            // Ties are fine; only a fall stops the lookups from searching.
            if (!(track.times[k] >= track.times[k - 1])) {
                // Because the test is !(>=), a NaN on either side also counts as a fall. Only the
                // first fall in a track is reported.
                track.ascending = false;
                recording.problems.push_back(bodyText(body) + ": times fall at keyframe " + std::to_string(k));
                break;
            }
    }
    return recording;
}

namespace {

// The auto parameter serves both int32_t and float. 32 bytes is more than any int32 or
// shortest-form float needs.
void appendNumber(std::string& out, auto value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

// bodyCount is written as given, not as sections.size(). With hidden bodies left out it can exceed
// the number of sections, matching how the reader skips bodies by hasSection.
std::string writeBakedRecording(int32_t bodyCount, const std::vector<BakedTrack>& sections) {
    std::string out;
    appendNumber(out, bodyCount);
    out += '\n';
    for (const BakedTrack& track : sections) {
        appendNumber(out, static_cast<int32_t>(track.size()));
        out += '\n';
        for (size_t k = 0; k < track.size(); ++k) {
            // Same order as readKeyframe reads: time, position x y z, rotation x y z w.
            const float values[8] = {track.times[k],        track.positions[k][0], track.positions[k][1],
                                     track.positions[k][2], track.rotations[k][0], track.rotations[k][1],
                                     track.rotations[k][2], track.rotations[k][3]};
            for (int i = 0; i < 8; ++i) {
                if (i)
                    out += ' ';
                appendNumber(out, values[i]);
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace dp
