// Text and letters as scripts make them (through the machine's font set,
// which the deps list fills with DejaVu and Liberation): the letter cache,
// the byte conversion, and failures that give empty meshes.
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "mesh_script_fixture.h"

TEST_F(MeshScriptTest, ScripletMakesTextTeapotAndLetters) {
    ASSERT_TRUE(compile("s", R"(
void make() {
    mesh t = createText("demoplayer", "DejaVu Sans", 0.2);
    mesh none = createText("   ", "DejaVu Sans", 0.2);
    mesh pot = createTeapot();
    mesh a = createMesh_GetFontLetter("A", "DejaVu Sans");
    mesh b = createMesh_GetFontLetter("Abc", "Liberation Serif");
    mesh space = createMesh_GetFontLetter(" ", "DejaVu Sans");
    logPrint("none " + none.getNumVertices() + " teapot " + pot.getNumVertices());
    if (t.getNumVertices() > 0 && space.getNumVertices() > 0 && a.getNumVertices() == b.getNumVertices())
        logPrint("text and letters made");
}
)"));
    call("s", "make");
    EXPECT_EQ(log(), (std::vector<std::string>{"[] none 0 teapot 1178", "[] text and letters made"}));
}

TEST_F(MeshScriptTest, LetterCacheKeysOnTheFirstByteOnly) {
    dp::MeshHandle a = dp::createFontLetter(*rt, "A", "DejaVu Sans");
    dp::MeshHandle b = dp::createFontLetter(*rt, "Another", "Liberation Serif");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.object, b.object);
    // A space is drawn as an underscore; an empty string keys on 0 and
    // stays empty (cached too).
    dp::MeshHandle space = dp::createFontLetter(*rt, " ", "DejaVu Sans");
    dp::MeshHandle underscore = dp::createText(*rt, "_", "DejaVu Sans", 0.1f);
    ASSERT_TRUE(space && underscore);
    EXPECT_EQ(space->GetNumVertices(), underscore->GetNumVertices());
    EXPECT_FALSE(dp::createFontLetter(*rt, "", "DejaVu Sans"));
    EXPECT_EQ(rt->get<dp::MeshState>().letterCache.size(), 3u);
    // Bytes above 0x7F are their own keys (signed).
    dp::MeshHandle euro = dp::createFontLetter(*rt, "\x80", "DejaVu Sans");
    EXPECT_TRUE(euro);
    EXPECT_EQ(rt->get<dp::MeshState>().letterCache.count(int8_t(-128)), 1u);
}

TEST(MeshText, BytesReadAsWindows1252UpToTheFirstNulAndTheBuffer) {
    EXPECT_EQ(dp::fromWindows1252(std::string("\x80\x41\xE9\x9F", 4), 1023), u"\u20AC" u"A" u"\u00E9" u"\u0178");
    EXPECT_EQ(dp::fromWindows1252(std::string("ab\0cd", 5), 1023), u"ab");
    EXPECT_EQ(dp::fromWindows1252(std::string(40, 'x'), 31).size(), 31u);
    EXPECT_EQ(dp::fromWindows1252(std::string(2000, 'x'), 1023).size(), 1023u);
}

TEST_F(MeshScriptTest, UnknownFaceUsesASubstituteAndSaysSoOnce) {
    testing::internal::CaptureStderr();
    dp::MeshHandle a = dp::createText(*rt, "Hi", "No Such Face At All", 0.1f);
    dp::MeshHandle b = dp::createText(*rt, "Hi", "No Such Face At All", 0.1f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(a && b);
    const size_t first = err.find("\"No Such Face At All\" is not installed");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("is not installed", err.find("is not installed") + 1), std::string::npos) << err;
}
