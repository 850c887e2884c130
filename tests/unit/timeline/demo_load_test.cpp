/*
 * Tests Demo's loader through a DemoLoad fixture that pairs a runtime with a FakeDemoBackend
 * holding a.as, b.as and a bad.as whose source the backend marks bad. The text is
 * whitespace-separated numbers and words: a version from 1 to 3, a track count, and for each track
 * an entry count and entries. Each entry has a header of name, scriplet, start, end, parameter
 * count, camera flag and, from version 2, a kind, followed by a key list, a curve block or, for
 * scenes, parameter lines; version 3 ends with time tags. The tests cover entry kinds, ordering,
 * the name index, scene variables, key and curve blocks, and failing input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "fake_demo_backend.h"
#include "timeline/demo.h"

namespace dp {
namespace {

class DemoLoad : public ::testing::Test {
protected:
    DemoLoad() {
        backend.files["a.as"] = "source a";
        backend.files["b.as"] = "source b";
        backend.files["bad.as"] = "broken";
        backend.badSources.insert("broken");
    }
    bool load(const std::string& text) { return demo.loadFromText(text); }
    TimelineEntry& at(int32_t t, int32_t p) { return demo.entryAt(t, p); }
    TimelineEntry& named(const std::string& name) {
        auto loc = demo.findEntry(name);
        return demo.entryAt(loc.first, loc.second);
    }

    Runtime rt;
    FakeDemoBackend backend;
    Demo demo{rt, backend};
};

TEST_F(DemoLoad, NewDemoHoldsTheDemoPathCameraPath) {
    // A new demo, before any load, holds one track whose only entry is the camera path DemoPath.
    ASSERT_EQ(demo.tracks.size(), 1u);
    const TimelineEntry& e = at(0, 0);
    EXPECT_EQ(e.name, "DemoPath");
    EXPECT_TRUE(e.isCameraPath);
    EXPECT_EQ(e.start, 0.0f);
    EXPECT_EQ(e.end, 45.0f);
    ASSERT_EQ(e.cameraPath.keys.size(), 2u);
    EXPECT_EQ(e.cameraPath.keys[1].time, 30.0f);
    EXPECT_EQ(e.cameraPath.targetMode, 1);
    EXPECT_EQ(demo.findEntry("DemoPath"), (Demo::Location{0, 0}));
    EXPECT_EQ(demo.findEntry("nothing"), demo.notFound);
    // entryAt outside the tracks or a track's entries, negative indices included, returns a
    // placeholder entry rather than failing; these checks show its name NoScene and its scriplet
    // NoScriplet.
    EXPECT_EQ(at(3, 0).name, "NoScene");
    EXPECT_EQ(at(0, 1).scripletName, "NoScriplet");
    EXPECT_EQ(at(-1, 0).name, "NoScene");
    // Constructing the Demo registers it in the runtime.
    EXPECT_EQ(rt.demo, &demo);
}

// The cam header is followed at once by its key count 2 and two keys of fourteen numbers:
// interpolation, time, tangent scale, position, target, up, near and far.
TEST_F(DemoLoad, VersionOneHasNoKindField) {
    // name scriplet start end parameterCount cameraFlag
    ASSERT_TRUE(load("1 1 2\n"
                     "cam x 0 10 0 1 2  0 0 1  0 0 0  0 0 0  0 1 0  0.1 100  1 5 1  2 3 0  0 0 0  0 1 0  0.5 50\n"
                     "s a.as 0 10 0 0\n"));
    EXPECT_TRUE(named("cam").isCameraPath);
    EXPECT_TRUE(named("s").isScene());
    EXPECT_TRUE(named("s").compiled);
    // The loaded file replaces the default track, so DemoPath is gone and its lookup lands on the
    // placeholder.
    EXPECT_EQ(named("DemoPath").name, "NoScene"); // load removed it
}

TEST_F(DemoLoad, KindAndCameraFlagPickTheEntryKind) {
    // Kind 2 makes a path, kind 1 a curve and other kinds a scene, but camera flag 1 makes a
    // camera path whatever the kind; the counts 3 and 5 in the c and k headers read no parameter
    // lines.
    ASSERT_TRUE(load("2 1 4\n"
                     "p x 0 10 0 0 2  0\n"                 // path with no keys
                     "c x 0 10 3 1 2  0\n"                 // camera flag wins over kind
                     "k x 0 10 5 0 1  1 0\n"               // curve; parameterCount ignored
                     "s a.as 0 10 0 0 7\n"));              // any other kind: scene
    EXPECT_TRUE(named("p").isPath);
    EXPECT_TRUE(named("p").cameraPath.keys.empty());
    EXPECT_TRUE(named("c").isCameraPath);
    EXPECT_FALSE(named("c").isPath);
    EXPECT_TRUE(named("k").isCurve);
    EXPECT_TRUE(named("s").isScene());
}

TEST_F(DemoLoad, EntriesSortByStartAndKeepFileOrderOnTies) {
    ASSERT_TRUE(load("2 1 4\n"
                     "five a.as 5 9 0 0 0\n"
                     "two a.as 2 9 0 0 0\n"
                     "twoB b.as 2 9 0 0 0\n"
                     "zero a.as 0 9 0 0 0\n"));
    // The sort by start is stable: twoB stays after two, which came first in the file.
    const auto& entries = demo.tracks[0].entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "zero");
    EXPECT_EQ(entries[1].name, "two");
    EXPECT_EQ(entries[2].name, "twoB");
    EXPECT_EQ(entries[3].name, "five");
    EXPECT_EQ(demo.findEntry("five"), (Demo::Location{0, 3}));
}

TEST_F(DemoLoad, AddEntryOrdersByStartAndRebuildsTheIndex) {
    auto entry = [](const char* name, float start) {
        TimelineEntry e;
        e.name = name;
        e.start = start;
        return e;
    };
    // addEntry returns the index within the track; adding to track 2 of a one-track demo grows it
    // to three tracks.
    EXPECT_EQ(demo.addEntry(2, entry("late", 5)), 0);
    EXPECT_EQ(demo.addEntry(2, entry("early", 1)), 0);
    EXPECT_EQ(demo.addEntry(2, entry("tie", 5)), 2); // after the equal start
    EXPECT_EQ(demo.tracks.size(), 3u);
    // "late" sits at 1 once "early" has gone in before it, so the index is rebuilt after each add.
    EXPECT_EQ(demo.findEntry("late"), (Demo::Location{2, 1}));
    EXPECT_EQ(demo.findEntry("DemoPath"), (Demo::Location{0, 0}));
    // A second "late" in track 1 does not take the name, because track 2 is walked after it.
    EXPECT_EQ(demo.addEntry(1, entry("late", 0)), 0);
    EXPECT_EQ(demo.findEntry("late"), (Demo::Location{2, 1})); // the last in walk order wins
}

TEST_F(DemoLoad, EmptyLeadingTrackStaysAndTrailingEmptyTracksDoNotExist) {
    // Three tracks with 0, 1 and 0 entries: the leading empty track is kept, the trailing one is
    // never created.
    ASSERT_TRUE(load("2 3 0 1 s a.as 0 1 0 0 0 0"));
    ASSERT_EQ(demo.tracks.size(), 2u);
    EXPECT_TRUE(demo.tracks[0].entries.empty());
    EXPECT_EQ(demo.findEntry("s"), (Demo::Location{1, 0}));
}

TEST_F(DemoLoad, SceneParameters) {
    ASSERT_TRUE(load("2 1 2\n"
                     "s a.as 1 4 5 0 0\n"
                     "speed 2.5\r\n"
                     "__locked whatever\n"
                     "script_tag_start intro_end\n"
                     "label two words \r\n"
                     "empty\n"
                     "off b.as 2 3 1 0 0\n"
                     "__disabled and the rest is dropped\n"));
    // A parameter line is a name and the rest of the line as its value: the \r is removed, but the
    // trailing space of "two words " stays, and a bare name gives an empty value.
    TimelineEntry& s = named("s");
    EXPECT_TRUE(s.locked);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.tagStart, "intro_end");
    EXPECT_EQ(s.tagEnd, "");
    auto& vars = backend.variables["s"];
    EXPECT_EQ(vars["speed"].value, "2.5");
    // 2.5 is given type float, and intro_end type string.
    EXPECT_EQ(vars["speed"].type, "float");
    EXPECT_EQ(vars["label"].value, "two words ");
    EXPECT_EQ(vars["empty"].value, "");
    EXPECT_EQ(vars["script_tag_start"].value, "intro_end");
    EXPECT_EQ(vars["script_tag_start"].type, "string");
    // __locked and __disabled lines set flags and are not passed on as variables; the words after
    // them do not matter.
    EXPECT_EQ(vars.count("__locked"), 0u);
    EXPECT_FALSE(named("off").enabled);
    // A disabled scene is still compiled.
    EXPECT_TRUE(named("off").compiled);
    EXPECT_EQ(backend.variables["off"].count("__disabled"), 0u);
}

TEST_F(DemoLoad, SceneVariablesAreDeclaredInOrderBeforeParameters) {
    // All on one line: start 1.5, end −1 and one parameter line.
    ASSERT_TRUE(load("2 1 1 s a.as 1.5 -1 1 0 0\nscript_pos_x 3\n"));
    std::vector<std::string> expected = {
        "s.script_pos_x=0",  "s.script_pos_y=0",  "s.script_pos_z=0",  "s.script_rot_x=0",
        "s.script_rot_y=0",  "s.script_rot_z=0",  "s.script_dir_x=1",  "s.script_dir_y=0",
        "s.script_dir_z=0",  "s.script_up_x=0",   "s.script_up_y=1",   "s.script_up_z=0",
        "s.script_scal_x=1", "s.script_scal_y=1", "s.script_scal_z=1", "s.script_time_start=1.500000",
        "s.script_time_end=-1.000000", "s.script_tag_start=", "s.script_tag_end=",
    };
    // The nineteen script_ variables are declared first, in this order, with times printed to six
    // decimals; only then does the parameter set script_pos_x to 3.
    EXPECT_EQ(backend.declarations, expected);
    EXPECT_EQ(backend.variables["s"]["script_pos_x"].value, "3");
}

TEST_F(DemoLoad, ScripletsCompileOncePerSceneAndFailuresDoNotFailTheLoad) {
    ASSERT_TRUE(load("2 1 4\n"
                     "one a.as 0 1 0 0 0\n"
                     "two a.as 0 1 0 0 0\n"
                     "broken bad.as 0 1 0 0 0\n"
                     "missing nowhere.as 0 1 0 0 0\n"));
    // The backend records compiled scenes by entry name; a.as serves both one and two, while the
    // bad source and the absent file compile nothing and the load still succeeds.
    EXPECT_EQ(backend.compiled, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(named("one").compiled);
    EXPECT_FALSE(named("broken").compiled);
    EXPECT_FALSE(named("missing").compiled);
}

TEST_F(DemoLoad, TimeTags) {
    // Version 3 ends with a tag count and that many pairs of name and time.
    ASSERT_TRUE(load("3 1 1 s a.as 0 1 0 0 0\n3 intro 4.5 outro 9 intro 5"));
    EXPECT_EQ(demo.timeTags.size(), 2u);
    EXPECT_EQ(demo.timeTags["intro"], 5.0f); // the later pair wins
    EXPECT_EQ(demo.timeTags["outro"], 9.0f);

    EXPECT_TRUE(load("3 1 1 s a.as 0 1 0 0 0\n0"));
    EXPECT_TRUE(demo.timeTags.empty());
    EXPECT_FALSE(load("3 1 1 s a.as 0 1 0 0 0\n"));        // no tag count
    EXPECT_TRUE(load("2 1 1 s a.as 0 1 0 0 0\n trailing words 1 2 3")); // nothing more is read
}

TEST_F(DemoLoad, KeyListWithoutMarkerUsesVersionZeroAndModeZero) {
    // head 2: two keys of interpolation, time, tangentScale, position, target, up, near, far.
    ASSERT_TRUE(load("2 1 1 c x 0 10 0 1 0\n"
                     "2\n"
                     "0 0 1  0 0 0  0 0 1  0 1 0  0.5 50\n"
                     "1 4 2  3 4 0  0 0 1  0 1 0  1 60\n"));
    const KeyedPath& path = named("c").cameraPath;
    EXPECT_EQ(path.targetMode, 0);
    ASSERT_EQ(path.keys.size(), 2u);
    const PathKey& k = path.keys[1];
    EXPECT_EQ(k.interpolation, 1);
    EXPECT_EQ(k.time, 4.0f);
    EXPECT_EQ(k.tangentScale, 2.0f);
    EXPECT_EQ(k.position.x, 3.0f);
    EXPECT_EQ(k.nearPlane, 1.0f);
    EXPECT_EQ(k.farPlane, 60.0f);
    EXPECT_EQ(k.fov, 45.0f);        // not in the file: the default key's
    EXPECT_EQ(k.aspectScale, 1.0f);
    // Both keys get 5, the distance from (0, 0, 0) to (3, 4, 0).
    EXPECT_FLOAT_EQ(path.keys[0].segmentLength, 5.0f);
    EXPECT_FLOAT_EQ(path.keys[1].segmentLength, 5.0f);
    // position - target, normalised
    EXPECT_FLOAT_EQ(path.keys[1].viewDirection.x, 3.0f / std::sqrt(26.0f));
    EXPECT_FLOAT_EQ(path.keys[1].viewDirection.z, -1.0f / std::sqrt(26.0f));
}

TEST_F(DemoLoad, KeyVersionsAddFovAspectAndPathTargets) {
    struct Case {
        const char* keys; // after "-1 "
        int32_t mode;
        float fov, aspect;
        D3DXVECTOR3 from, to;
    } cases[] = {
        // keyVersion 2: fov only
        {"2 1 1  0 0 1 0 0 0 0 0 0 0 1 0 0.1 100 30", 1, 30, 1, {0, 0, 0}, {0, 0, 0}},
        // keyVersion 3: fov and aspect
        {"3 0 1  0 0 1 0 0 0 0 0 0 0 1 0 0.1 100 30 2", 0, 30, 2, {0, 0, 0}, {0, 0, 0}},
        // keyVersion 3, mode 3: no targetFrom below version 4
        {"3 3 1  0 0 1 0 0 0 0 0 0 0 1 0 0.1 100 30 2", 3, 30, 2, {0, 0, 0}, {0, 0, 0}},
        // keyVersion 4, mode 3: targetFrom in each key, the last wins
        {"4 3 2  0 0 1 0 0 0 0 0 0 0 1 0 1 1 1 0.1 100 30 2"
         "       0 5 1 1 0 0 0 0 0 0 1 0 7 8 9 0.1 100 30 2",
         3, 30, 2, {7, 8, 9}, {0, 0, 0}},
        // keyVersion 4, mode 4: targetFrom and targetTo
        {"4 4 1  0 0 1 0 0 0 0 0 0 0 1 0 1 2 3 4 5 6 0.1 100 30 2", 4, 30, 2, {1, 2, 3}, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        // After the -1 marker come the key version, the target mode and the key count; version 2
        // adds fov after the far plane, version 3 adds aspect after that, and version 4 adds
        // targetFrom after the up vector in modes 3 and 4, plus targetTo in mode 4.
        std::string text = std::string("2 1 1 c x 0 10 0 1 0 -1 ") + c.keys;
        ASSERT_TRUE(load(text)) << c.keys;
        const KeyedPath& path = named("c").cameraPath;
        EXPECT_EQ(path.targetMode, c.mode) << c.keys;
        EXPECT_EQ(path.keys.back().fov, c.fov) << c.keys;
        EXPECT_EQ(path.keys.back().aspectScale, c.aspect) << c.keys;
        EXPECT_EQ(path.targetFrom, c.from) << c.keys;
        EXPECT_EQ(path.targetTo, c.to) << c.keys;
    }
}

TEST_F(DemoLoad, SegmentLengthsAverageNeighboursAndOneKeyKeepsZero) {
    ASSERT_TRUE(load("2 1 2\n"
                     "three x 0 10 0 0 2  3\n"
                     "  0 0 1  0 0 0  0 0 0  0 1 0  1 2\n"
                     "  0 1 1  3 0 0  0 0 0  0 1 0  1 2\n"
                     "  0 2 1  3 4 0  0 0 0  0 1 0  1 2\n"
                     "one x 0 10 0 0 2  1\n"
                     "  0 0 1  5 0 0  0 0 0  0 1 0  1 2\n"));
    const auto& keys = named("three").cameraPath.keys;
    // Positions (0, 0, 0), (3, 0, 0) and (3, 4, 0) are 3 and 4 apart; the end keys take their one
    // neighbour's distance and the middle key the average, 3.5.
    EXPECT_FLOAT_EQ(keys[0].segmentLength, 3.0f);
    EXPECT_FLOAT_EQ(keys[1].segmentLength, 3.5f);
    EXPECT_FLOAT_EQ(keys[2].segmentLength, 4.0f);
    ASSERT_EQ(named("one").cameraPath.keys.size(), 1u);
    EXPECT_EQ(named("one").cameraPath.keys[0].segmentLength, 0.0f);
}

TEST_F(DemoLoad, CurveBlocks) {
    ASSERT_TRUE(load("2 1 2\n"
                     "v1 x 0 1 0 0 1  1 2  0 0 1  1 10 1\n"
                     "v2 x 0 1 0 0 1  2 0 1  0.5 3 2\n"));
    // v1's block is 1, a count of 2 and two points with no easing field, and it reads back easing
    // 1; v2's block 2, 0, 1 puts easing 0 before a count of one.
    const Curve& v1 = named("v1").curve;
    EXPECT_EQ(v1.easing, 1);
    ASSERT_EQ(v1.points.size(), 2u);
    EXPECT_EQ(v1.points[1].y, 10.0f);
    const Curve& v2 = named("v2").curve;
    EXPECT_EQ(v2.easing, 0);
    ASSERT_EQ(v2.points.size(), 1u);
    EXPECT_EQ(v2.points[0].weight, 2.0f);
}

TEST_F(DemoLoad, DuplicateNamesResolveToTheLastEntry) {
    ASSERT_TRUE(load("2 2 1 s a.as 0 1 0 0 0 1 s b.as 0 1 1 0 0\n__locked\n"));
    // Both tracks hold an s; the index holds the one in track 1, and its parameter line locked
    // only that one.
    EXPECT_EQ(demo.findEntry("s"), (Demo::Location{1, 0}));
    EXPECT_FALSE(at(0, 0).locked);
    EXPECT_TRUE(at(1, 0).locked);
}

TEST_F(DemoLoad, ParametersGoToTheLastEntryOfThatNameInWalkOrder) {
    // The second "s" starts earlier, so it sorts before the first: its
    // parameter lines go to the first one, which the name finds.
    ASSERT_TRUE(load("2 1 2 s a.as 5 9 0 0 0 s b.as 2 9 1 0 0\n__locked\n"));
    EXPECT_EQ(at(0, 0).start, 2.0f);
    EXPECT_FALSE(at(0, 0).locked);
    EXPECT_TRUE(at(0, 1).locked);
    EXPECT_EQ(demo.findEntry("s"), (Demo::Location{0, 1}));
}

TEST_F(DemoLoad, EntriesReadBeforeAFailureStay) {
    // The second track's entry is cut off after its start: the load fails, but s, already read,
    // stays findable.
    EXPECT_FALSE(load("2 2 1 s a.as 0 1 0 0 0 1 t a.as 0"));
    EXPECT_EQ(demo.findEntry("s"), (Demo::Location{0, 0}));
    EXPECT_EQ(demo.findEntry("t"), demo.notFound);
}

TEST_F(DemoLoad, ManyEntriesInFallingStartOrder) {
    // Starts fall from 3000 to 1, so the sort reverses the whole file.
    std::string text = "2 1 3000\n";
    for (int i = 3000; i > 0; --i)
        text += "k" + std::to_string(i) + " x " + std::to_string(i) + " 9999 0 0 1 1 0\n";
    ASSERT_TRUE(load(text));
    const auto& entries = demo.tracks[0].entries;
    ASSERT_EQ(entries.size(), 3000u);
    EXPECT_EQ(entries.front().name, "k1");
    EXPECT_EQ(entries.back().name, "k3000");
    // k1500 has start 1500 and lands at index 1499.
    EXPECT_EQ(demo.findEntry("k1500"), (Demo::Location{0, 1499}));
}

TEST_F(DemoLoad, BadInputFailsWithoutCrashingOrHuge) {
    std::string longLine = "2 1 1 s a.as 0 1 1 0 0\nname " + std::string(1100, 'x') + "\n";
    std::string longName = "2 1 1 " + std::string(1024, 'n') + " a.as 0 1 0 0 0\n";
    // Every case must fail: counts far beyond what the text holds, missing fields, a word where a
    // number goes, a parameter line of 1100 characters, a 1024-character name and raw bytes.
    const std::string cases[] = {
        "",
        "4 1 0",                                    // version above 3
        "2",                                        // no track count
        "2 1",                                      // no entry count
        "2 1 1 s a.as 0",                           // truncated header
        "2 1 1 s a.as zero 1 0 0 0",                // missing number
        "2 2000000000 0 0",                         // track count the file cannot hold
        "2 1 2000000000 s a.as 0 1 0 0 0",          // entry count likewise
        "2 1 1 c x 0 1 0 1 0 2000000000 0 0 1",     // key count likewise
        "2 1 1 c x 0 1 0 1 0 -1 3 1 2000000000 0",  // with the marker
        "2 1 1 c x 0 1 0 1 0 -1 3 1 -5",            // negative key count
        "2 1 1 k x 0 1 0 0 1 2 0 2000000000 1 2 3", // point count likewise
        "2 1 1 s a.as 0 1 2000000000 0 0\np 1\n",   // parameter lines likewise
        "3 1 1 s a.as 0 1 0 0 0 2000000000 t 1",    // tag count likewise
        "2 1 1 s a.as 0 1 2 0 0\nonly 1\n",         // a parameter line missing
        longLine,
        longName,
        std::string("\x01\xff\x7f garbage \x80", 13),
        "2 1 1 c x 0 1 0 1 0 2 0 0 1 0 0 0 0 0 0 0 1 0 1 2", // second key missing
    };
    for (const auto& text : cases)
        EXPECT_FALSE(load(text)) << text.substr(0, 60);
}

TEST_F(DemoLoad, NegativeLoopCountsReadNothing) {
    // A negative count reads nothing and the load still succeeds: no tracks here, and below no
    // entries and no points.
    EXPECT_TRUE(load("2 -3"));
    EXPECT_TRUE(demo.tracks.empty());
    EXPECT_TRUE(load("2 1 -1"));
    EXPECT_TRUE(load("2 1 1 k x 0 1 0 0 1 1 -4"));
    EXPECT_TRUE(named("k").curve.points.empty());
}

TEST_F(DemoLoad, ReadsTheNamedFileThroughTheBackend) {
    backend.files["main.demo"] = "2 1 1 s a.as 0 1 0 0 0";
    // load reads the named file's text from the backend, and an absent file fails.
    EXPECT_TRUE(demo.load("main.demo"));
    EXPECT_EQ(demo.findEntry("s"), (Demo::Location{0, 0}));
    EXPECT_FALSE(demo.load("absent.demo"));
}

} // namespace
} // namespace dp
