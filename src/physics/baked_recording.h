#pragma once
// The recorded motion of a baked physics scene (the scene name + ".baked"):
// a body count N, then for each body in adding order that existed and was
// not hidden when the recording was loaded, a keyframe count F and F
// keyframes of eight numbers (time, position x y z, rotation x y z w).
//
// The reader is a pure function so that it can be tested and fuzzed without
// a device or a script. It never trusts a count with an allocation: N stays
// a number, and F reserves no more keyframes than the remaining text can hold.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dp {

// A keyframe count above this (or below zero) refuses the whole recording.
inline constexpr int32_t kBakedKeyframeLimit = 1000000;

// The shortest text a keyframe can take: eight one-character numbers and the
// white space before each.
inline constexpr size_t kBakedKeyframeMinBytes = 16;

struct BakedTrack {
    std::vector<float> times;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 4>> rotations; // x, y, z, w
    // Keyframe found by the last lookup; searches continue from here.
    int32_t cursor = 0;
    // Times never fall: lookups may search instead of walking.
    bool ascending = true;

    size_t size() const { return times.size(); }
};

struct BakedRecording {
    // N as the text gives it; 0 when it was unreadable or negative, or when a
    // keyframe count refused the recording. Playback compares it with the
    // body count.
    int32_t declaredCount = 0;
    // One per body present at loading, below N; a body without a section
    // (hidden, or after the reading stopped) has an empty track.
    std::vector<BakedTrack> tracks;
    // One line each, without the file name (the loader adds it).
    std::vector<std::string> problems;
};

// hasSection[i]: body i existed and was visible at loading, so the text
// holds a section for it. Reads up to the first NUL.
BakedRecording readBakedRecording(std::string_view text, const std::vector<bool>& hasSection);

// The text of a recording: bodyCount, then one section per track given (the
// caller leaves out the hidden bodies). Floats are written shortest
// round-trip, so reading the text back gives the same bits. Values must be
// finite: "nan" and "inf" are not numbers to the reader.
std::string writeBakedRecording(int32_t bodyCount, const std::vector<BakedTrack>& sections);

} // namespace dp
