/*
 * Turns a .x body, in text or binary encoding, into tokens with one token of lookahead through
 * peek and next. A binary integer or float list is opened once and then handed out one Number at a
 * time, counted down in listLeft_. tryNumber and readNumbers read data values straight from the
 * bytes without building tokens, sharing pos_ and consumed_ with the general path. They must use
 * an already peeked token first, because peeking has moved pos_ past it. consumed_ counts every
 * token taken, separators and list numbers included.
 */
#include "platform/d3dx9/xfile/xfile_tokens.h"

#include <charconv>
#include <cstring>

namespace dp::xfile {
namespace {

// Binary token codes.
enum : uint16_t {
    // Fixed token codes of the binary encoding, two bytes each; the writer emits the same values
    // for the subset it uses.
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOBrace = 10,
    kCBrace = 11,
    kOParen = 12,
    kCParen = 13,
    kOBracket = 14,
    kCBracket = 15,
    kOAngle = 16,
    kCAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kDword = 41,
    kFloat = 42,
    kDouble = 43,
    kChar = 44,
    kUChar = 45,
    kSWord = 46,
    kSDword = 47,
    kVoid = 48,
    kLpStr = 49,
    kUnicode = 50,
    kCString = 51,
    kArray = 52,
};

// Bytes of 0x80 and above count as name characters, so 8-bit or UTF-8 names pass through
// undecoded. '-' and '.' are allowed only after the first character.
bool isNameStart(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool isNameChar(uint8_t c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

} // namespace

// Any floatBits other than 64 means 4-byte binary floats.
Tokenizer::Tokenizer(const uint8_t* data, size_t size, bool binary, int floatBits)
    : data_(data), size_(size), binary_(binary), floatBytes_(floatBits == 64 ? 8 : 4) {}

// Tokenizes lazily. The returned reference and its text view stay valid only until the token is
// consumed and the next one is read.
const Token& Tokenizer::peek() {
    if (!haveCurrent_) {
        advance();
        haveCurrent_ = true;
    }
    return current_;
}

// Returns a copy, because current_ is overwritten by the next advance.
Token Tokenizer::next() {
    peek();
    haveCurrent_ = false;
    ++consumed_;
    return current_;
}

// A peeked token has already been read past, so it has to be taken from current_. After one
// separator is dropped, haveCurrent_ is false and the loop ends, and the number is read from the
// bytes. Example: peeked ';' followed by " 3" drops the ';', then reads 3.
bool Tokenizer::tryNumber(double& value) {
    while (haveCurrent_) {
        if (current_.kind == TokenKind::Number) {
            value = current_.number;
            haveCurrent_ = false;
            ++consumed_;
            return true;
        }
        if (current_.kind == TokenKind::Punct && (current_.text[0] == ';' || current_.text[0] == ',')) {
            haveCurrent_ = false;
            ++consumed_;
            continue;
        }
        return false;
    }
    return binary_ ? readListNumber(value) : readTextNumber(value);
}

// With a peeked token and count 0, it returns 0 and leaves that token in place.
size_t Tokenizer::readNumbers(double* out, size_t count) {
    size_t got = 0;
    // A peeked token first, through the general check.
    if (haveCurrent_) {
        if (count == 0 || !tryNumber(out[0]))
            return 0;
        ++got;
    }
    if (binary_) {
        // Reads only from the list already open. When listLeft_ reaches 0 it stops, leaving the
        // next list header to readBinary. Example: 3 integers left and count 5 gives 3.
        while (got < count && readListNumber(out[got]))
            ++got;
    } else {
        while (got < count && readTextNumber(out[got]))
            ++got;
    }
    return got;
}

bool Tokenizer::readListNumber(double& value) {
    if (listLeft_ == 0)
        return false;
    const size_t bytes = listFloats_ ? size_t(floatBytes_) : 4u;
    // Refuses without consuming anything when bytes are short, so the general path reads the same
    // item and throws its error.
    if (size_ - pos_ < bytes)
        return false; // the general path reports it
    --listLeft_;
    if (!listFloats_) {
        uint32_t u;
        std::memcpy(&u, data_ + pos_, 4);
        // Integers are unsigned 32-bit, so bytes FF FF FF FF give 4294967295, not -1.
        value = u;
    } else if (floatBytes_ == 8) {
        std::memcpy(&value, data_ + pos_, 8);
    } else {
        float f;
        std::memcpy(&f, data_ + pos_, 4);
        value = f;
    }
    pos_ += bytes;
    ++consumed_;
    return true;
}

bool Tokenizer::readTextNumber(double& value) {
    // Any byte up to ' ' is whitespace. ',' and ';' are each counted as consumed, as the general
    // path would count them as Punct tokens.
    while (pos_ < size_ && (data_[pos_] <= ' ' || data_[pos_] == ',' || data_[pos_] == ';')) {
        if (data_[pos_] == ',' || data_[pos_] == ';')
            ++consumed_;
        ++pos_;
    }
    if (pos_ >= size_)
        return false;
    const uint8_t c = data_[pos_];
    // A leading '+' goes to the general path, which skips it, because std::from_chars does not
    // accept one.
    if (!(isDigit(c) || c == '-' || c == '.'))
        return false; // comments, '+', names, braces: the general path
    if (readPlainInteger(value))
        return true;
    const char* text = reinterpret_cast<const char*>(data_);
    // Any from_chars error, including out of range, returns false, so the general path decides.
    const auto result = std::from_chars(text + pos_, text + size_, value);
    if (result.ec != std::errc())
        return false;
    const size_t end = size_t(result.ptr - text);
    // An exponent such as "1e5" is taken in by from_chars. In "1_bone" it stops at '_', and that
    // run is left for the general path to read as a Name.
    if (end < size_ && isNameStart(data_[end]))
        return false; // "1_bone": a name
    pos_ = end;
    ++consumed_;
    return true;
}

// Most numbers of a mesh are integers (counts, face indices). Up to 15
// digits their value is exact in a double, so a plain digit loop gives what
// std::from_chars would, at a fraction of its cost. Anything else (a
// fraction, an exponent, a longer number, a name such as "1_bone") is left
// untouched for the general code.
bool Tokenizer::readPlainInteger(double& value) {
    // 10^15 - 1 = 999999999999999, which is below 2^53 = 9007199254740992, so n converts to double
    // exactly.
    constexpr size_t kMaxDigits = 15; // 10^15 - 1 < 2^53
    // Skips one leading '-'. A bare "-" has no digits and returns false at the start == end check.
    const size_t start = pos_ + (data_[pos_] == '-' ? 1 : 0);
    size_t end = start;
    uint64_t n = 0;
    // A sixteenth digit stops the loop and then trips the digit check below, so long numbers go to
    // from_chars.
    while (end < size_ && isDigit(data_[end]) && end - start < kMaxDigits) {
        n = n * 10 + uint64_t(data_[end] - '0');
        ++end;
    }
    if (end == start)
        return false;
    if (end < size_) {
        const uint8_t after = data_[end];
        // Examples: "12.5" stops at '.' and falls back to from_chars, "1_bone" stops at '_' and
        // falls back, and "7," gives 7.
        if (isDigit(after) || after == '.' || isNameStart(after))
            return false;
    }
    // "-0" gives -0.0, as from_chars would.
    value = start > pos_ ? -double(n) : double(n);
    pos_ = end;
    ++consumed_;
    return true;
}

void Tokenizer::advance() {
    if (binary_)
        readBinary();
    else
        readText();
}

void Tokenizer::readText() {
    for (;;) {
        while (pos_ < size_ && data_[pos_] <= ' ')
            ++pos_;
        // '#' and '//' comments run to the end of the line. The loop repeats so that whitespace
        // and comments can alternate.
        if (pos_ < size_ && (data_[pos_] == '#' || (data_[pos_] == '/' && pos_ + 1 < size_ && data_[pos_ + 1] == '/'))) {
            while (pos_ < size_ && data_[pos_] != '\n')
                ++pos_;
            continue;
        }
        break;
    }
    current_ = Token{};
    current_.offset = pos_;
    if (pos_ >= size_)
        return;
    const char* text = reinterpret_cast<const char*>(data_);
    const uint8_t c = data_[pos_];
    // Strings have no escapes. The token text is the raw bytes between the quotes.
    if (c == '"') {
        const size_t start = ++pos_;
        while (pos_ < size_ && data_[pos_] != '"')
            ++pos_;
        if (pos_ >= size_)
            throw TokenError{"unterminated string", current_.offset};
        current_.kind = TokenKind::String;
        current_.text = std::string_view(text + start, pos_ - start);
        ++pos_;
        return;
    }
    if (c == '<') {
        const size_t start = ++pos_;
        // At most 64 characters fit between the angle brackets. Exactly 64 followed by '>' is
        // accepted; a 65th character throws.
        while (pos_ < size_ && data_[pos_] != '>' && pos_ - start < 64)
            ++pos_;
        if (pos_ >= size_ || data_[pos_] != '>')
            throw TokenError{"unterminated identifier in angle brackets", current_.offset};
        current_.kind = TokenKind::Guid;
        current_.text = std::string_view(text + start, pos_ - start);
        ++pos_;
        return;
    }
    // A number starts with a digit, a sign or dot followed by a digit, or a sign followed by '.'
    // and a digit, as in "-.5". Anything else, such as a lone '.', stays punctuation.
    const bool signOrDot = c == '-' || c == '+' || c == '.';
    if (isDigit(c) || (signOrDot && pos_ + 1 < size_ && isDigit(data_[pos_ + 1])) ||
        (c != '.' && signOrDot && pos_ + 2 < size_ && data_[pos_ + 1] == '.' && isDigit(data_[pos_ + 2]))) {
        // '+' is skipped for from_chars, but the name case below builds its text from pos_, so the
        // '+' is kept there.
        size_t start = pos_ + (c == '+' ? 1 : 0);
        double value = 0.0;
        const auto result = std::from_chars(text + start, text + size_, value);
        // An out-of-range literal is still returned as a Number token, and pos_ moves past the
        // literal.
        if (result.ec == std::errc() || result.ec == std::errc::result_out_of_range) {
            size_t end = size_t(result.ptr - text);
            // If a name character other than e or E directly follows the number, the whole run
            // becomes one Name, as in "1_bone".
            if (end < size_ && isNameStart(data_[end]) && data_[end] != 'e' && data_[end] != 'E') {
                // A name that starts with a digit ("1_bone").
                while (end < size_ && isNameChar(data_[end]))
                    ++end;
                current_.kind = TokenKind::Name;
                current_.text = std::string_view(text + pos_, end - pos_);
                pos_ = end;
                return;
            }
            current_.kind = TokenKind::Number;
            current_.number = value;
            pos_ = end;
            return;
        }
    }
    if (isNameStart(c)) {
        const size_t start = pos_;
        while (pos_ < size_ && isNameChar(data_[pos_]))
            ++pos_;
        current_.kind = TokenKind::Name;
        current_.text = std::string_view(text + start, pos_ - start);
        return;
    }
    // The c != 0 test is needed because strchr also matches the string's terminating NUL.
    if (std::strchr("{}()[],;.", c) && c != 0) {
        current_.kind = TokenKind::Punct;
        current_.text = std::string_view(text + pos_, 1);
        ++pos_;
        return;
    }
    throw TokenError{"unexpected character", pos_};
}

void Tokenizer::readBinary() {
    current_ = Token{};
    current_.offset = pos_;
    // need compares against the bytes left rather than computing pos_ + n, so the check cannot
    // overflow.
    auto need = [&](size_t n) {
        if (size_ - pos_ < n)
            throw TokenError{"token runs past the end of the data", pos_};
    };
    auto u16 = [&] {
        need(2);
        uint16_t v;
        std::memcpy(&v, data_ + pos_, 2);
        pos_ += 2;
        return v;
    };
    auto u32 = [&] {
        need(4);
        uint32_t v;
        std::memcpy(&v, data_ + pos_, 4);
        pos_ += 4;
        return v;
    };
    // Emits one item of the open list. Its byte size was checked when the list was opened.
    auto listItem = [&] {
        --listLeft_;
        current_.kind = TokenKind::Number;
        current_.offset = pos_;
        if (!listFloats_) {
            current_.number = u32();
        } else if (floatBytes_ == 8) {
            need(8);
            double d;
            std::memcpy(&d, data_ + pos_, 8);
            pos_ += 8;
            current_.number = d;
        } else {
            need(4);
            float f;
            std::memcpy(&f, data_ + pos_, 4);
            pos_ += 4;
            current_.number = f;
        }
    };
    // While a list is open, each call returns its next item and reads no token code.
    if (listLeft_ > 0)
        return listItem();
    // Empty number lists stand for nothing: skip them without recursing.
    for (;;) {
        // Fewer than 6 bytes cannot hold a list header (2-byte code and 4-byte count). The normal
        // path below then reads the code or throws.
        if (size_ - pos_ < 6)
            break;
        uint16_t code;
        uint32_t count;
        std::memcpy(&code, data_ + pos_, 2);
        std::memcpy(&count, data_ + pos_ + 2, 4);
        if ((code != kIntegerList && code != kFloatList) || count != 0)
            break;
        pos_ += 6;
    }
    current_.offset = pos_;
    if (pos_ >= size_)
        return;
    const char* text = reinterpret_cast<const char*>(data_);
    auto keyword = [&](const char* word) {
        current_.kind = TokenKind::Name;
        current_.text = word;
    };
    auto punct = [&](const char* p) {
        current_.kind = TokenKind::Punct;
        current_.text = std::string_view(p, 1);
    };
    const uint16_t code = u16();
    switch (code) {
    case kName:
    case kString: {
        // A 4-byte length prefix, with no terminator. The view points into the data.
        const uint32_t length = u32();
        need(length);
        current_.kind = code == kName ? TokenKind::Name : TokenKind::String;
        current_.text = std::string_view(text + pos_, length);
        pos_ += length;
        // A string is followed by its terminator token (a separator), which
        // the parser skips like any other.
        return;
    }
    case kInteger:
        current_.kind = TokenKind::Number;
        current_.number = u32();
        return;
    case kGuid:
        need(16);
        current_.kind = TokenKind::Guid;
        // The 16 GUID bytes are raw and are returned as the token text without formatting.
        current_.text = std::string_view(text + pos_, 16);
        pos_ += 16;
        return;
    case kIntegerList:
    case kFloatList: {
        const uint32_t count = u32();
        const size_t itemBytes = code == kIntegerList ? 4u : size_t(floatBytes_);
        // The product is taken in 64 bits so that a huge count cannot wrap. Example: count 3 with
        // 8-byte floats needs 24 bytes left.
        if (uint64_t(count) * itemBytes > size_ - pos_)
            throw TokenError{"number list longer than the data left", current_.offset};
        listFloats_ = code == kFloatList;
        listLeft_ = count;
        if (count == 0)
            return; // cannot happen: empty lists were skipped above
        return listItem();
    }
    case kOBrace: punct("{"); return;
    case kCBrace: punct("}"); return;
    case kOParen: punct("("); return;
    case kCParen: punct(")"); return;
    case kOBracket: punct("["); return;
    case kCBracket: punct("]"); return;
    case kOAngle: punct("<"); return;
    case kCAngle: punct(">"); return;
    case kDot: punct("."); return;
    case kComma: punct(","); return;
    case kSemicolon: punct(";"); return;
    // Keywords come back as Name tokens spelled as in text. Their views point at string literals,
    // so the parser handles both encodings alike.
    case kTemplate: keyword("template"); return;
    case kWord: keyword("WORD"); return;
    case kDword: keyword("DWORD"); return;
    case kFloat: keyword("FLOAT"); return;
    case kDouble: keyword("DOUBLE"); return;
    case kChar: keyword("CHAR"); return;
    case kUChar: keyword("UCHAR"); return;
    case kSWord: keyword("SWORD"); return;
    case kSDword: keyword("SDWORD"); return;
    case kVoid: keyword("VOID"); return;
    case kLpStr: keyword("LPSTR"); return;
    case kUnicode: keyword("UNICODE"); return;
    case kCString: keyword("CSTRING"); return;
    case kArray: keyword("array"); return;
    default: throw TokenError{"unknown binary token", current_.offset};
    }
}

} // namespace dp::xfile
