// Reading the description file into the timeline.

#include <cstdio>

#include "timeline/demo.h"
#include "timeline/description_blocks.h"
#include "timeline/description_tokens.h"
#include "timeline/timeline_builder.h"

namespace dp {

namespace {

// Formats with "%f", giving six decimals, so 2.5 becomes "2.500000"; used as the text value of a
// declared variable.
std::string formatFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

struct EntryHeader {
    std::string name;
    std::string scripletName;
    float start = -1.0f;
    float end = -1.0f;
    int32_t parameterCount = 0;
    int32_t cameraFlag = 0;
    int32_t kind = 0;
};

// Files older than version 2 have no kind field, so kind stays 0 and every entry without the
// camera flag is read as a scene.
bool readHeader(DescriptionTokens& tokens, int32_t version, EntryHeader& h) {
    if (!tokens.readName(h.name) || !tokens.readName(h.scripletName) || !tokens.readFloat(h.start) ||
        !tokens.readFloat(h.end) || !tokens.readInt(h.parameterCount) || !tokens.readInt(h.cameraFlag))
        return false;
    if (version >= 2 && !tokens.readInt(h.kind))
        return false;
    return true;
}

TimelineEntry entryFromHeader(const EntryHeader& h) {
    TimelineEntry entry;
    entry.name = h.name;
    entry.scripletName = h.scripletName;
    entry.start = h.start;
    entry.end = h.end;
    return entry;
}

} // namespace

bool Demo::load(const std::string& fileName) {
    std::string text;
    if (!backend_->readText(fileName, true, text))
        return false;
    return loadFromText(text);
}

bool Demo::loadFromText(std::string_view text) {
    DescriptionTokens tokens(text);
    int32_t version = 0;
    // If reading the version fails, version stays 0 and the version check below is skipped.
    tokens.readInt(version);
    if (!tokens.failed() && version > 3)
        return false;

    // The old timeline is dropped before anything is read, so a failed load never leaves the
    // previous tracks in place.
    tracks.clear();
    sceneIndex.clear();
    // Whatever was read stays in the timeline, also when the load fails.
    TimelineBuilder builder;
    // The destructor of Publish runs on every return from this point on, so the entries read so
    // far are moved into tracks and indexed even when the load stops early.
    struct Publish {
        Demo& demo;
        TimelineBuilder& builder;
        ~Publish() {
            builder.finish(demo.tracks);
            demo.rebuildSceneIndex();
        }
    } publish{*this, builder};
    int32_t trackCount = 0;
    if (!tokens.readInt(trackCount))
        return false;

    for (int32_t t = 0; t < trackCount; ++t) {
        int32_t entryCount = 0;
        if (!tokens.readInt(entryCount))
            return false;
        for (int32_t e = 0; e < entryCount; ++e) {
            EntryHeader h;
            if (!readHeader(tokens, version, h))
                return false;
            TimelineEntry entry = entryFromHeader(h);
            // The camera flag takes precedence over kind; camera paths, curves and paths read
            // their data block and add no script variables.
            if (h.cameraFlag != 0) {
                entry.isCameraPath = true;
                readKeyList(tokens, entry.cameraPath);
                builder.add(t, std::move(entry));
            } else if (h.kind == 1) {
                entry.isCurve = true;
                readCurveBlock(tokens, entry.curve);
                builder.add(t, std::move(entry));
            } else if (h.kind == 2) {
                entry.isPath = true;
                readKeyList(tokens, entry.cameraPath);
                builder.add(t, std::move(entry));
            } else {
                // A scriplet that cannot be read or does not compile does not stop the load: the
                // entry is still added, with compiled false.
                std::string source;
                bool readable = backend_->readText(h.scripletName, false, source);
                entry.compiled = readable && backend_->compileScene(source, h.name);
                if (!entry.compiled) backend_->sceneSkipped(h.name, h.scripletName, readable);
                builder.add(t, std::move(entry));
                // Every scene gets default transform variables: position and rotation 0, direction
                // along x, up along y and scale 1. callWithSceneTransform reads these back every
                // frame.
                static const char* const kDefaults[][2] = {
                    {"script_pos_x", "0"},  {"script_pos_y", "0"},  {"script_pos_z", "0"},
                    {"script_rot_x", "0"},  {"script_rot_y", "0"},  {"script_rot_z", "0"},
                    {"script_dir_x", "1"},  {"script_dir_y", "0"},  {"script_dir_z", "0"},
                    {"script_up_x", "0"},   {"script_up_y", "1"},   {"script_up_z", "0"},
                    {"script_scal_x", "1"}, {"script_scal_y", "1"}, {"script_scal_z", "1"},
                };
                for (const auto& d : kDefaults)
                    backend_->declareVariable(h.name, d[0], "float", d[1]);
                // The start and end times go in as "%f" text, and the tag names start out empty.
                backend_->declareVariable(h.name, "script_time_start", "float", formatFloat(h.start));
                backend_->declareVariable(h.name, "script_time_end", "float", formatFloat(h.end));
                backend_->declareVariable(h.name, "script_tag_start", "string", "");
                backend_->declareVariable(h.name, "script_tag_end", "string", "");
                // The parameters are read after the defaults are declared, so a parameter value
                // set through setVariable overrides the default of the same name.
                if (!readSceneParameters(tokens, builder, h.name, h.parameterCount))
                    return false;
            }
        }
    }

    // Reached only when every entry was read; a load that fails earlier keeps the previous
    // timeTags.
    timeTags.clear();
    // Only version 3 files carry a table of named times.
    if (version == 3) {
        int32_t tagCount = 0;
        if (!tokens.readInt(tagCount))
            return false;
        for (int32_t i = 0; i < tagCount; ++i) {
            std::string tagName;
            float time = 0.0f;
            if (!tokens.readName(tagName) || !tokens.readFloat(time))
                return false;
            timeTags[tagName] = time;
        }
    }
    // True only when no token read has failed anywhere in the file.
    return !tokens.failed();
}

bool Demo::readSceneParameters(DescriptionTokens& tokens, TimelineBuilder& builder, const std::string& name,
                               int32_t parameterCount) {
    // Parameters go to the entry the name now finds: the last of that name in
    // walk order, which need not be the one just read.
    for (int32_t i = 0; i < parameterCount; ++i) {
        std::string parameter;
        std::string value;
        if (!tokens.readName(parameter) || !tokens.readParameterValue(value))
            return false;
        // The lookup is repeated for each parameter; when no entry has the name, the flags and
        // tags go to fallbackEntry.
        TimelineEntry* found = builder.lastNamed(name);
        TimelineEntry& entry = found ? *found : fallbackEntry;
        // The __locked and __disabled parameters only set entry flags and are not passed to the
        // script; the two tag parameters set both the variable and the tag kept on the entry.
        if (parameter == "__locked") {
            entry.locked = true;
        } else if (parameter == "__disabled") {
            entry.enabled = false;
        } else {
            backend_->setVariable(name, parameter, value);
            if (parameter == "script_tag_start")
                entry.tagStart = value;
            else if (parameter == "script_tag_end")
                entry.tagEnd = value;
        }
    }
    return true;
}

} // namespace dp
