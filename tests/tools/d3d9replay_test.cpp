// d3d9replay driven as a user would: small case files of our own that must
// pass, must fail on a known wrong colour, or are malformed; and the reader
// on its own for the value and vertex rules a replay depends on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/d3d9replay/case_reader.h"

namespace fs = std::filesystem;
using namespace dp::replay;

namespace {

// Result of one run of the tool: exitCode stays -1 unless the process exited normally, and out and
// err hold whatever it wrote to stdout and stderr.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Reads the whole file in binary mode so the tool's output is compared byte for byte, with no
// newline translation.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps an argument in single quotes for the POSIX shell, so spaces and other shell characters in
// paths reach the tool unchanged. Each embedded quote becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Builds a complete case file around a list of case objects. The caller supplies the commas
// between cases.
std::string caseFile(const std::string& cases) {
    return R"({"format": "d3d9-ffp-conformance/1", "cases": [)" + cases + "]}";
}

// A red target with a green pre-transformed quad over its left half.
std::string scene(const std::string& id, const std::string& probes, const std::string& extra = "") {
    // The green quad covers x 0 to 320 over the red clear. extra is spliced in raw before "steps",
    // so it must end with ", ". probes is appended after the EndScene step, so it must start with
    // a comma.
    return R"({"id": ")" + id + R"(", "feature": "clear", "from": "ours", )" + extra + R"("steps": [
      {"op": "Clear", "flags": "D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER", "color": "0xffff0000", "z": 1.0, "stencil": 0},
      {"op": "SetRenderState", "state": "D3DRS_LIGHTING", "value": "FALSE"},
      {"op": "SetFVF", "fvf": "D3DFVF_XYZRHW|D3DFVF_DIFFUSE"},
      {"op": "BeginScene"},
      {"op": "DrawPrimitiveUP", "type": "D3DPT_TRIANGLESTRIP", "count": 2, "vertices": [
        [0.0, 0.0, 0.5, 1.0, "0xff00ff00"], [320.0, 0.0, 0.5, 1.0, "0xff00ff00"],
        [0.0, 480.0, 0.5, 1.0, "0xff00ff00"], [320.0, 480.0, 0.5, 1.0, "0xff00ff00"]]},
      {"op": "EndScene"})" +
           probes + "]}";
}

// Starts with a comma to suit scene(). The grid starting at x 318 straddles the quad's right edge:
// pixel centres 318.5 and 319.5 lie inside the quad and read green, while 320.5 lies outside and
// reads the red clear.
const std::string kGoodProbes = R"(,
      {"op": "Probe", "x": 100, "y": 100, "expect": ["0x0000ff00"], "tolerance": 0},
      {"op": "ProbeRegion", "rect": [330, 0, 640, 480], "expect": ["0xffff0000"], "mask": "0xffffffff"},
      {"op": "ProbeGrid", "x": 318, "y": 10, "rows": [["0x0000ff00", "0x0000ff00", "0x00ff0000"]]})";

// Each test gets its own temporary directory for case files, pictures and captured output, and the
// directory is removed afterwards.
class D3d9Replay : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the directory
        // it made.
        std::string pattern = (fs::temp_directory_path() / "dp-d3d9replay-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Returns the full path for use as a tool argument. A repeated name overwrites the earlier
    // file, which the malformed-file loop relies on.
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the tool runs.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    // Runs the tool through the shell with stdin from /dev/null, so it cannot wait for input.
    // Stdout and stderr go to files that each run overwrites, so a ToolRun only sees its own
    // output.
    ToolRun run(const std::vector<std::string>& args) {
        std::string command = quote(D3D9REPLAY_PATH);
        for (const std::string& a : args) command += " " + quote(a);
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        command += " >" + quote(out.string()) + " 2>" + quote(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        ToolRun r;
        // A tool killed by a signal yields -1, which no test accepts as a pass.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
};

// With --png the tool writes one picture per case into the given directory, named after the case
// id with a -0 suffix.
TEST_F(D3d9Replay, PassingCaseOnTheGlDeviceWritesItsPicture) {
    const std::string file = write("pass.json", caseFile(scene("green_left", kGoodProbes)));
    const ToolRun r = run({"--png", (dir / "pictures").string(), file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pass green_left\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 passed"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "pictures" / "green_left-0.png"));
}

// A probe mismatch gives exit code 1 and a line that names the case, the pixel, the label, the
// expected colour with its tolerance, and the colour actually read.
TEST_F(D3d9Replay, WrongColourFailsWithThePixelAndBothColours) {
    const std::string file = write("fail.json", caseFile(scene("blue_right", R"(,
      {"op": "Probe", "x": 500, "y": 100, "expect": ["0x000000ff"], "tolerance": 1, "label": "right half"})")));
    const ToolRun r = run({file});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("FAIL blue_right: (500, 100) [right half] expected 0x000000ff (tolerance 1) got 0x00ff0000"),
              std::string::npos)
        << r.out;
}

// Three cases share one file. Exit code 0 shows that a condition-switched pass, a tolerated
// "broken" result and a skip for an unmet requirement all count as acceptable.
TEST_F(D3d9Replay, ConditionsBrokenResultsAndRequirementsDecideWhatIsAccepted) {
    const std::string cases =
        // A failed step (Clear with a null list and a count) switches the expectation.
        scene("step_failed", R"(,
      {"op": "Clear", "count": 1, "rects": null, "flags": "D3DCLEAR_TARGET", "color": "0xff0000ff", "z": 0.0,
       "stencil": 0, "id": "bad_clear"},
      {"op": "Probe", "x": 500, "y": 10, "expect": ["0x000000ff"], "cond": [{"if": {"step_failed": "bad_clear"},
       "expect": ["0x00ff0000"]}]})") +
        "," +
        // A result only some drivers give is tolerated and said so.
        scene("tolerated", R"(,
      {"op": "Probe", "x": 500, "y": 10, "expect": ["0x000000ff"], "broken": ["0x00ff0000"]})") +
        "," + scene("needs_huge_points", kGoodProbes, R"("requires": ["MaxPointSize>=100000"], )");
    const ToolRun r = run({write("cond.json", caseFile(cases))});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pass step_failed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pass tolerated (tolerated: (500, 10) gave 0x00ff0000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("skip needs_huge_points: the device lacks MaxPointSize>=100000"), std::string::npos) << r.out;
}

TEST_F(D3d9Replay, ExpectedFailuresAreReportedAndMustStillFail) {
    const std::string file =
        write("mixed.json", caseFile(scene("good", kGoodProbes) + "," + scene("bad", R"(,
      {"op": "Probe", "x": 500, "y": 100, "expect": ["0x000000ff"]})")));
    // The expected-failures list holds "id: reason" lines, and # starts a comment. A listed case
    // that fails is reported as xfail with its reason and does not fail the run.
    ToolRun r = run({"--expected-failures", write("xfail.txt", "# known\nbad: draws red where blue is due\n"), file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("xfail bad: (500, 100) expected 0x000000ff got 0x00ff0000 [expected: draws red where blue is due]"),
              std::string::npos)
        << r.out;

    // A listed case that passes is reported as XPASS and makes the run fail with exit code 1.
    r = run({"--expected-failures", write("xpass.txt", "good: was broken once\nbad: still broken\n"), file});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("XPASS good"), std::string::npos) << r.out;

    // Naming a case the file lacks is a usage error with exit code 2, and the message quotes the
    // unknown id.
    r = run({"--expected-failures", write("unknown.txt", "gone: no such case\n"), file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("\"gone\""), std::string::npos) << r.err;

    // A line with no reason is also rejected with exit code 2, and the message gives its line
    // number.
    r = run({"--expected-failures", write("noreason.txt", "bad\n"), file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST_F(D3d9Replay, TraceDeviceChecksCallsAndReadBack) {
    const std::string file = write("pass.json", caseFile(scene("green_left", kGoodProbes)));
    // The same passing scene under --trace must give the same verdict as on the default device.
    const ToolRun r = run({"--trace", file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pass green_left\n"), std::string::npos) << r.out;
}

TEST_F(D3d9Replay, MalformedFilesNameTheCaseAndTheCall) {
    struct Bad {
        const char* what;
        std::string file;
        const char* message;
    };
    // The case id "broken" lets the messages be checked for the case name. The step text may hold
    // several comma-separated steps, and steps are numbered from 1.
    auto oneStep = [](const std::string& step) {
        return caseFile(R"({"id": "broken", "steps": [)" + step + "]}");
    };
    const Bad bad[] = {
        {"not JSON", "{\"format\": ", "not a JSON file"},
        {"other format", R"({"format": "something/2", "cases": []})", "unknown format \"something/2\""},
        {"unknown call", oneStep(R"({"op": "SetRenderStat"})"), "case \"broken\", step 1 (SetRenderStat): unknown call"},
        {"unknown state", oneStep(R"({"op": "SetRenderState", "state": "D3DRS_NOPE", "value": 1})"),
         "step 1 (SetRenderState): unknown render state \"D3DRS_NOPE\""},
        {"stage state where a render state is due",
         oneStep(R"({"op": "SetRenderState", "state": "D3DTSS_COLOROP", "value": 1})"), "unknown render state"},
        {"unknown value", oneStep(R"({"op": "SetRenderState", "state": "D3DRS_ZFUNC", "value": "D3DCMP_SOMETIMES"})"),
         "unknown name \"D3DCMP_SOMETIMES\""},
        {"missing member", oneStep(R"({"op": "SetTextureStageState", "stage": 0, "value": 1})"), "missing \"type\""},
        {"short vertex", oneStep(R"({"op": "SetFVF", "fvf": "D3DFVF_XYZ|D3DFVF_DIFFUSE"},
          {"op": "DrawPrimitiveUP", "type": "D3DPT_TRIANGLELIST", "count": 1,
           "vertices": [[0, 0, 0, "0xff000000"], [0, 0, 0, "0xff000000"], [0, 0, 0]]})"),
         "step 2 (DrawPrimitiveUP): a vertex has 3 members, fewer than its FVF needs"},
        {"too few vertices", oneStep(R"({"op": "SetFVF", "fvf": "D3DFVF_XYZ"},
          {"op": "DrawPrimitiveUP", "type": "D3DPT_TRIANGLELIST", "count": 2, "vertices": [[0, 0, 0], [0, 0, 0], [0, 0, 0]]})"),
         "fewer vertices than the primitive count needs"},
        {"draw without FVF", oneStep(R"({"op": "DrawPrimitiveUP", "type": "D3DPT_POINTLIST", "count": 1, "vertices": [[0, 0, 0]]})"),
         "a draw before any SetFVF"},
        {"index outside", oneStep(R"({"op": "SetFVF", "fvf": "D3DFVF_XYZ"},
          {"op": "DrawIndexedPrimitiveUP", "type": "D3DPT_TRIANGLELIST", "count": 1, "min_index": 0, "num_vertices": 3,
           "indices": [0, 1, 7], "index_format": "D3DFMT_INDEX16", "vertices": [[0, 0, 0], [0, 0, 0], [0, 0, 0]]})"),
         "an index lies outside"},
        {"texture never made", oneStep(R"({"op": "SetTexture", "stage": 0, "texture": "t"})"),
         "nothing named \"t\" was made before"},
        {"texel rows of the wrong size", oneStep(R"({"op": "CreateTexture", "name": "t", "width": 2, "height": 2,
          "levels": 1, "usage": 0, "format": "D3DFMT_A8R8G8B8", "pool": "D3DPOOL_MANAGED",
          "data": [{"kind": "texels", "rows": [["0xff000000"]]}]})"),
         "level 0 needs 2 texel rows"},
        {"huge texture", oneStep(R"({"op": "CreateTexture", "name": "t", "width": 8192, "height": 8192, "levels": 1,
          "usage": 0, "format": "D3DFMT_A8R8G8B8", "pool": "D3DPOOL_MANAGED"})"),
         "too large"},
        {"condition on a later step", oneStep(R"({"op": "Probe", "x": 0, "y": 0, "expect": ["0x0"],
          "cond": [{"if": {"step_failed": "later"}, "expect": ["0x1"]}]}, {"op": "BeginScene", "id": "later"})"),
         "no earlier step has the id \"later\""},
        {"unknown capability", oneStep(R"({"op": "BeginScene", "requires": ["RasterCaps:D3DPRASTERCAPS_NOPE"]})"),
         "unknown capability flag"},
    };
    // Every malformed file must give exit code 2, put its message on stderr and leave stdout
    // empty.
    for (const Bad& b : bad) {
        const ToolRun r = run({write("bad.json", b.file)});
        EXPECT_EQ(r.exitCode, 2) << b.what << "\n" << r.out;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << b.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << b.what;  // nothing runs when a file is damaged
    }
}

// --- the reader on its own ---

const Step& onlyStep(const CaseFile& f) { return f.cases.at(0).steps.back(); }

// Parses a single case with id "c" built from the given steps. A parse failure is reported through
// EXPECT, and f is returned anyway.
CaseFile read(const std::string& steps) {
    CaseFile f;
    std::string error;
    EXPECT_TRUE(readCaseFile(caseFile(R"({"id": "c", "steps": [)" + steps + "]}"), f, error)) << error;
    return f;
}

// Worked values: D3DTA_TEXTURE 0x2 | D3DTA_COMPLEMENT 0x10 = 0x12; D3DFVF_XYZ 0x2 | D3DFVF_TEX1
// 0x100 = 0x102, plus TEXCOORDSIZE3(0) = 1 << 16; TEXCOORDSIZE1(2) puts 3 at bit 16 + 2*2 = 20.
TEST(D3d9ReplayReader, ValuesJoinNamesHexAndMacros) {
    struct Row {
        const char* value;
        DWORD expected;
    };
    const Row rows[] = {
        {R"("D3DTA_TEXTURE|D3DTA_COMPLEMENT")", 0x12},
        {R"("D3DTA_CURRENT | D3DTA_ALPHAREPLICATE")", 0x21},
        {R"("0x80a1b2c3")", 0x80a1b2c3},
        {R"("TRUE")", 1},
        {"7", 7},
        {R"j("D3DFVF_XYZ|D3DFVF_TEX1|D3DFVF_TEXCOORDSIZE3(0)")j", 0x102 | (1u << 16)},
        {R"j("D3DFVF_TEXCOORDSIZE1(2)")j", 3u << 20},
    };
    for (const Row& r : rows) {
        const CaseFile f =
            read(std::string(R"({"op": "SetTextureStageState", "stage": 0, "type": "D3DTSS_COLORARG1", "value": )") +
                 r.value + "}");
        EXPECT_EQ(onlyStep(f).value, r.expected) << r.value;
    }
    // A "float" member stores the float's bit pattern in the DWORD value, so the test copies it
    // back out as a float rather than converting it.
    const CaseFile f = read(R"({"op": "SetRenderState", "state": "D3DRS_FOGSTART", "float": 0.5})");
    float start;
    std::memcpy(&start, &onlyStep(f).value, 4);
    EXPECT_EQ(start, 0.5f);
}

// The reader must lay out the members in FVF order: position at 0, normal at 12, diffuse at 24,
// specular at 28 and the three texture coordinates at 32.
TEST(D3d9ReplayReader, VerticesArePackedInFvfOrder) {
    const CaseFile f = read(R"j({"op": "SetFVF", "fvf": "D3DFVF_XYZ|D3DFVF_NORMAL|D3DFVF_DIFFUSE|D3DFVF_SPECULAR|D3DFVF_TEX1|D3DFVF_TEXCOORDSIZE3(0)"},
      {"op": "DrawPrimitiveUP", "type": "D3DPT_POINTLIST", "count": 1,
       "vertices": [[1, 2, 3, 0, 0, 1, "0x11223344", "0x55667788", 0.25, 0.5, 0.75]]})j");
    const Step& s = onlyStep(f);
    // 12 + 12 + 4 + 4 + 12 = 44 bytes: three floats for the position, three for the normal, one
    // DWORD each for diffuse and specular, and three floats for TEXCOORDSIZE3.
    ASSERT_EQ(s.stride, 12u + 12 + 4 + 4 + 12);
    // There is one vertex, so the packed buffer holds exactly one stride of bytes.
    ASSERT_EQ(s.vertices.size(), s.stride);
    float xyz[3], uvw[3];
    DWORD diffuse, specular;
    std::memcpy(xyz, &s.vertices[0], 12);
    std::memcpy(&diffuse, &s.vertices[24], 4);
    std::memcpy(&specular, &s.vertices[28], 4);
    std::memcpy(uvw, &s.vertices[32], 12);
    EXPECT_EQ(xyz[2], 3.0f);
    EXPECT_EQ(diffuse, 0x11223344u);
    EXPECT_EQ(specular, 0x55667788u);
    EXPECT_EQ(uvw[2], 0.75f);
}

}  // namespace
