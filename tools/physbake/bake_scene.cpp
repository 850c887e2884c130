/*
 * Parses the line-based scene text into a BakeScene. parseBakeScene cuts the text into lines,
 * drops everything after a '#', splits the rest on spaces, tabs and carriage returns, and hands
 * each non-empty word list to readStatement with its 1-based line number. readStatement dispatches
 * on the first word: settings go straight into the scene, while a body keyword starts a
 * BodyDescription that readBody fills from key and number words, checks and normalises before
 * appending it. Numbers go through WordReader, which writes its message into the shared error
 * string; the first failing line stops parsing, with its number prefixed.
 */
#include "bake_scene.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace dp::physbake {
namespace {

// Treating '\r' as a separator lets CRLF text parse; runs of separators give no empty words.
// Example: "  cube  size 2\r" yields cube, size, 2.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Walks the words of one statement, reading numbers with messages that name
// the word they belong to.
class WordReader {
public:
    WordReader(std::vector<std::string_view> words, std::string& error) : words_(std::move(words)), error_(error) {}

    bool done() const { return next_ >= words_.size(); }
    // Precondition: !done(). readStatement only receives non-empty word lists, and the later call
    // checks done() first.
    std::string_view word() { return words_[next_++]; }

    // The whole word must be consumed, so "2x" is refused; "inf" and "nan" parse but fail
    // isfinite, and "1e39" fails the float range.
    bool number(std::string_view what, double& value) {
        if (done())
            return fail(std::string(what) + " needs a number");
        const std::string_view text = words_[next_++];
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || ptr != end || !std::isfinite(value))
            return fail(std::string(what) + ": \"" + std::string(text) + "\" is not a number");
        // The simulation runs in float.
        if (std::abs(value) > std::numeric_limits<float>::max())
            return fail(std::string(what) + ": " + std::string(text) + " is beyond the float range");
        return true;
    }
    // Reads N numbers in order; on failure the ones already read stay written.
    template <size_t N> bool numbers(std::string_view what, std::array<double, N>& values) {
        for (double& v : values)
            if (!number(what, v))
                return false;
        return true;
    }
    // Always returns false so callers can return it directly.
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }

private:
    std::vector<std::string_view> words_;
    size_t next_ = 0;
    // Refers to the caller's string, which must outlive the reader.
    std::string& error_;
};

// std::less<> allows lookup with a string_view without building a key; the map is built once on
// first use.
const std::map<std::string_view, BodyKind, std::less<>>& bodyKinds() {
    static const std::map<std::string_view, BodyKind, std::less<>> kinds = {
        {"cube", BodyKind::Cube}, {"sphere", BodyKind::Sphere}, {"box", BodyKind::Box},
        {"line", BodyKind::Line}, {"orbit", BodyKind::Orbit},   {"spin", BodyKind::Spin}};
    return kinds;
}

bool readBody(WordReader& in, BodyDescription& body) {
    const bool simulated = body.kind == BodyKind::Cube || body.kind == BodyKind::Sphere || body.kind == BodyKind::Box;
    while (!in.done()) {
        const std::string_view key = in.word();
        bool ok = true;
        // A box takes three sides; any other kind takes one size copied to all three, so "sphere
        // size 2" bakes with radius 1.
        if (key == "size" && body.kind == BodyKind::Box) {
            ok = in.numbers("size", body.size);
        } else if (key == "size") {
            ok = in.number("size", body.size[0]);
            body.size = {body.size[0], body.size[0], body.size[0]};
        } else if (key == "at") {
            ok = in.numbers("at", body.position);
        } else if (key == "rotation") {
            ok = in.numbers("rotation", body.rotation);
        } else if (key == "velocity") {
            ok = in.numbers("velocity", body.velocity);
        } else if (key == "hidden") {
            body.hidden = true;
        } else if (simulated && key == "mass") {
            ok = in.number("mass", body.mass);
        } else if (simulated && key == "angular") {
            ok = in.numbers("angular", body.angularVelocity);
        } else if (simulated && key == "friction") {
            ok = in.number("friction", body.friction);
        } else if (simulated && key == "restitution") {
            ok = in.number("restitution", body.restitution);
        } else if (body.kind == BodyKind::Orbit && key == "radius") {
            ok = in.number("radius", body.radius);
        } else if (body.kind == BodyKind::Orbit && key == "period") {
            ok = in.number("period", body.period);
        } else if (body.kind == BodyKind::Orbit && key == "phase") {
            ok = in.number("phase", body.phase);
        } else if (body.kind == BodyKind::Spin && key == "axis") {
            ok = in.numbers("axis", body.axis);
        } else if (body.kind == BodyKind::Spin && key == "rate") {
            ok = in.number("rate", body.rate);
        } else {
            return in.fail("\"" + std::string(key) + "\" is not a word this body takes");
        }
        if (!ok)
            return false;
    }
    // Checks run after all keys, so they cover defaults and given values alike.
    for (double s : body.size)
        if (!(s > 0))
            return in.fail("size must be above 0");
    if (body.mass < 0)
        return in.fail("mass must not be negative (0 keeps the body in place)");
    // Orbit divides time by the period.
    if (body.kind == BodyKind::Orbit && body.period == 0)
        return in.fail("period must not be 0");
    const auto& q = body.rotation;
    // Normalised so baking gets a unit quaternion: "rotation 0 0 0 2" becomes 0 0 0 1.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0))
        return in.fail("rotation must not be 0 0 0 0");
    for (double& c : body.rotation)
        c /= length;
    const auto& a = body.axis;
    // Checked for every kind; spin divides by this axis's length.
    if (a[0] == 0 && a[1] == 0 && a[2] == 0)
        return in.fail("axis must not be 0 0 0");
    return true;
}

bool readStatement(std::vector<std::string_view> words, int line, BakeScene& scene, std::string& error) {
    WordReader in(std::move(words), error);
    const std::string_view head = in.word();
    bool ok = true;
    if (head == "gravity") {
        ok = in.numbers("gravity", scene.gravity);
    } else if (head == "ground") {
        scene.hasGround = true;
        ok = in.number("ground", scene.groundHeight);
        while (ok && !in.done()) {
            const std::string_view key = in.word();
            if (key == "friction")
                ok = in.number("friction", scene.groundFriction);
            else if (key == "restitution")
                ok = in.number("restitution", scene.groundRestitution);
            else
                ok = in.fail("\"" + std::string(key) + "\" is not a word the ground takes");
        }
    } else if (head == "duration") {
        ok = in.number("duration", scene.duration);
        // The message states 3600 seconds for kMaxDuration.
        if (ok && !(scene.duration >= 0 && scene.duration <= kMaxDuration))
            ok = in.fail("duration must lie between 0 and 3600 seconds");
    } else if (head == "rate") {
        ok = in.number("rate", scene.rate);
        // Capping rate at the step rate keeps consecutive keyframes at least one step apart, so
        // each shows a different number of steps.
        if (ok && !(scene.rate > 0 && scene.rate <= kStepsPerSecond))
            ok = in.fail("rate must be above 0 and at most 240 (the simulation's steps a second)");
    } else if (const auto kind = bodyKinds().find(head); kind != bodyKinds().end()) {
        BodyDescription body;
        body.kind = kind->second;
        body.line = line;
        ok = readBody(in, body);
        if (ok)
            scene.bodies.push_back(body);
        return ok;
    } else {
        return in.fail("\"" + std::string(head) +
                       "\" is not a statement (gravity, ground, duration, rate, cube, sphere, box, line, orbit, spin)");
    }
    // Settings statements must not carry extra words, e.g. "rate 60 120" fails at "120".
    if (ok && !in.done())
        ok = in.fail("unexpected \"" + std::string(in.word()) + "\" after " + std::string(head));
    return ok;
}

} // namespace

bool parseBakeScene(std::string_view text, BakeScene& scene, std::string& error) {
    // Reset first so nothing from an earlier parse survives; after a failure the scene holds what
    // was read before the bad line.
    scene = BakeScene{};
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline is still read, and a trailing newline adds no extra line.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string_view> words = splitWords(line);
        if (words.empty())
            continue;
        std::string message;
        // The reader's message is local; only the prefixed version reaches error.
        if (!readStatement(std::move(words), lineNumber, scene, message)) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        }
    }
    return true;
}

} // namespace dp::physbake
