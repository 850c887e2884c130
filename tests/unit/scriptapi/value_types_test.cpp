// The value types' native parts: vector3 operations, vectorN with own items
// and external views, its files, the matrix stack handles, and matrix4's
// perspective defaults.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "resources/rz_database.h"
#include "scriptapi/matrix4_ops.h"
#include "scriptapi/matrix_stack_ops.h"
#include "scriptapi/matrix_stack_proxy.h"
#include "scriptapi/safe_file_write.h"
#include "scriptapi/script_log.h"
#include "scriptapi/vector3_ops.h"
#include "scriptapi/vector_n.h"
#include "trace_fixture.h"

namespace dp::test {
namespace {

// Reads the whole file in binary, so line endings compare as written; a missing file gives an
// empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Vector3Ops, AnglesProjectionDivision) {
    EXPECT_FLOAT_EQ(vector3AngleBetween({1, 0, 0}, {0, 1, 0}), 1.5707964f);
    // A zero-length vector gives 0 rather than dividing by its zero length.
    EXPECT_EQ(vector3AngleBetween({1, 0, 0}, {0, 0, 0}), 0.0f);
    // A vector with itself, whose cosine rounds to just above 1: 0, not NaN;
    // and the opposite vector: pi.
    D3DXVECTOR3 v(0.3f, 0.9f, 0.7f);
    EXPECT_EQ(vector3AngleBetween(v, v), 0.0f);
    EXPECT_FLOAT_EQ(vector3AngleBetween(v, -v), 3.14159265f);
    // The expected (1, 0, 0) is (1, 1, 0) projected onto the line of (2, 0, 0): the dot product 2
    // over the squared length 4 gives 0.5 × (2, 0, 0).
    D3DXVECTOR3 p = vector3ProjectOnto({2, 0, 0}, {1, 1, 0});
    EXPECT_EQ(p, D3DXVECTOR3(1, 0, 0));
    // Division by zero is not refused: nonzero components become infinities carrying their own
    // sign.
    D3DXVECTOR3 d = vector3Divide({1, -1, 0.5f}, 0.0f);
    EXPECT_TRUE(std::isinf(d.x) && d.x > 0);
    EXPECT_TRUE(std::isinf(d.y) && d.y < 0);
    // The reciprocal is taken once: 1/3 rounded, then multiplied.
    float third = 1.0f / 3.0f;
    EXPECT_EQ(vector3Divide({3, 6, 9}, 3.0f), D3DXVECTOR3(3 * third, 6 * third, 9 * third));
}

TEST(VectorNOwnItems, BoundsAreChecked) {
    // A new VectorN is zero-filled, and any read outside 0..size-1 returns 0.
    VectorN v(3);
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v.get(3), 0.0f);
    EXPECT_EQ(v.get(-1), 0.0f);
    // Every out-of-range write is dropped whole rather than clipped; set3 and set4 count their
    // index in groups, so set3(1, …) on three items targets 3..5 and set4(0, …) needs four items.
    v.set(3, 5);
    v.set(-1, 5);
    v.set3(1, 1, 2, 3); // 3..5: out of range
    v.set4(0, 1, 2, 3, 4);
    v.set3(-1, 1, 2, 3);
    v.copyN(0, 1, 3); // would pass the end
    v.copyN(-1, 0, 1);
    EXPECT_EQ(v.items, (std::vector<float>{0, 0, 0}));
    v.set3(0, 1, 2, 3);
    v.copyN(0, 1, 2); // overlapping: through a temporary
    // From {1, 2, 3}, items 0–1 go to 1–2, giving {1, 1, 2}; copying forward one item at a time
    // would give {1, 1, 1}.
    EXPECT_EQ(v.items, (std::vector<float>{1, 1, 2}));
    v.push_back(7);
    EXPECT_EQ(v.size(), 4);
    EXPECT_EQ(VectorN(-4).size(), 0);
}

TEST(VectorNExternal, ViewsShareTheCallersFloats) {
    float floats[8] = {};
    VectorN v = VectorN::view(floats, 8);
    v.set(7, 1);
    // set3(1, …) writes floats 3–5 with 2, 3, 4; set4(1, …) then writes floats 4–7 with 5 to 8,
    // leaving floats[3] at 2 and replacing the 1 in floats[7] with 8.
    v.set3(1, 2, 3, 4);
    v.set4(1, 5, 6, 7, 8);
    v.push_back(9); // nothing for a view
    EXPECT_EQ(v.size(), 8);
    EXPECT_EQ(floats[7], 8.0f);
    EXPECT_EQ(floats[3], 2.0f);
    VectorN copy;
    // Assigning a view gives another view over the same floats, as the write through copy reaching
    // floats[0] shows.
    copy = v;
    EXPECT_EQ(copy.size(), 8);
    copy.set(0, 42);
    EXPECT_EQ(floats[0], 42.0f);
    // Copies floats 0–1 to 4–5, so floats[4] takes the 42.
    v.copyN(0, 4, 2);
    EXPECT_EQ(floats[4], 42.0f);
    D3DXVECTOR3 out;
    v.getVector3(0, out);
    EXPECT_EQ(out, D3DXVECTOR3(42, 0, 0));
}

TEST(VectorNFiles, WriteReadRoundTrip) {
    VectorN v;
    v.push_back(1);
    v.push_back(0.5f);
    v.writeToFile("vectorn_roundtrip.txt");
    // Each value is written with eight decimals and followed by a space, the last one too.
    EXPECT_EQ(readFile("vectorn_roundtrip.txt"), "1.00000000 0.50000000 ");

    dp::Runtime rt;
    RZDatabaseFilesystem db;
    rt.database = &db;
    VectorN r(3);
    r.set(2, 9);
    r.readFromFile(rt, "vectorn_roundtrip.txt"); // two values: the third stays
    EXPECT_EQ(r.items, (std::vector<float>{1, 0.5f, 9}));
    r.readFromFile(rt, "no_such_vectorn_file.txt");
    EXPECT_EQ(r.items, (std::vector<float>{1, 0.5f, 9}));
    { std::ofstream("vectorn_bad.txt") << "4 x 6"; }
    r.readFromFile(rt, "vectorn_bad.txt"); // stops at the first bad value
    // Only the 4 lands, in item 0; the 6 after the bad value is never read, and items 1 and 2 keep
    // 0.5 and 9.
    EXPECT_EQ(r.items, (std::vector<float>{4, 0.5f, 9}));
    std::remove("vectorn_roundtrip.txt");
    std::remove("vectorn_bad.txt");
}

TEST(SafeFileWrite, AcceptsOnlyNamesBelowTheWorkingDirectory) {
    struct Case {
        const char* name;
        const char* accepted; // "" when refused
    };
    const Case cases[] = {
        {"out.txt", "out.txt"},
        {"dir\\out.txt", "dir/out.txt"},
        {"a/./b.txt", "a/./b.txt"},
        {"..\\evil.txt", ""},
        {"a/../b.txt", ""},
        {"a/..", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share", ""},
        {"C:\\x.txt", ""},
        {"", ""},
        {"dir/", ""},
        {"..foo.txt", "..foo.txt"},
    };
    // Backslashes come back as forward slashes; a ".." component, a leading slash, a leading
    // backslash pair, a drive letter, an empty name or a trailing slash gives "", while
    // "..foo.txt" passes because it is not a ".." component.
    for (const Case& c : cases)
        EXPECT_EQ(safeRelativeFileName(c.name), c.accepted) << c.name;
}

TEST(SafeFileWrite, FailureLeavesNoPartialFile) {
    ASSERT_TRUE(safeWriteTextFile("safe_write_ok.txt", "first", "test"));
    EXPECT_EQ(readFile("safe_write_ok.txt"), "first");
    // Into a directory that does not exist: refused, nothing left behind.
    EXPECT_FALSE(safeWriteTextFile("no_such_dir_for_test/x.txt", "data", "test"));
    EXPECT_FALSE(safeWriteTextFile("../escape.txt", "data", "test"));
    EXPECT_NE(access("../escape.txt", F_OK), 0);
    // A name that is a directory: the rename fails and the temporary goes.
    ASSERT_EQ(system("mkdir -p safe_write_dir"), 0);
    EXPECT_FALSE(safeWriteTextFile("safe_write_dir", "data", "test"));
    // The expected temporary is the target name plus ".tmp" and the process id; after the failed
    // rename it must be gone.
    std::string temp = "safe_write_dir.tmp" + std::to_string(getpid());
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    std::remove("safe_write_ok.txt");
    ASSERT_EQ(system("rmdir safe_write_dir"), 0);
}

TEST(ScriptLogLines, PrefixFileAndTrailingBreak) {
    ScriptLog log;
    log.toStderr = false;
    log.keepLines = true;
    ASSERT_TRUE(log.openFile("script_log_test.txt"));
    log.write("intro", "pos 1.000000 2.000000 3.000000");
    // One trailing line break is dropped from the stored line, and the file gets exactly one break
    // after each write.
    log.write("intro", "with break\n");
    // An empty tag still gives "[]", and inner breaks stay.
    log.write("", "m\n1 2");
    log.closeFile();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[intro] pos 1.000000 2.000000 3.000000", "[intro] with break",
                                                   "[] m\n1 2"}));
    EXPECT_EQ(readFile("script_log_test.txt"),
              "[intro] pos 1.000000 2.000000 3.000000\n[intro] with break\n[] m\n1 2\n");
    std::remove("script_log_test.txt");
    EXPECT_FALSE(log.openFile("no_such_dir_for_test/log.txt"));
}

TEST(MatrixStackHandles, LastHandleReleasesAndCellsAreReused) {
    dp::Runtime rt;
    {
        MatrixStackHandle a;
        makeMatrixStack(rt, a);
        ASSERT_TRUE(a.get());
        MatrixStackHandle b;
        makeMatrixStack(rt, b);
        // Each new stack takes its own count cell in rt.countCells.
        EXPECT_EQ(rt.countCells.size(), 2u);
        int32_t* freed = b.count;
        // Assignment drops b's reference to its own stack, whose count falls to 0, and adds one to
        // a's, making 2.
        b = a; // b's own stack goes; both share a's
        EXPECT_EQ(b.get(), a.get());
        EXPECT_EQ(*a.count, 2);
        EXPECT_EQ(*freed, 0);
        MatrixStackHandle c;
        makeMatrixStack(rt, c); // reuses the freed cell
        EXPECT_EQ(c.count, freed);
        EXPECT_EQ(rt.countCells.size(), 2u);
    }
    MatrixStackHandle d;
    // Leaving the scope released a, b and c, so d takes an existing cell and the pool stays at
    // two.
    makeMatrixStack(rt, d); // every cell is free again
    EXPECT_EQ(rt.countCells.size(), 2u);
}

TEST(MatrixStackWorld, PushWMPopWMRestoreStackAndDevice) {
    TraceFixture f;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 7, 8, 9);
    setDeviceTransform(f.rt, D3DTS_WORLD, world);
    ID3DXMatrixStack* s = nullptr;
    ASSERT_EQ(D3DXCreateMatrixStack(0, &s), D3D_OK);
    s->Translate(1, 2, 3);
    const D3DXMATRIX topBefore = *s->GetTop();
    matrixStackPushWorld(f.rt, *s);
    EXPECT_EQ(*s->GetTop(), world);
    s->Scale(5, 5, 5);
    setDeviceTransform(f.rt, D3DTS_WORLD, *s->GetTop());
    // The pop brings back the top from before the push and sets the device's world back to the
    // translation it held at the push, not to the stack's new top.
    matrixStackPopWorld(f.rt, *s);
    EXPECT_EQ(*s->GetTop(), topBefore);
    EXPECT_EQ(deviceTransform(f.rt, D3DTS_WORLD), world);
    s->Release();
}

TEST(Matrix4Perspective, DefaultsComeFromTheViewport) {
    TraceFixture f;
    D3DVIEWPORT9 vp{0, 0, 200, 100, 0, 1};
    f.device->SetViewport(&vp);
    D3DXMATRIX m, want;
    // A zero field of view and a zero aspect take defaults: 45, and viewport width over height,
    // 200 / 100 = 2.
    matrixPerspectiveWithDefaults(f.rt, m, 0, 0, 1, 1000);
    D3DXMatrixPerspectiveFovLH(&want, 45.0f, 2.0f, 1, 1000);
    EXPECT_EQ(m, want);
    // Zero near and far planes become 0.1 and 100.
    matrixPerspectiveWithDefaults(f.rt, m, 1, 1, 0, 0);
    D3DXMatrixPerspectiveFovLH(&want, 1, 1, 0.1f, 100.0f);
    EXPECT_EQ(m, want);
    // Without a device the screen size stands in for the viewport.
    dp::Runtime rt;
    rt.screenWidth = 640;
    rt.screenHeight = 480;
    // Aspect 0 here gives 640 / 480 from the screen size.
    matrixPerspectiveWithDefaults(rt, m, 1, 0, 1, 2);
    D3DXMatrixPerspectiveFovLH(&want, 1, 640.0f / 480.0f, 1, 2);
    EXPECT_EQ(m, want);
    float det = 0;
    D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMATRIX copy = singular;
    // The second row is twice the first, so the determinant is 0 and the matrix is left as it was.
    det = matrixInvertInPlace(copy);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(copy, singular);
}

} // namespace
} // namespace dp::test

namespace dp::test {
namespace {

TEST(VectorNExternal, OutOfRangeIndicesAreIgnored) {
    float floats[6] = {1, 2, 3, 4, 5, 6};
    VectorN v = VectorN::view(floats, 6);
    v.set(6, 9);
    v.set(-1, 9);
    // set3(2, …) targets items 6–8, set4(1, …) items 4–7 and copyN(4, 0, 3) reads items 4–6, each
    // past the six floats, so all are dropped.
    v.set3(2, 9, 9, 9);
    v.set4(1, 9, 9, 9, 9);
    v.copyN(4, 0, 3);
    v.copyN(0, 2, 2000000000); // no huge temporary either
    EXPECT_EQ(v.get(6), 0.0f);
    EXPECT_EQ(v.get(-3), 0.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(floats[i], float(i + 1));
}

} // namespace
} // namespace dp::test
