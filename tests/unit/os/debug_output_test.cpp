/*
 * Tests the debug text writer. formatLine puts the scene name and a colon before the text and
 * drops a trailing line feed. A DebugOutput sends each written line both to a sink callback and to
 * a file it has opened.
 */
#include "platform/os/debug_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

TEST(DebugOutput, LinesArePrefixedWithTheScene) {
    struct Case {
        const char* scene;
        const char* text;
        const char* line;
    } cases[] = {
        {"intro", "hello", "intro: hello"},
        {"intro", "value 1.500000\n", "intro: value 1.500000"},   // no doubled line feed
        {"intro", "m\n1 0\n0 1", "intro: m\n1 0\n0 1"},           // inner breaks stay
        {"", "no scene", "no scene"},
        {"s", "", "s: "},
    };
    // An empty scene gives the bare text with no prefix, while an empty text still keeps the "s: "
    // prefix.
    for (const Case& c : cases)
        EXPECT_EQ(dp::DebugOutput::formatLine(c.scene, c.text), c.line) << c.text;
}

TEST(DebugOutput, SinkAndFileBothGetEveryLine) {
    std::string path = ::testing::TempDir() + "debug_output_test.log";
    std::vector<std::string> lines;
    {
        dp::DebugOutput out;
        out.setSink([&](const std::string& line) { lines.push_back(line); });
        ASSERT_TRUE(out.openFile(path));
        out.write("a", "one");
        out.write("b", "two\n");
    }
    // The sink gets each line without a line feed, and the file gets a line feed after each line.
    // The file is read only after the block above has destroyed out.
    EXPECT_EQ(lines, (std::vector<std::string>{"a: one", "b: two"}));
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "a: one\nb: two\n");
    std::remove(path.c_str());
}

TEST(DebugOutput, UnwritableFileIsReported) {
    dp::DebugOutput out;
    // openFile returns false when the directory in the path does not exist.
    EXPECT_FALSE(out.openFile("/nonexistent-dir/x/y.log"));
}

} // namespace
