/*
 * Writes a Document as a .x file in text or binary form, optionally compressing the body.
 * writeXFile builds the header and, if asked, declares every template reachable from the objects.
 * Writer::object then walks each object and its children. Each object's flat number and string
 * vectors are spread over its template's members in order, with counters kept across nested
 * templates. In binary, consecutive numbers of one kind are buffered in list_ and written as a
 * single list by flush, which must run before any other token is written.
 */
#include "platform/d3dx9/xfile/xfile_writer.h"

#include "platform/d3dx9/xfile/xfile_inflate.h"
#include "platform/d3dx9/xfile/xfile_templates.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace dp::xfile {
namespace {

enum : uint16_t {
    kName = 1, kString = 2, kInteger = 3, kIntegerList = 6, kFloatList = 7, kOBrace = 10, kCBrace = 11,
    kOBracket = 14, kCBracket = 15, kSemicolon = 20, kTemplate = 31, kArray = 52,
};

class Writer {
public:
    Writer(bool binary, int floatBits) : binary_(binary), floatBits_(floatBits) {}

    std::vector<uint8_t> out;

    // Text declarations end with " [...]". The binary form writes no restriction.
    void declare(const Template& t) {
        if (!binary_) {
            text("template " + t.name + " {\n");
            for (const TemplateMember& m : t.members) {
                text(" ");
                if (!m.dims.empty())
                    text("array ");
                text(m.type + " " + m.name);
                for (const auto& d : m.dims)
                    text("[" + (d.member.empty() ? std::to_string(d.fixed) : d.member) + "]");
                text(";\n");
            }
            text(" [...]\n}\n");
            return;
        }
        token(kTemplate);
        name(t.name);
        token(kOBrace);
        for (const TemplateMember& m : t.members) {
            if (!m.dims.empty())
                token(kArray);
            name(m.type); // primitives as names: readers map them by spelling
            name(m.name);
            for (const auto& d : m.dims) {
                token(kOBracket);
                if (d.member.empty()) {
                    token(kInteger);
                    u32(d.fixed);
                } else {
                    name(d.member);
                }
                token(kCBracket);
            }
            token(kSemicolon);
        }
        token(kCBrace);
    }

    // A reference is written as a name inside braces, with no values or children.
    void object(const Object& o, const TemplateSet& templates, int indent) {
        if (o.isReference) {
            if (binary_) {
                token(kOBrace);
                name(o.name);
                token(kCBrace);
            } else {
                text(std::string(size_t(indent), ' ') + "{ " + o.name + " }\n");
            }
            return;
        }
        if (binary_) {
            name(o.type);
            if (!o.name.empty())
                name(o.name);
            token(kOBrace);
        } else {
            text(std::string(size_t(indent), ' ') + o.type + (o.name.empty() ? "" : " " + o.name) + " {\n" +
                 std::string(size_t(indent) + 1, ' '));
        }
        // The counters restart for each object, and the nested members() calls for the same object
        // share them.
        numberAt_ = 0;
        stringAt_ = 0;
        if (const Template* t = templates.find(o.type))
            members(*t, o, templates);
        // Flushing here keeps a pending binary list inside this object, ahead of its children and
        // closing brace.
        flush();
        if (!binary_)
            text("\n");
        for (const Object& child : o.children)
            object(child, templates, indent + 1);
        if (binary_)
            token(kCBrace);
        else
            text(std::string(size_t(indent), ' ') + "}\n");
    }

private:
    // scope records each scalar number under its member name, so a later dimension such as
    // vertices[nVertices] finds its count. It is searched from the newest entry, and each nested
    // template starts a fresh scope. Example: nVertices = 8 gives 8 Vector elements, each taking 3
    // numbers.
    void members(const Template& t, const Object& o, const TemplateSet& templates) {
        std::vector<std::pair<const std::string*, double>> scope;
        for (const TemplateMember& m : t.members) {
            uint64_t count = 1;
            for (const auto& d : m.dims) {
                // A dimension naming no earlier scalar keeps d.fixed, which is 0 for named
                // dimensions, so that array writes nothing.
                uint64_t n = d.fixed;
                for (auto it = scope.rbegin(); it != scope.rend(); ++it)
                    if (!d.member.empty() && *it->first == d.member) {
                        n = uint64_t(it->second);
                        break;
                    }
                // Several dimensions multiply, so [2][3] gives 6 elements.
                count *= n;
            }
            const PrimitiveKind kind = primitiveKind(m.type);
            const Template* sub = templates.find(m.type);
            for (uint64_t i = 0; i < count; ++i) {
                if (kind == PrimitiveKind::String) {
                    if (stringAt_ >= o.strings.size())
                        return;
                    string(o.strings[stringAt_++]);
                } else if (kind != PrimitiveKind::NotPrimitive) {
                    if (numberAt_ >= o.numbers.size())
                        return;
                    const double v = o.numbers[numberAt_++];
                    number(v, kind == PrimitiveKind::Float);
                    // Only scalars enter scope, so an array element never serves as a count.
                    if (m.dims.empty())
                        scope.push_back({&m.name, v});
                } else if (sub) {
                    members(*sub, o, templates);
                }
                if (!binary_)
                    text(i + 1 < count ? "," : ";");
            }
            if (!binary_ && count == 0)
                text(";");
        }
    }

    void number(double v, bool isFloat) {
        if (binary_) {
            // A new list begins when the kind switches between integer and float, so 1, 2, 0.5
            // become one integer list of 2 and one float list of 1.
            if (listFloat_ != isFloat || list_.empty()) {
                flush();
                listFloat_ = isFloat;
            }
            list_.push_back(v);
            return;
        }
        char buffer[40];
        // Integers print with no fraction. Floats print with 9 or 17 significant digits, enough to
        // read a float or double back exactly.
        if (!isFloat)
            std::snprintf(buffer, sizeof buffer, "%.0f", v);
        else
            std::snprintf(buffer, sizeof buffer, floatBits_ == 64 ? "%.17g" : "%.9g", v);
        text(buffer);
    }

    void string(const std::string& s) {
        if (!binary_) {
            text("\"" + s + "\"");
            return;
        }
        // The pending list goes first to keep the order. The semicolon after the string is the
        // terminator token the reader expects.
        flush();
        token(kString);
        u32(uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        token(kSemicolon);
    }

    void flush() {
        if (list_.empty())
            return;
        token(listFloat_ ? kFloatList : kIntegerList);
        u32(uint32_t(list_.size()));
        for (double v : list_) {
            if (!listFloat_) {
                // Going through int64 makes negatives wrap to 32 bits, so -1 is written as FF FF
                // FF FF.
                u32(uint32_t(int64_t(v)));
            } else if (floatBits_ == 64) {
                uint8_t b[8];
                std::memcpy(b, &v, 8);
                out.insert(out.end(), b, b + 8);
            } else {
                const float f = float(v);
                uint8_t b[4];
                std::memcpy(b, &f, 4);
                out.insert(out.end(), b, b + 4);
            }
        }
        list_.clear();
    }

    void text(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    // Bytes are written low first, little-endian, whatever the host order.
    void token(uint16_t t) {
        out.push_back(uint8_t(t));
        out.push_back(uint8_t(t >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void name(const std::string& s) {
        token(kName);
        u32(uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }

    bool binary_;
    int floatBits_;
    std::vector<double> list_;
    bool listFloat_ = false;
    size_t numberAt_ = 0, stringAt_ = 0;
};

// insert's false result stops a type from being expanded twice, so templates that refer to each
// other still terminate. Unknown types and references add nothing.
void collectTypes(const Object& o, const TemplateSet& templates, std::set<std::string>& types) {
    if (o.isReference)
        return;
    std::vector<std::string> pending{o.type};
    while (!pending.empty()) {
        const std::string type = pending.back();
        pending.pop_back();
        const Template* t = templates.find(type);
        if (!t || !types.insert(type).second)
            continue;
        for (const TemplateMember& m : t->members)
            if (primitiveKind(m.type) == PrimitiveKind::NotPrimitive)
                pending.push_back(m.type);
    }
    for (const Object& c : o.children)
        collectTypes(c, templates, types);
}

} // namespace

std::vector<uint8_t> writeXFile(const Document& doc, const WriteOptions& options) {
    const bool binary = options.encoding == Encoding::Binary || options.encoding == Encoding::BinaryZip;
    const bool zipped = options.encoding == Encoding::TextZip || options.encoding == Encoding::BinaryZip;
    const char* format = options.encoding == Encoding::Text     ? "txt "
                         : options.encoding == Encoding::Binary ? "bin "
                         : options.encoding == Encoding::TextZip ? "tzip"
                                                                 : "bzip";
    // Example: Binary encoding with 64-bit floats gives the 16-byte "xof 0303bin 0064".
    std::string header = std::string("xof 0303") + format + (options.floatBits == 64 ? "0064" : "0032");
    // Only the standard templates are known here, so objects of other types are written with no
    // values.
    const TemplateSet templates;
    Writer w(binary, options.floatBits);
    // The newline ends the header line in text output.
    if (!binary)
        w.out.push_back('\n');
    if (options.declareTemplates) {
        std::set<std::string> types;
        for (const Object& o : doc.objects)
            collectTypes(o, templates, types);
        // std::set gives alphabetical order. find cannot return null here, because collectTypes
        // inserts only types it found.
        for (const std::string& type : types)
            w.declare(*templates.find(type));
    }
    for (const Object& o : doc.objects)
        w.object(o, templates, 0);
    std::vector<uint8_t> result(header.begin(), header.end());
    if (zipped) {
        // Only the body is compressed; the header stays plain in front of it.
        const std::vector<uint8_t> packed = deflateBody(w.out, header.size());
        result.insert(result.end(), packed.begin(), packed.end());
    } else {
        result.insert(result.end(), w.out.begin(), w.out.end());
    }
    return result;
}

} // namespace dp::xfile
