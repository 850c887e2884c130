/*
 * Checks DescriptionTokens, a reader that pulls integers, floats, names and parameter values from
 * a text, skipping whitespace before each token. A failed read puts the reader into a failed state
 * that later reads keep. The text ends at the first NUL even when the string holds more.
 */
#include "timeline/description_tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace dp {
namespace {

// Leading spaces, tabs, CR and LF are skipped and one sign is allowed. Reading stops at the first
// non-digit. Values outside int32 fail instead of clamping, and failed() reports the same outcome
// as the return value.
TEST(DescriptionTokens, IntegersLikeAStream) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"  42 ", true, 42},
        {"-7", true, -7},
        {"+3", true, 3},
        {"\r\n\t 12x", true, 12},  // stops at the first non-digit
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},  // does not fit
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        DescriptionTokens tokens(c.text);
        int32_t v = 0;
        EXPECT_EQ(tokens.readInt(v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(tokens.failed(), !c.ok) << c.text;
    }
}

// Digits may be missing on one side of the point but not on both. An exponent with no digits is
// left unread, so "7e" gives 7, and 1e999, beyond float range, fails.
TEST(DescriptionTokens, FloatsInPlainDecimal) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5", true, 1.5f}, {"-1", true, -1.0f}, {".25", true, 0.25f}, {"3.", true, 3.0f},
        {"1e2", true, 100.0f}, {"2.5E-1", true, 0.25f}, {"+0.5", true, 0.5f}, {"7e", true, 7.0f},
        {".", false, 0.0f},  {"-", false, 0.0f},   {"x1", false, 0.0f}, {"1e999", false, 0.0f},
    };
    for (const auto& c : cases) {
        DescriptionTokens tokens(c.text);
        float v = 0.0f;
        EXPECT_EQ(tokens.readFloat(v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(DescriptionTokens, FailureSticks) {
    DescriptionTokens tokens("x 1 2");
    int32_t v = 0;
    EXPECT_FALSE(tokens.readInt(v));
    std::string name;
    EXPECT_FALSE(tokens.readName(name)); // "x" would read, but the stream has failed
    EXPECT_TRUE(tokens.failed());
}

// kMaxTokenLength characters still read. One more makes the read fail rather than cut the name,
// and whitespace alone gives no name.
TEST(DescriptionTokens, NamesAreRunsOfNonWhitespaceUpToTheLimit) {
    std::string ok(DescriptionTokens::kMaxTokenLength, 'n');
    std::string name;
    DescriptionTokens fits(" " + ok + " next");
    ASSERT_TRUE(fits.readName(name));
    EXPECT_EQ(name, ok);
    ASSERT_TRUE(fits.readName(name));
    EXPECT_EQ(name, "next");

    DescriptionTokens tooLong(ok + "n");
    EXPECT_FALSE(tooLong.readName(name));

    DescriptionTokens empty(" \r\n ");
    EXPECT_FALSE(empty.readName(name));
}

// The NUL ends the text, so the 6 behind it is never reached.
TEST(DescriptionTokens, TextEndsAtNul) {
    std::string text("5 ");
    text += '\0';
    text += "6";
    DescriptionTokens tokens(text);
    int32_t v = 0;
    EXPECT_TRUE(tokens.readInt(v));
    EXPECT_FALSE(tokens.readInt(v));
}

// The value runs from after the name to the end of its line, stopping at the first CR and keeping
// inner and trailing spaces. The reader then moves past the line feed so the next name reads. A
// 1022-character value fits, and 1023 fails.
TEST(DescriptionTokens, ParameterValues) {
    struct Case {
        std::string text; // what follows the parameter name
        bool ok;
        std::string value;
        std::string next; // the name read after the value
    } cases[] = {
        {" 2.5\r\nnext", true, "2.5", "next"},
        {" a b  c \nnext", true, "a b  c ", "next"},
        {"\nnext", true, "", "next"},           // name ends the line: empty value
        {"\r\nnext", true, "", "next"},
        {" x\ry\nnext", true, "x", "next"},            // cut at the first CR
        {" last", true, "last", ""},            // no line feed before the end
        {"", true, "", ""},
        {" " + std::string(1022, 'v') + "\nnext", true, std::string(1022, 'v'), "next"},
        {" " + std::string(1023, 'v') + "\nnext", false, "", ""},
    };
    for (const auto& c : cases) {
        DescriptionTokens tokens(c.text);
        std::string value;
        EXPECT_EQ(tokens.readParameterValue(value), c.ok) << c.text.substr(0, 20);
        if (!c.ok)
            continue;
        EXPECT_EQ(value, c.value);
        std::string next;
        if (c.next.empty()) {
            EXPECT_FALSE(tokens.readName(next));
        } else {
            ASSERT_TRUE(tokens.readName(next));
            EXPECT_EQ(next, c.next);
        }
    }
}

} // namespace
} // namespace dp
