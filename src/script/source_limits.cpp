/*
 * Scans the text once, skipping comments, character and string literals (triple-quoted ones too),
 * and keeps a nesting weight: each open bracket adds a fixed cost that goes when it closes, and
 * each control keyword adds a smaller cost to its bracket level that goes when its statement ends.
 * The scan stops at the first point where the weight passes the maximum or one statement holds too
 * many conditional operators, recording row, column and message.
 */
#include "script/source_limits.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace dp {

namespace {

// A bracket level costs the engine about eight times the stack of a nested
// control statement. The limits leave a wide margin below the depth where
// the engine's stack runs out, far above anything a scene needs.
constexpr int kBracketWeight = 16;
constexpr int kStatementWeight = 2;
// Brackets alone allow 512 open levels: 512 × 16 = 8192 still passes and the 513th fails. Each
// braced if level costs 18, 2 for the keyword and 16 for its brace.
constexpr int kMaxWeight = 8192;
// Conditional operators in one statement.
constexpr int kMaxConditionals = 64;

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isNestingKeyword(std::string_view word) {
    return word == "if" || word == "else" || word == "while" || word == "for" || word == "do" ||
           word == "switch";
}

class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    SourceLimitFault run() {
        // The level for the top of the text, which a closing bracket never pops.
        levels_.push_back(0);
        while (pos_ < text_.size() && !fault_.found) {
            char c = text_[pos_];
            if (c == '\n') {
                advance(1);
                ++row_;
                column_ = 1;
            } else if (c == '/' && peek(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    advance(1);
            } else if (c == '/' && peek(1) == '*') {
                advance(2);
                skipUntil("*/");
            } else if (c == '"' && peek(1) == '"' && peek(2) == '"') {
                token(false);
                advance(3);
                skipUntil("\"\"\"");
            } else if (c == '"' || c == '\'') {
                token(false);
                skipQuoted(c);
            } else if (isIdentifierStart(c)) {
                size_t start = pos_;
                while (pos_ < text_.size() && isIdentifierChar(text_[pos_]))
                    ++pos_;
                std::string_view word(text_.data() + start, pos_ - start);
                // Only "else" keeps an ended statement's weight alive, so in "if (a) x; else if
                // (b) ..." the second if weighs on top of the first: 2 + 2 + 2 = 6.
                token(word == "else");
                // pos_ moved directly in the loop above, so the column catches up here.
                column_ += static_cast<int>(pos_ - start);
                if (isNestingKeyword(word)) addWeight(kStatementWeight, "Too many nested statements");
            } else if (c == ' ' || c == '\t' || c == '\r') {
                advance(1);
            } else {
                punctuation(c);
                advance(1);
            }
        }
        return fault_;
    }

private:
    char peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    void advance(size_t count) {
        pos_ += count;
        column_ += static_cast<int>(count);
    }

    // Also consumes the closing marker; an unterminated comment or string simply runs to the end
    // of the text.
    void skipUntil(std::string_view end) {
        while (pos_ < text_.size() && std::string_view(text_).substr(pos_, end.size()) != end) {
            if (text_[pos_] == '\n') {
                ++row_;
                // Zero, because the advance just below moves past the newline to column 1.
                column_ = 0;
            }
            advance(1);
        }
        advance(std::min(end.size(), text_.size() - pos_));
    }

    void skipQuoted(char quote) {
        advance(1);
        while (pos_ < text_.size() && text_[pos_] != quote) {
            // A backslash skips the escaped character, so an escaped quote does not end the
            // literal.
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) advance(1);
            if (text_[pos_] == '\n') {
                ++row_;
                column_ = 0;
            }
            advance(1);
        }
        if (pos_ < text_.size()) advance(1);
    }

    // Called for each token: a statement that ended at ";" or "}" stops
    // counting towards the nesting of its level unless "else" continues it.
    void token(bool isElse) {
        if (statementEnded_ && !isElse) {
            // Drops the ended statement's keyword weight: "if (a) x; y" weighs 2 until ";" and
            // goes back to 0 at "y".
            weight_ -= levels_.back();
            levels_.back() = 0;
        }
        statementEnded_ = false;
    }

    void punctuation(char c) {
        token(false);
        switch (c) {
        case '(':
        case '[':
        case '{':
            // Conditional operators are counted per statement, so a new block starts the count
            // again, as do ";" and "}".
            if (c == '{') conditionals_ = 0;
            levels_.push_back(0);
            addWeight(kBracketWeight, "Brackets nested too deep");
            break;
        case ')':
        case ']':
        case '}':
            // An unmatched closing bracket at the top is ignored instead of popping the top level.
            if (levels_.size() > 1) {
                // The closed level's remaining statement weight goes with it, along with its
                // bracket cost.
                weight_ -= levels_.back() + kBracketWeight;
                levels_.pop_back();
            }
            if (c == '}') {
                conditionals_ = 0;
                // A closed block ends the statement that owns it, such as the if before the brace.
                statementEnded_ = true;
            }
            break;
        case ';':
            conditionals_ = 0;
            statementEnded_ = true;
            break;
        case '?':
            if (++conditionals_ > kMaxConditionals) fail("Too many conditional operators in one statement");
            break;
        default:
            break;
        }
    }

    // Statement weight is counted on the level (and dropped when the
    // statement ends); bracket weight goes when the bracket closes.
    void addWeight(int amount, const char* message) {
        // Bracket cost is kept only in the total, since the closing bracket subtracts it
        // separately.
        if (amount != kBracketWeight) levels_.back() += amount;
        weight_ += amount;
        if (weight_ > kMaxWeight) fail(message);
    }

    void fail(const char* message) {
        fault_.found = true;
        fault_.row = row_;
        fault_.column = column_;
        fault_.message = message;
    }

    const std::string& text_;
    size_t pos_ = 0;
    int row_ = 1;
    int column_ = 1;
    std::vector<int> levels_; // statement weight per open bracket level
    int weight_ = 0;
    int conditionals_ = 0;
    bool statementEnded_ = false;
    SourceLimitFault fault_;
};

} // namespace

SourceLimitFault checkSourceLimits(const std::string& text) {
    return Scanner(text).run();
}

} // namespace dp
