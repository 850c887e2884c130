#include "script/legacy_syntax.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace dp {
namespace {

// Reserved now, not by the 2.0 engine (whose own words could never be names
// in the scriplets written for it).
constexpr std::string_view kLaterKeywords[] = {
    "auto",  "cast",   "catch",     "class", "enum",      "funcdef", "int64",  "interface", "is",
    "mixin", "namespace", "null",   "private", "protected", "try",   "typedef", "uint64",
};

// Both are compared with the compiler's message text exactly. The keyword message is a prefix that
// is followed by the word and a closing quote; the mixed-branch message must match whole.
constexpr std::string_view kKeywordMessage = "Instead found reserved keyword '";
constexpr std::string_view kMixedBranchesMessage =
    "Can't find unambiguous implicit conversion to make both expressions have the same type";

// The cast to unsigned char keeps bytes above 127 from reaching the <cctype> calls as negative
// values.
bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

enum class TokenKind { Identifier, Number, Punctuation };

// Points into the tokenized text by offset and length, with no copy, so it is only valid for that
// exact string.
struct Token {
    TokenKind kind;
    size_t offset;
    size_t length;
};

// The tokens of a script text that matter here; comments and string
// literals are skipped (their contents are never renamed).
std::vector<Token> tokenize(const std::string& text) {
    // Comments, triple-quoted strings and quoted literals produce no token, so their contents can
    // never be renamed or widened. An unterminated one runs to the end of the text. The
    // triple-quote check comes before the single quote so that """ is not read as an empty string.
    std::vector<Token> tokens;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t end = text.find('\n', i);
            i = end == std::string::npos ? n : end + 1;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (text.compare(i, 3, "\"\"\"") == 0) {
            size_t end = text.find("\"\"\"", i + 3);
            i = end == std::string::npos ? n : end + 3;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < n && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            i = std::min(n, j + 1);
        } else if (isIdentifierStart(c)) {
            size_t j = i;
            while (j < n && isIdentifierPart(text[j])) ++j;
            tokens.push_back({TokenKind::Identifier, i, j - i});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t j = i;
            // A number token swallows letters, dots, and a sign after e or E, so "1e-3f" and
            // "0x1F" are each one token and the suffix stays part of the literal.
            while (j < n && (isIdentifierPart(text[j]) || text[j] == '.' ||
                             ((text[j] == '+' || text[j] == '-') && (text[j - 1] == 'e' || text[j - 1] == 'E'))))
                ++j;
            tokens.push_back({TokenKind::Number, i, j - i});
            i = j;
        } else {
            tokens.push_back({TokenKind::Punctuation, i, 1});
            ++i;
        }
    }
    return tokens;
}

std::string_view tokenText(const std::string& text, const Token& token) {
    return std::string_view(text).substr(token.offset, token.length);
}

bool isPunctuation(const std::string& text, const Token& token, char c) {
    return token.kind == TokenKind::Punctuation && text[token.offset] == c;
}

// Offset of (row, column), both from 1, columns counting bytes.
size_t offsetOf(const std::string& text, int row, int column) {
    // Example: for "ab\ncd", row 2 column 2 skips past the newline at 2 to offset 3, then adds 1,
    // giving 4 ('d'). A row beyond the last line gives npos. A column of 0 or less counts as 1.
    size_t offset = 0;
    for (int r = 1; r < row; ++r) {
        size_t next = text.find('\n', offset);
        if (next == std::string::npos) return std::string::npos;
        offset = next + 1;
    }
    offset += static_cast<size_t>(std::max(column, 1) - 1);
    return offset <= text.size() ? offset : std::string::npos;
}

struct Edit {
    size_t offset;
    size_t length;
    std::string replacement;
};

// Only plain decimal digits count, so "10u" or "0x10" are not treated as integers to widen.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "12.5f", "3.f", "1e3f": a float literal that becomes a double literal by
// dropping its suffix.
bool isFloatLiteral(std::string_view s) {
    // "12.5f", "3.f" and "1e3f" pass; "0x1F" is rejected as hex; a lone "f" fails the length
    // check.
    if (s.size() < 2 || (s.back() != 'f' && s.back() != 'F')) return false;
    if (s.size() > 2 && (s[0] == '0') && (s[1] == 'x' || s[1] == 'X')) return false;
    s.remove_suffix(1);
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' ||
               c == '-';
    });
}

// A branch that is one number literal, possibly negated: its literal token.
const Token* literalBranch(const std::string& text, const std::vector<Token>& tokens, size_t begin, size_t end) {
    // "-3" (a '-' token, then a number) and "3" qualify; "(3)" or "a + 3" do not.
    if (end - begin == 2 && isPunctuation(text, tokens[begin], '-')) ++begin;
    if (end - begin != 1 || tokens[begin].kind != TokenKind::Number) return nullptr;
    return &tokens[begin];
}

// The conditional whose condition starts at `offset`: widens a literal
// branch as described in the header. Returns false when it has no such
// branch.
bool widenBranch(const std::string& text, const std::vector<Token>& tokens, size_t offset, std::vector<Edit>& edits) {
    // The error position is taken as the start of the condition. The scan starts at the first
    // token at or after it, and a ';', '{', '}' or unmatched ')' before the '?' means there is no
    // conditional here.
    size_t i = 0;
    while (i < tokens.size() && tokens[i].offset < offset) ++i;
    // The condition: up to its '?' at the same bracket depth.
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind != TokenKind::Punctuation) continue;
        char c = text[t.offset];
        if (c == '(' || c == '[') ++depth;
        else if (c == ')' || c == ']') --depth;
        else if (depth == 0 && c == '?') break;
        if (depth < 0 || c == ';' || c == '{' || c == '}') return false;
    }
    if (i >= tokens.size()) return false;
    // The branches: nested conditionals and brackets inside them count.
    size_t trueBegin = i + 1, trueEnd = 0, falseBegin = 0, falseEnd = tokens.size();
    int nested = 0;
    depth = 0;
    for (size_t j = trueBegin; j < tokens.size(); ++j) {
        const Token& t = tokens[j];
        if (t.kind != TokenKind::Punctuation) continue;
        char c = text[t.offset];
        bool inFalse = falseBegin != 0;
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                if (!inFalse) return false;
                falseEnd = j;
                break;
            }
            --depth;
        } else if (depth == 0 && c == '?') {
            ++nested;
        } else if (depth == 0 && c == ':') {
            if (j + 1 < tokens.size() && isPunctuation(text, tokens[j + 1], ':')) {
                ++j; // "::" is a scope, not a branch
                continue;
            }
            if (nested > 0) {
                --nested;
            } else if (!inFalse) {
                trueEnd = j;
                falseBegin = j + 1;
            } else {
                falseEnd = j;
                break;
            }
        } else if (depth == 0 && (c == ';' || c == ',')) {
            if (!inFalse) return false;
            falseEnd = j;
            break;
        }
    }
    if (falseBegin == 0) return false;

    const Token* left = literalBranch(text, tokens, trueBegin, trueEnd);
    const Token* right = literalBranch(text, tokens, falseBegin, falseEnd);
    auto integer = [&](const Token* t) { return t && allDigits(tokenText(text, *t)); };
    auto floating = [&](const Token* t) { return t && isFloatLiteral(tokenText(text, *t)); };
    const Token* target = nullptr;
    bool toFloat = true;
    // When exactly one branch is a plain integer it gets ".0f" appended, so "c ? 1 : 2.5f" becomes
    // "c ? 1.0f : 2.5f". Otherwise, when exactly one branch is a float literal, its suffix is
    // dropped, so "c ? 2.5f : 0.5" becomes "c ? 2.5 : 0.5". A branch that is not a literal counts
    // as neither.
    if (integer(left) != integer(right)) {
        target = integer(left) ? left : right;
    } else if (floating(left) != floating(right)) {
        target = floating(left) ? left : right;
        toFloat = false;
    }
    if (!target) return false;
    if (toFloat)
        edits.push_back({target->offset + target->length, 0, ".0f"});
    else
        edits.push_back({target->offset + target->length - 1, 1, ""});
    return true;
}

std::string freshName(const std::string& text, const std::vector<Token>& tokens, const std::string& word) {
    // Underscores are added until no identifier token in the text has that name, so "class"
    // becomes "class_", or "class__" if "class_" is already used.
    std::string name = word + "_";
    auto used = [&](const std::string& candidate) {
        return std::any_of(tokens.begin(), tokens.end(), [&](const Token& t) {
            return t.kind == TokenKind::Identifier && tokenText(text, t) == candidate;
        });
    };
    while (used(name)) name += "_";
    return name;
}

} // namespace

std::vector<BuildError> buildErrorsOf(const std::vector<std::string>& formattedMessages) {
    std::vector<BuildError> errors;
    for (const std::string& message : formattedMessages) {
        BuildError error;
        int consumed = 0;
        // Only errors in the form "section (row, col) : Error : text" are kept; warnings and
        // information are skipped. If the two numbers parse but the literal after them does not,
        // %n is never reached and consumed stays 0. Example: "section (12, 5) : Error : Expected
        // ';'\n" gives row 12, column 5 and "Expected ';'", with the trailing CR/LF trimmed.
        if (std::sscanf(message.c_str(), "section (%d, %d) : Error : %n", &error.row, &error.column, &consumed) != 2 ||
            consumed == 0)
            continue;
        error.text = message.substr(static_cast<size_t>(consumed));
        while (!error.text.empty() && (error.text.back() == '\n' || error.text.back() == '\r')) error.text.pop_back();
        errors.push_back(std::move(error));
    }
    return errors;
}

bool isLaterKeyword(std::string_view word) {
    return std::find(std::begin(kLaterKeywords), std::end(kLaterKeywords), word) != std::end(kLaterKeywords);
}

LegacyRewrite rewriteLegacySyntax(std::string& text, const std::vector<BuildError>& errors,
                                  const std::set<std::string>& keepNames) {
    LegacyRewrite done;
    const std::vector<Token> tokens = tokenize(text);
    std::vector<Edit> edits;

    std::set<std::string> words;
    for (const BuildError& error : errors) {
        // "Instead found reserved keyword 'class'" yields "class". Only words from the list that
        // are not in keepNames are renamed, and the set folds repeated errors for one word into
        // one rename.
        if (error.text.rfind(kKeywordMessage, 0) == 0) {
            std::string word = error.text.substr(kKeywordMessage.size());
            if (!word.empty() && word.back() == '\'') word.pop_back();
            if (isLaterKeyword(word) && !keepNames.count(word)) words.insert(word);
        } else if (error.text == kMixedBranchesMessage) {
            // Each mixed-branch error widens at most one literal, and widenedLiterals counts only
            // the errors that produced an edit.
            size_t offset = offsetOf(text, error.row, error.column);
            if (offset != std::string::npos && widenBranch(text, tokens, offset, edits)) ++done.widenedLiterals;
        }
    }
    for (const std::string& word : words) {
        std::string name = freshName(text, tokens, word);
        // Every identifier token equal to the word is renamed, across the whole text and not only
        // at the error positions, so its declaration and all its uses stay consistent.
        for (const Token& t : tokens)
            if (t.kind == TokenKind::Identifier && tokenText(text, t) == word) edits.push_back({t.offset, t.length, name});
        done.renamed.push_back(word);
    }

    // Later offsets first, so earlier ones stay valid; one edit per place.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.offset > b.offset; });
    // After the descending sort, only one edit per offset is applied, for example when two errors
    // point at the same conditional.
    edits.erase(std::unique(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.offset == b.offset; }),
                edits.end());
    for (const Edit& edit : edits) text.replace(edit.offset, edit.length, edit.replacement);
    return done;
}

std::set<std::string> referencedNames(const std::string& source) {
    std::set<std::string> names;
    // Each '@' followed by letters or underscores gives a name. Digits are not taken, so "@a1"
    // yields "a", and a bare '@' yields nothing. The raw source is scanned without skipping
    // comments or strings.
    for (size_t at = source.find('@'); at != std::string::npos; at = source.find('@', at + 1)) {
        size_t end = at + 1;
        while (end < source.size() && (std::isalpha(static_cast<unsigned char>(source[end])) || source[end] == '_'))
            ++end;
        if (end > at + 1) names.insert(source.substr(at + 1, end - at - 1));
    }
    return names;
}

} // namespace dp
