// The .x reader: the same scene in every encoding reads back alike, the text
// grammar's leniencies, and a table of hostile inputs that must fail with a
// located message rather than crash, hang or allocate what the file claims.
#include "platform/d3dx9/xfile/xfile_reader.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace dp::xfile;
using namespace dp::xtest;

namespace {

// Raw bytes of a string, including any NULs or 0xFF, in the form the reader takes them.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bool read(const std::vector<uint8_t>& data, Document& doc, ReadError& error) {
    return readXFile(data.data(), data.size(), doc, error);
}

// Recursively compares type, name, reference flag, numbers, strings and children. With narrow set,
// numbers are compared after rounding to float, because 32-bit files hold only float precision:
// 0.1 as a double differs from its float round trip. A size ASSERT returns from the current call
// only, so a mismatch stops that subtree.
void expectSameObjects(const Object& a, const Object& b, bool narrow) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.isReference, b.isReference);
    ASSERT_EQ(a.numbers.size(), b.numbers.size()) << a.type;
    for (size_t i = 0; i < a.numbers.size(); ++i) {
        if (narrow) {
            EXPECT_EQ(float(a.numbers[i]), float(b.numbers[i])) << a.type << " value " << i;
        } else
            EXPECT_EQ(a.numbers[i], b.numbers[i]) << a.type << " value " << i;
    }
    EXPECT_EQ(a.strings, b.strings);
    ASSERT_EQ(a.children.size(), b.children.size()) << a.type;
    for (size_t i = 0; i < a.children.size(); ++i)
        expectSameObjects(a.children[i], b.children[i], narrow);
}

} // namespace

TEST(XFileReader, EveryEncodingAndFloatSizeReadsTheSameScene) {
    Document scene = sceneDocument();
    // A value no 32-bit float holds exactly: 64-bit files keep it until use.
    scene.objects.back().numbers[1] = 0.1;
    scene.objects.push_back(object("TextureFilename"));
    // The backslash must come back unchanged in every encoding.
    scene.objects.back().strings = {"tex\\wood.png"};
    // Four encodings, two float sizes, and template declaration on or off give 16 files, each read
    // back and compared object by object.
    for (Encoding e : {Encoding::Text, Encoding::Binary, Encoding::TextZip, Encoding::BinaryZip}) {
        for (int bits : {32, 64}) {
            for (bool declare : {false, true}) {
                SCOPED_TRACE(testing::Message() << "encoding " << int(e) << ", " << bits << " bits, templates "
                                                << declare);
                const std::vector<uint8_t> file = writeXFile(scene, {e, bits, declare});
                Document doc;
                ReadError error;
                ASSERT_TRUE(read(file, doc, error)) << error.describe();
                EXPECT_EQ(doc.encoding, e);
                EXPECT_EQ(doc.floatBits, bits);
                ASSERT_EQ(doc.objects.size(), scene.objects.size());
                for (size_t i = 0; i < scene.objects.size(); ++i)
                    expectSameObjects(doc.objects[i], scene.objects[i], bits == 32);
                // Name lookup must find a frame nested inside another frame and a top-level
                // material.
                EXPECT_NE(findNamed(doc, "Inner"), nullptr);
                EXPECT_NE(findNamed(doc, "Blue"), nullptr);
            }
        }
    }
}

TEST(XFileReader, CompressedBodiesSpanSeveralBlocksWithHistory) {
    // A long, repetitive mesh: later blocks refer back into earlier ones.
    std::vector<V3> positions;
    std::vector<std::vector<uint32_t>> faces;
    // Coordinates are small integers and multiples of 0.5, exact in 32-bit floats, so an exact
    // comparison of numbers after the round trip is valid.
    for (uint32_t i = 0; i < 6000; ++i) {
        positions.push_back({float(i % 7), float(i % 11) * 0.5f, float(i)});
        if (i >= 2)
            faces.push_back({i - 2, i - 1, i});
    }
    Document doc;
    doc.objects.push_back(mesh("Long", positions, faces));
    for (Encoding e : {Encoding::TextZip, Encoding::BinaryZip}) {
        const std::vector<uint8_t> file = writeXFile(doc, {e, 32, false});
        uint32_t declared;
        // Bytes 16 to 19, right after the 16-byte header, hold the declared uncompressed size. It
        // must exceed three blocks of 32768 bytes.
        std::memcpy(&declared, file.data() + 16, 4);
        ASSERT_GT(declared, 3u * 32768u);
        Document back;
        ReadError error;
        ASSERT_TRUE(read(file, back, error)) << error.describe();
        ASSERT_EQ(back.objects.size(), 1u);
        // Only numbers are compared, since that is where a block boundary would corrupt data.
        EXPECT_EQ(back.objects[0].numbers, doc.objects[0].numbers);
    }
}

TEST(XFileReader, TextGrammarIsLenient) {
    // Covers both comment styles, a declared template, a missing comma, a doubled semicolon, and
    // an unknown object skipped despite nested braces and a quoted brace.
    const std::string text = "xof 0303txt 0032\n"
                             "// a comment\n"
                             "# another\n"
                             "template Pair { <12345678-1234-1234-1234-123456789ABC> DWORD n; array FLOAT v[n][2]; STRING s; }\n"
                             "Pair p1 { 2; 1.5, -2, 3e1 4;; \"x y\" }\n"       // missing comma, doubled semicolon
                             "Unknown u { 1; { nested } \"}\" Mesh { 0;0; } }\n" // skipped whole
                             "Mesh m { 3;; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0, 1, 2;; { p1 } Pair { 0;; \"\" } }\n";
    Document doc;
    ReadError error;
    ASSERT_TRUE(read(bytes(text), doc, error)) << error.describe();
    // The unknown object is dropped, leaving only Pair and Mesh.
    ASSERT_EQ(doc.objects.size(), 2u);
    EXPECT_EQ(doc.objects[0].type, "Pair");
    EXPECT_EQ(doc.objects[0].numbers, (std::vector<double>{2, 1.5, -2, 30, 4}));
    EXPECT_EQ(doc.objects[0].strings, std::vector<std::string>{"x y"});
    const Object& m = doc.objects[1];
    // 15 values: the count 3, nine coordinates, the face count 1, then the face 3; 0, 1, 2.
    EXPECT_EQ(m.numbers, (std::vector<double>{3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 3, 0, 1, 2}));
    ASSERT_EQ(m.children.size(), 2u);
    EXPECT_TRUE(m.children[0].isReference);
    EXPECT_EQ(m.children[0].name, "p1");
    // The first child "{ p1 }" becomes a reference by name. The inner Pair holds only its count 0,
    // and its empty string goes to strings.
    EXPECT_EQ(m.children[1].numbers, std::vector<double>{0});
}

TEST(XFileReader, FileCannotRedefineAStandardTemplate) {
    const std::string text = "xof 0303txt 0032\n"
                             "template Vector { DWORD only; }\n"
                             "Mesh { 1; 1;2;3;; 0;; }\n";
    Document doc;
    ReadError error;
    ASSERT_TRUE(read(bytes(text), doc, error)) << error.describe();
    // The redefinition is ignored: the Mesh still reads three floats per vector, giving count 1,
    // vector 1,2,3, and face count 0.
    EXPECT_EQ(doc.objects[0].numbers, (std::vector<double>{1, 1, 2, 3, 0}));
}

namespace {

std::string binaryHeader() { return "xof 0303bin 0032"; }
// Little-endian encoders for hand-built binary token streams.
std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Opens `levels` nested Frames, then closes them all. 200 levels is used to exceed the reader's
// depth limit.
std::string deepText(int levels) {
    std::string s = "xof 0303txt 0032\n";
    for (int i = 0; i < levels; ++i)
        s += "Frame {\n";
    for (int i = 0; i < levels; ++i)
        s += "}\n";
    return s;
}

struct Hostile {
    const char* what;
    std::string file;
    const char* message; // part of the expected message
};

} // namespace

TEST(XFileReader, HostileInputsFailWithALocatedMessage) {
    std::vector<uint8_t> zipped = writeXFile(sceneDocument(), {Encoding::TextZip, 32, false});
    std::string zip(zipped.begin(), zipped.end());
    std::string noMark = zip;
    // Overwrites a byte 8 past the declared-size field's start, inside the first block's framing.
    // This must be reported as a damaged block.
    noMark[16 + 4 + 4] = 'X';
    std::string declaredSmall = zip;
    // Shrinks the declared total to 40 bytes, so inflating the first block runs past it.
    declaredSmall.replace(16, 4, u32(40));
    std::string damagedDeflate = zip;
    // Fills bytes 26 to 55 with 0xFF, stopping at the file's end, which corrupts the compressed
    // stream itself.
    for (size_t i = 16 + 10; i < 16 + 40 && i < damagedDeflate.size(); ++i)
        damagedDeflate[i] = char(0xFF);
    // Counts of 4000000000 and a list length of 0x40000000 claim far more data than follows. The
    // reader must fail on the bytes actually present, with the listed message substring.
    const Hostile cases[] = {
        {"empty", "", "no \"xof \" header"},
        {"short header", "xof 0303", "no \"xof \" header"},
        {"unknown encoding", "xof 0303abc 0032", "unknown encoding"},
        {"unknown float size", "xof 0303txt 0016", "unknown float size"},
        {"object never closed", "xof 0303txt 0032\nMesh { 0;0;", "data object not closed"},
        {"count beyond the data", "xof 0303txt 0032\nMesh { 4000000000; 1;2;3; }", "expected a number"},
        {"count beyond the end", "xof 0303txt 0032\nMesh { 4000000000; 1;2;3;", "data ends inside an object"},
        {"unterminated string", "xof 0303txt 0032\nTextureFilename { \"abc }", "unterminated string"},
        {"stray character", "xof 0303txt 0032\nMesh { 0; 0; } @", "unexpected character"},
        {"nesting", deepText(200), "nested too deeply"},
        {"self-containing template", "xof 0303txt 0032\ntemplate A { A a; }\nA { }", "templates nested too deeply"},
        {"empty elements", "xof 0303txt 0032\ntemplate E { }\ntemplate L { DWORD n; array E e[n]; }\nL { 4000000000; }",
         "array of elements without data"},
        {"dimension names nothing", "xof 0303txt 0032\ntemplate L { array DWORD e[n]; }\nL { 1; }",
         "unknown member"},
        {"member of unknown type", "xof 0303txt 0032\ntemplate L { Nothing x; }\nL { 1; }", "unknown type"},
        {"binary list longer than the data", binaryHeader() + u16(1) + u32(4) + "Mesh" + u16(10) + u16(6) +
                                                 u32(0x40000000) + u32(1),
         "number list longer than the data left"},
        {"binary name longer than the data", binaryHeader() + u16(1) + u32(0xFFFFFFF0) + "Mesh",
         "token runs past the end"},
        {"binary unknown token", binaryHeader() + u16(99), "unknown binary token"},
        {"zip without size", "xof 0303tzip0032" + std::string("ab"), "without its size"},
        {"zip block without mark", noMark, "damaged block"},
        {"zip past the declared size", declaredSmall, "past the declared size"},
        {"zip damaged deflate", damagedDeflate, "does not inflate"},
        {"zip truncated", zip.substr(0, zip.size() - 7), "damaged block"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc;
        ReadError error;
        EXPECT_FALSE(read(bytes(c.file), doc, error));
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        // The reported offset may not exceed the larger of the file size and 1 MiB.
        EXPECT_LE(error.offset, std::max<size_t>(c.file.size(), 1u << 20));
    }
}

TEST(XFileReader, TextErrorsNameTheirLineAndByte) {
    const std::string text = "xof 0303txt 0032\nMesh {\n 1;\n 1;2;x;;\n 0;; }\n";
    Document doc;
    ReadError error;
    ASSERT_FALSE(read(bytes(text), doc, error));
    EXPECT_EQ(error.line, 4u);
    EXPECT_EQ(error.offset, text.find("x;;"));
    EXPECT_NE(error.describe().find("expected a number at byte"), std::string::npos) << error.describe();
    EXPECT_NE(error.describe().find("(line 4)"), std::string::npos);
}
