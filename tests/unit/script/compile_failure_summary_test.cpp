/*
 * Checks that summariseCompileFailure reduces a build report to one line. A located report keeps
 * its first line and adds the row and message text. Other reports come back unchanged, and an
 * empty report becomes "does not compile".
 */
#include <gtest/gtest.h>

#include "script/compile_failure_summary.h"

namespace {

struct SummaryCase {
    const char* errorText;
    const char* line;
};

class CompileFailureSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(CompileFailureSummary, OneLineWithTheReason) {
    EXPECT_EQ(dp::summariseCompileFailure(GetParam().errorText), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, CompileFailureSummary,
    testing::Values(
        SummaryCase{"Syntax error in script\nsection (12, 5) : Error : Expected ';'\r\n  x = 1\r\n    ^\r\n",
                    "Syntax error in script (line 12: Expected ';')"},
        // A message text holding " : " keeps it.
        SummaryCase{"Syntax error in script\nsection (3, 1) : Error : a : b\r\nline\r\n^\r\n",
                    "Syntax error in script (line 3: a : b)"},
        SummaryCase{"Syntax error in script\n", "Syntax error in script"},
        SummaryCase{"Syntax error in script\nnot a located message", "Syntax error in script"},
        SummaryCase{"No render() function", "No render() function"},
        SummaryCase{"Syntax error on extern statement.  Missing semicolon",
                    "Syntax error on extern statement.  Missing semicolon"},
        SummaryCase{"", "does not compile"}));

} // namespace
