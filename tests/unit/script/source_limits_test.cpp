/*
 * Feeds script source texts to dp::checkSourceLimits and checks that only pathological nesting is
 * refused. Each LimitCase supplies the text, whether a fault is expected and, for a refusal, the
 * row the fault must name along with a non-empty message. Brackets inside comments and string
 * literals, and long flat runs of statements, must pass.
 */
#include <gtest/gtest.h>

#include "script/source_limits.h"

namespace {

// Builds the long inputs by concatenating piece the given number of times; a count of zero or less
// yields an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct LimitCase {
    const char* what;
    std::string text;
    bool refused;
    // Expected one-based row of the fault, e.g. brackets starting on the second line give 2; it is
    // compared only when refused is true, so passing cases leave it at 0.
    int row = 0;
};

class SourceLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(SourceLimits, RefusesOnlyAbsurdNesting) {
    dp::SourceLimitFault fault = dp::checkSourceLimits(GetParam().text);
    // The what text is streamed into the failure message so that a failing row names its case,
    // since the generated test names are only case indices.
    EXPECT_EQ(fault.found, GetParam().refused) << GetParam().what;
    if (GetParam().refused) {
        EXPECT_EQ(fault.row, GetParam().row);
        EXPECT_FALSE(fault.message.empty());
    }
}

// The else-if case expects row 2045 out of 5001 lines, so the fault names a row inside the chain
// rather than the last row; unterminated comments and strings are not refused.
INSTANTIATE_TEST_SUITE_P(
    Nesting, SourceLimits,
    testing::Values(
        LimitCase{"ordinary nesting", "void f() {\n if (a) { while (b) { x = (1 + (2 * (3))); } }\n}\n",
                  false},
        LimitCase{"many sequential statements in one block",
                  "void f() {\n" + repeat("if (a) { b(); } else { c(); }\nwhile (x) {}\n", 5000) + "}\n",
                  false},
        LimitCase{"many sequential conditionals across statements", repeat("a = b ? 1 : 2;\n", 1000), false},
        LimitCase{"brackets in comments and strings do not count",
                  "// " + repeat("(", 5000) + "\n/* " + repeat("{", 5000) + " */ s = \"" + repeat("[", 5000) +
                      "\"; t = '" + repeat("(", 5000) + "'; u = \"\"\"" + repeat("{", 5000) + "\"\"\";\n",
                  false},
        LimitCase{"escaped quote keeps the string open", "s = \"\\\"" + repeat("(", 5000) + "\";\n", false},
        LimitCase{"deep brackets", "x = 1;\n" + repeat("(", 1000), true, 2},
        LimitCase{"deep else-if chain", "if (a) {}" + repeat("\nelse if (a) {}", 5000), true, 2045},
        LimitCase{"deep if nesting on one line", repeat("if (a) ", 5000) + "b;", true, 1},
        LimitCase{"nested conditional operators", "x = 1;\ny = " + repeat("a ? 1 : ", 100) + "2;", true, 2},
        LimitCase{"unterminated comment and string", "/* " + repeat("(", 100) + "\n\"abc", false}),
    [](const testing::TestParamInfo<LimitCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
