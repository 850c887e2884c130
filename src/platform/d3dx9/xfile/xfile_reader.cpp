/*
 * Parses an .x file into a Document. parseBody checks the 16-byte header, inflates zipped bodies,
 * then hands the body to a Parser over a Tokenizer that reads text or binary tokens. The Parser
 * works top-down: template declarations join a shared TemplateSet as they are met, so later
 * objects can use them, and each data object's members are read by following its template, with
 * array sizes taken from members read before them. Parse and token errors are thrown and caught in
 * parseBody, which turns them into a ReadError with an offset and, for text, a line.
 */
#include "platform/d3dx9/xfile/xfile_reader.h"

#include "platform/d3dx9/xfile/xfile_inflate.h"
#include "platform/d3dx9/xfile/xfile_limits.h"
#include "platform/d3dx9/xfile/xfile_tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace dp::xfile {
namespace {

// The header is "xof ", four bytes this reader does not look at, a four-character encoding and a
// four-character float size; the body starts after it.
constexpr size_t kHeaderBytes = 16;

// Thrown by Parser::fail and caught in parseBody; the offset is into the body being parsed, and
// parseBody adds the base that makes it a file offset.
struct ParseError {
    std::string message;
    size_t offset;
};

// One member value already read, for array dimensions named after it.
struct ScopeValue {
    // Points at the member's name inside the template being read, not at a copy.
    const std::string* name;
    double value;
};

class Parser {
public:
    Parser(const uint8_t* body, size_t size, bool binary, int floatBits, TemplateSet& templates)
        : tokens_(body, size, binary, floatBits), templates_(templates) {}

    // Either output may be null: readXFile passes no declaration list, readTemplateDeclarations no
    // object list. Objects are still parsed when there is nowhere to put them, so a malformed
    // object fails either read.
    void parseFile(std::vector<Object>* objects, std::vector<Template>* declared) {
        for (;;) {
            skipSeparators();
            const Token& t = tokens_.peek();
            if (t.kind == TokenKind::End)
                return;
            if (t.kind == TokenKind::Name && t.text == "template") {
                Template decl = parseTemplate();
                if (declared)
                    declared->push_back(decl);
                // Added before the next token is read, so objects later in the file can use this
                // template.
                templates_.add(std::move(decl));
                continue;
            }
            if (t.kind == TokenKind::Name) {
                Object object;
                // Objects of unknown templates come back false, already skipped, and are left out.
                if (parseObject(object, 0) && objects)
                    objects->push_back(std::move(object));
                continue;
            }
            if (t.kind == TokenKind::Punct && t.text == "{") {
                // A reference at file level means nothing: skip it.
                skipBraces();
                continue;
            }
            fail("unexpected token at file level", t.offset);
        }
    }

private:
    [[noreturn]] void fail(const char* message, size_t offset) { throw ParseError{message, offset}; }

    // Single-character punctuation only; a longer punctuation token never matches.
    bool isPunct(const Token& t, char c) const {
        return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c;
    }

    void expectPunct(char c, const char* message) {
        const Token t = tokens_.next();
        if (!isPunct(t, c))
            fail(message, t.offset);
    }

    // Separators are optional and may repeat, so any run of ';' and ',' is dropped before a value
    // or member.
    void skipSeparators() {
        while (isPunct(tokens_.peek(), ';') || isPunct(tokens_.peek(), ','))
            tokens_.next();
    }

    std::string expectName(const char* message) {
        const Token t = tokens_.next();
        if (t.kind != TokenKind::Name)
            fail(message, t.offset);
        return std::string(t.text);
    }

    // Example: "template Vector { <guid> FLOAT x; FLOAT y; FLOAT z; }" gives three scalar members;
    // "array Vector vertices[nVertices];" gives one member whose dimension names nVertices.
    Template parseTemplate() {
        tokens_.next(); // "template"
        Template t;
        t.name = expectName("template without a name");
        expectPunct('{', "expected '{' after the template name");
        // The GUID is optional and is not kept.
        if (tokens_.peek().kind == TokenKind::Guid)
            tokens_.next();
        for (;;) {
            skipSeparators();
            const Token& p = tokens_.peek();
            if (isPunct(p, '}')) {
                tokens_.next();
                return t;
            }
            if (isPunct(p, '[')) {
                // Restrictions on children: accepted, not enforced.
                while (!isPunct(tokens_.peek(), ']')) {
                    if (tokens_.next().kind == TokenKind::End)
                        fail("unterminated template restriction", p.offset);
                }
                tokens_.next();
                continue;
            }
            if (p.kind != TokenKind::Name)
                fail("expected a member in the template", p.offset);
            TemplateMember m;
            bool array = false;
            // The word "array" is consumed here and only decides whether dimensions are read after
            // the name.
            if (p.text == "array") {
                tokens_.next();
                array = true;
            }
            m.type = expectName("expected a member type");
            if (tokens_.peek().kind == TokenKind::Name)
                m.name = std::string(tokens_.next().text);
            while (array && isPunct(tokens_.peek(), '[')) {
                tokens_.next();
                const Token d = tokens_.next();
                TemplateMember::Dim dim;
                // A dimension is either a literal count that fits in 32 bits or the name of a
                // member; anything else, a negative number included, fails.
                if (d.kind == TokenKind::Number && d.number >= 0 && d.number <= 4294967295.0)
                    dim.fixed = uint32_t(d.number);
                else if (d.kind == TokenKind::Name)
                    dim.member = std::string(d.text);
                else
                    fail("bad array dimension", d.offset);
                m.dims.push_back(std::move(dim));
                expectPunct(']', "expected ']' after an array dimension");
            }
            if (array && m.dims.empty())
                fail("array member without a dimension", p.offset);
            t.members.push_back(std::move(m));
        }
    }

    // Reads one data object whose type name is the next token. Returns false
    // (after skipping it) when its template is unknown.
    bool parseObject(Object& object, int depth) {
        // Recursion through child objects stops at kMaxObjectDepth levels, so the stack cannot
        // grow without bound.
        if (depth >= kMaxObjectDepth)
            fail("objects nested too deeply", tokens_.peek().offset);
        const Token typeToken = tokens_.next();
        object.type = std::string(typeToken.text);
        object.offset = typeToken.offset;
        // The name is optional; in text a number may stand as the name and is dropped, while in
        // binary a number is not taken as a name.
        if (tokens_.peek().kind == TokenKind::Name)
            object.name = std::string(tokens_.next().text);
        else if (tokens_.peek().kind == TokenKind::Number && !tokens_.binary())
            tokens_.next(); // a numeric name: kept nameless
        expectPunct('{', "expected '{' to open a data object");
        if (tokens_.peek().kind == TokenKind::Guid)
            tokens_.next();
        // Looked up after the '{' is read, so skipRest can start at depth one.
        const Template* t = templates_.find(object.type);
        if (!t) {
            skipRest();
            return false;
        }
        // Members come first, in template order; children and references follow.
        readMembers(*t, object, 0);
        // Children and references.
        for (;;) {
            skipSeparators();
            const Token& p = tokens_.peek();
            if (isPunct(p, '}')) {
                tokens_.next();
                return true;
            }
            // A reference is "{ name }", "{ guid }" or "{ name guid }"; it is kept as a child with
            // isReference set and no type.
            if (isPunct(p, '{')) {
                tokens_.next();
                Object ref;
                ref.isReference = true;
                ref.offset = p.offset;
                const Token n = tokens_.next();
                if (n.kind == TokenKind::Name)
                    ref.name = std::string(n.text);
                else if (n.kind != TokenKind::Guid)
                    fail("expected a name in a reference", n.offset);
                if (tokens_.peek().kind == TokenKind::Guid)
                    tokens_.next();
                expectPunct('}', "expected '}' to close a reference");
                object.children.push_back(std::move(ref));
                continue;
            }
            if (p.kind == TokenKind::Name) {
                Object child;
                // Children of unknown templates are skipped inside parseObject and not kept.
                if (parseObject(child, depth + 1))
                    object.children.push_back(std::move(child));
                continue;
            }
            // The error points at where the unclosed object began, not at the end of the data.
            if (p.kind == TokenKind::End)
                fail("data object not closed", object.offset);
            fail("unexpected value after the members of a data object", p.offset);
        }
    }

    // Skips to the brace that closes an object whose '{' was read.
    void skipRest() {
        // Counts braces so objects nested inside the skipped one are skipped whole; reaching the
        // end of the data before the depth returns to zero fails.
        size_t depth = 1;
        while (depth > 0) {
            const Token t = tokens_.next();
            if (t.kind == TokenKind::End)
                fail("data object not closed", t.offset);
            if (isPunct(t, '{'))
                ++depth;
            else if (isPunct(t, '}'))
                --depth;
        }
    }

    void skipBraces() {
        // Reads the '{' itself, then skips as after an object's opening brace.
        tokens_.next();
        skipRest();
    }

    // The tokenizer's fast path takes a plain number directly; the slower path drops separators
    // first and reports what it found instead of a number.
    double readNumber() {
        double fast;
        if (tokens_.tryNumber(fast))
            return fast;
        skipSeparators();
        const Token t = tokens_.next();
        if (t.kind != TokenKind::Number)
            fail(t.kind == TokenKind::End ? "data ends inside an object" : "expected a number", t.offset);
        return t.number;
    }

    void readMembers(const Template& t, Object& object, int depth) {
        // Each nested template adds a level, so an element type that contains itself stops at
        // kMaxTemplateDepth.
        if (depth >= kMaxTemplateDepth)
            fail("templates nested too deeply", tokens_.peek().offset);
        // Values of the scalar members read so far, by member position, for
        // array sizes. On the stack: this runs once per array element.
        constexpr size_t kScope = 16;
        // Example: in a Mesh the scalar nVertices is member 0; once read, values[0] holds it, and
        // the later "array Vector vertices[nVertices]" finds it through memberIndex 0. Members
        // past the 16th are remembered in moreScope instead.
        double values[kScope];
        bool known[kScope] = {};
        std::vector<ScopeValue> moreScope;
        for (size_t mi = 0; mi < t.members.size(); ++mi) {
            const TemplateMember& m = t.members[mi];
            uint64_t count = 1;
            for (const TemplateMember::Dim& d : m.dims) {
                uint64_t n = d.fixed;
                if (!d.member.empty()) {
                    // The named member is searched for once, backwards from this member, as the
                    // nearest earlier scalar of that name; its index is kept on the dimension for
                    // later elements and objects.
                    if (d.memberIndex < 0)
                        for (size_t j = mi; j-- > 0;)
                            if (t.members[j].name == d.member && t.members[j].dims.empty()) {
                                d.memberIndex = int(j);
                                break;
                            }
                    double value = -1;
                    bool found = false;
                    if (d.memberIndex >= 0 && size_t(d.memberIndex) < kScope && known[d.memberIndex]) {
                        value = values[d.memberIndex];
                        found = true;
                    }
                    // Searched newest first, so a later member of the same name wins.
                    for (auto it = moreScope.rbegin(); it != moreScope.rend() && !found; ++it)
                        if (*it->name == d.member) {
                            value = it->value;
                            found = true;
                        }
                    if (!found)
                        fail("array sized by an unknown member", tokens_.peek().offset);
                    // This also rejects NaN, because every comparison with it is false.
                    if (!(value >= 0 && value <= 4294967295.0))
                        fail("array size out of range", tokens_.peek().offset);
                    n = uint64_t(value);
                }
                // The product of all dimensions: a 2 by 3 array has count 6. Past 2^40, reading
                // stops before any values are read.
                count *= n;
                if (count > (uint64_t(1) << 40))
                    fail("array larger than any file", tokens_.peek().offset);
            }
            // Members are looked up once per file, not once per value.
            if (!m.resolved || (m.kind == int(PrimitiveKind::NotPrimitive) && !m.sub))
                resolve(m);
            const PrimitiveKind kind = PrimitiveKind(m.kind);
            const Template* sub = m.sub;
            if (kind == PrimitiveKind::NotPrimitive && !sub)
                fail("member of an unknown type", tokens_.peek().offset);
            // Room for the numbers this array will hold, as far as the bytes
            // left could hold them (two bytes at least per number).
            const uint64_t perElement = kind == PrimitiveKind::NotPrimitive ? m.numbersPerElement : 1;
            // Only arrays of 64 or more get room reserved ahead; smaller ones grow as values
            // arrive.
            if (count >= 64 && perElement > 0 && kind != PrimitiveKind::String)
                reserveNumbers(object, count, perElement);
            if (kind == PrimitiveKind::String) {
                for (uint64_t i = 0; i < count; ++i) {
                    skipSeparators();
                    const Token s = tokens_.next();
                    if (s.kind != TokenKind::String)
                        fail("expected a string", s.offset);
                    object.strings.emplace_back(s.text);
                }
            } else if (kind != PrimitiveKind::NotPrimitive && m.dims.empty()) {
                const double v = readNumber();
                object.numbers.push_back(v);
                // The first 16 members are remembered by position, later ones by name in
                // moreScope, so later array dimensions can name them.
                if (mi < kScope) {
                    values[mi] = v;
                    known[mi] = true;
                } else {
                    moreScope.push_back({&m.name, v});
                }
            } else if (perElement > 0) {
                // Numbers, or plain records of numbers (Vector, Coords2d,
                // ColorRGBA): no array inside, so one run of values.
                const bool huge = count > UINT64_MAX / perElement; // runs into the end of the data
                // Example: 8 Vectors of 3 numbers each are read as one run of 24 numbers.
                readNumberRun(object.numbers, huge ? UINT64_MAX : count * perElement);
            } else if (m.countedElements) {
                // Elements that are a count and that many numbers (MeshFace),
                // read as the general path below would, without its set-up.
                if (count > 0 && depth + 1 >= kMaxTemplateDepth)
                    fail("templates nested too deeply", tokens_.peek().offset);
                // Example: a face written "3;0,1,2;" appends 3, then 0, 1 and 2, so each count
                // stays in the numbers just ahead of its indices.
                for (uint64_t i = 0; i < count; ++i) {
                    const double n = readNumber();
                    object.numbers.push_back(n);
                    if (!(n >= 0 && n <= 4294967295.0))
                        fail("array size out of range", tokens_.peek().offset);
                    readNumberRun(object.numbers, uint64_t(n));
                    // Faces of a mesh mostly have one size: room for the rest
                    // as if they all had the first one's, as far as the bytes
                    // left could hold them.
                    if (i == 0 && count >= 64)
                        reserveNumbers(object, count - 1, 1 + uint64_t(n));
                }
            } else {
                // The general path: each element reads its sub-template's members recursively into
                // the same flat numbers and strings.
                for (uint64_t i = 0; i < count; ++i) {
                    const uint64_t before = tokens_.consumed();
                    readMembers(*sub, object, depth + 1);
                    // An element that reads nothing (an empty template) would
                    // let a huge count spin without consuming the file.
                    if (tokens_.consumed() == before)
                        fail("array of elements without data", tokens_.peek().offset);
                }
            }
        }
    }

    // Room for `elements` times `each` more numbers, as far as the bytes
    // left could hold them (two bytes at least per number), and for a few
    // scalars after them.
    void reserveNumbers(Object& object, uint64_t elements, uint64_t each) {
        // Example: with 1000 bytes left the limit is 500 numbers; 100 elements of 3 reserve 300,
        // but 1000 elements of 3 reserve only 500. The added 8 is the room for scalars after them.
        const uint64_t limit = tokens_.remaining() / 2;
        const uint64_t possible = each == 0 ? 0 : elements > limit / each ? limit : elements * each;
        object.numbers.reserve(object.numbers.size() + size_t(possible) + 8);
    }

    // `count` numbers in a row, appended in chunks as they are read, so a
    // count the file does not back costs no memory.
    void readNumberRun(std::vector<double>& out, uint64_t count) {
        // Example: a count of 300 is read as 256 numbers, then 44, through this buffer on the
        // stack.
        constexpr uint64_t kChunk = 256;
        double chunk[kChunk];
        while (count > 0) {
            const size_t wanted = size_t(std::min(count, kChunk));
            const size_t got = tokens_.readNumbers(chunk, wanted);
            out.insert(out.end(), chunk, chunk + got);
            count -= got;
            if (got < wanted) {
                // Not a plain number: the general path reads it or says why not.
                out.push_back(readNumber());
                --count;
            }
        }
    }

    void resolve(const TemplateMember& m) {
        // Computed once per member and stored on it, so every later object of the same template
        // reuses the result.
        m.kind = int(primitiveKind(m.type));
        m.sub = m.kind == int(PrimitiveKind::NotPrimitive) ? templates_.find(m.type) : nullptr;
        m.numbersPerElement = m.sub ? size_t(numbersIn(*m.sub)) : 0;
        m.countedElements = m.sub && isCountedList(*m.sub);
        m.resolved = true;
    }

    // A template that is a number and an array of that many numbers
    // (MeshFace, FloatKeys).
    static bool isCountedList(const Template& t) {
        // A counted list is a numeric scalar followed by a numeric array with one dimension that
        // names that scalar; an unnamed count never matches.
        if (t.members.size() != 2)
            return false;
        const TemplateMember& count = t.members[0];
        const TemplateMember& list = t.members[1];
        const auto numeric = [](const TemplateMember& m) {
            const PrimitiveKind k = primitiveKind(m.type);
            return k == PrimitiveKind::Integer || k == PrimitiveKind::Float;
        };
        return numeric(count) && count.dims.empty() && numeric(list) && list.dims.size() == 1 &&
               list.dims[0].member == count.name && !count.name.empty();
    }

    // Numbers one element of a template holds when it has only fixed-size
    // scalar members (Vector: 3, Coords2d: 2); 0 otherwise.
    uint64_t numbersIn(const Template& t) {
        // Counts scalar numeric members; any array, string or non-primitive member makes the
        // result 0 for the whole template, which keeps it off the single-run path.
        uint64_t n = 0;
        for (const TemplateMember& m : t.members) {
            if (!m.dims.empty() || primitiveKind(m.type) == PrimitiveKind::NotPrimitive ||
                primitiveKind(m.type) == PrimitiveKind::String)
                return 0;
            ++n;
        }
        return n;
    }

    Tokenizer tokens_;
    TemplateSet& templates_;
};

size_t lineOf(const uint8_t* body, size_t size, size_t offset) {
    size_t line = 1;
    for (size_t i = 0; i < offset && i < size; ++i)
        if (body[i] == '\n')
            ++line;
    return line;
}

bool parseBody(const uint8_t* data, size_t size, std::vector<Object>* objects, std::vector<Template>* declared,
               Document& doc, ReadError& error) {
    // Cleared first, so a failure carries only this call's message and offsets.
    error = ReadError{};
    if (size < kHeaderBytes || std::memcmp(data, "xof ", 4) != 0) {
        error.message = "not an .x file (no \"xof \" header)";
        return false;
    }
    // Bytes 8 to 11 name the encoding and bytes 12 to 15 the float size, each compared as four
    // characters, trailing space included.
    const std::string format(reinterpret_cast<const char*>(data) + 8, 4);
    const std::string floats(reinterpret_cast<const char*>(data) + 12, 4);
    if (format == "txt ")
        doc.encoding = Encoding::Text;
    else if (format == "bin ")
        doc.encoding = Encoding::Binary;
    else if (format == "tzip")
        doc.encoding = Encoding::TextZip;
    else if (format == "bzip")
        doc.encoding = Encoding::BinaryZip;
    else {
        error.message = "unknown encoding \"" + format + "\"";
        error.offset = 8;
        return false;
    }
    if (floats == "0032")
        doc.floatBits = 32;
    else if (floats == "0064")
        doc.floatBits = 64;
    else {
        error.message = "unknown float size \"" + floats + "\"";
        error.offset = 12;
        return false;
    }
    const bool binary = doc.encoding == Encoding::Binary || doc.encoding == Encoding::BinaryZip;
    const bool zipped = doc.encoding == Encoding::TextZip || doc.encoding == Encoding::BinaryZip;
    std::vector<uint8_t> inflated;
    const uint8_t* body = data + kHeaderBytes;
    // Error offsets count from the file start for plain bodies (base 16) and from the inflated
    // data for zipped ones (base 0, with inflated set).
    size_t bodySize = size - kHeaderBytes;
    size_t base = kHeaderBytes;
    if (zipped) {
        size_t at = 0;
        // inflateBody already counts its failure offset from the file start, so no base is added
        // and inflated stays false.
        if (!inflateBody(body, bodySize, kHeaderBytes, kMaxInflated, inflated, error.message, at)) {
            error.offset = at;
            return false;
        }
        body = inflated.data();
        bodySize = inflated.size();
        base = 0;
    }
    // Reading declarations starts from an empty set rather than the default one, so only the
    // file's own templates are known while it is parsed.
    TemplateSet templates = declared ? TemplateSet::empty() : TemplateSet();
    Parser parser(body, bodySize, binary, doc.floatBits, templates);
    // Parser and tokenizer failures are both thrown and both become a ReadError here with the same
    // fields.
    try {
        parser.parseFile(objects, declared);
    } catch (const ParseError& e) {
        error.message = e.message;
        error.offset = base + e.offset;
        error.inflated = zipped;
        // Lines count newlines in the decoded body, so for tzip they are lines of the inflated
        // text.
        error.line = binary ? 0 : lineOf(body, bodySize, e.offset);
        return false;
    } catch (const TokenError& e) {
        error.message = e.message;
        error.offset = base + e.offset;
        error.inflated = zipped;
        error.line = binary ? 0 : lineOf(body, bodySize, e.offset);
        return false;
    }
    return true;
}

// Objects are pushed in reverse so they pop in file order: the search visits objects depth-first
// in the order they appear, and the first match wins. References never match.
void findIn(const std::vector<Object>& objects, const std::string& name, const Object*& found) {
    // Iterative depth-first search: nesting is bounded, but no recursion is needed.
    std::vector<const Object*> stack;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        if (!o->isReference && o->name == name) {
            found = o;
            return;
        }
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it)
            stack.push_back(&*it);
    }
}

} // namespace

std::string ReadError::describe() const {
    std::string s = message + " at byte " + std::to_string(offset);
    if (inflated)
        s += " of the inflated data";
    if (line > 0)
        s += " (line " + std::to_string(line) + ")";
    return s;
}

const Object* findNamed(const Document& doc, const std::string& name) {
    const Object* found = nullptr;
    findIn(doc.objects, name, found);
    return found;
}

bool readXFile(const uint8_t* data, size_t size, Document& doc, ReadError& error) {
    // doc is reset first, so nothing from an earlier call remains; on failure it may still hold
    // the objects read before the error.
    doc = Document{};
    return parseBody(data, size, &doc.objects, nullptr, doc, error);
}

bool readTemplateDeclarations(const uint8_t* data, size_t size, std::vector<Template>& out, ReadError& error) {
    Document doc;
    // Objects are parsed but dropped: only the declarations land in `out`, appended after whatever
    // it already held.
    return parseBody(data, size, nullptr, &out, doc, error);
}

} // namespace dp::xfile
