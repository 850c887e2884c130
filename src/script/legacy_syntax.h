#pragma once
// Two things 2.0-era scriplets wrote that today's engine refuses, and the
// rewrites of the preprocessed text that make them compile without changing
// what they mean. Each rewrite answers an error the engine reported for that
// exact place, so a source that builds is never touched:
//
// - A name that has since become a reserved word ("int class = 1;"): the
//   engine reports "Instead found reserved keyword 'class'"; every use of
//   that name (outside strings and comments) gets a name of its own. Names
//   that other code reaches by text are left alone (extern variables, @name
//   references), so those sources still fail and are renamed by hand.
// - A conditional whose branches differ only by a literal's type
//   ("c ? 100 : speed" with a float speed): the engine reports "Can't find
//   unambiguous implicit conversion..." at the condition; an integer literal
//   branch becomes a float literal (100 -> 100.0f), and a float literal
//   branch against a double becomes a double literal (2.5f -> 2.5), which is
//   the type the old engine gave the whole expression. Mixed branches that
//   are not literals are left for the maker.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dp {

// One error of a build, from a formatted message
// "section (row, col) : Error : text".
struct BuildError {
    int row = 0;
    int column = 0;
    std::string text;
};
std::vector<BuildError> buildErrorsOf(const std::vector<std::string>& formattedMessages);

// Reserved by today's engine, free names for the 2.0 engine.
bool isLaterKeyword(std::string_view word);

struct LegacyRewrite {
    std::vector<std::string> renamed; // words given a name of their own
    int widenedLiterals = 0;          // conditional branches whose literal changed type
    bool changed() const { return !renamed.empty() || widenedLiterals > 0; }
};

// Rewrites `text` (the preprocessed source the errors refer to) for those
// errors. `keepNames` are names that must not change (extern variables,
// @name references). Returns what it did; nothing when no error has a rewrite.
LegacyRewrite rewriteLegacySyntax(std::string& text, const std::vector<BuildError>& errors,
                                  const std::set<std::string>& keepNames);

// The names of `source` (before preprocessing) that other code reaches by
// text: the targets of @name references.
std::set<std::string> referencedNames(const std::string& source);

} // namespace dp
