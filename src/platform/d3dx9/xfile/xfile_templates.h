#pragma once
// Templates: the member lists that say how a data object's values are laid
// out. The standard ones are built in; a file may declare more. A file's
// declaration of a standard name never replaces the built-in one, so the
// layouts the mesh code relies on cannot be changed by a file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dp::xfile {

struct TemplateMember {
    std::string type; // a primitive ("DWORD", "FLOAT", "STRING", ...) or a template name
    std::string name;
    // Array dimensions: a fixed size, or the name of an earlier member.
    struct Dim {
        uint32_t fixed = 0;
        std::string member;
        mutable int memberIndex = -1; // position of `member` in the template, once found
    };
    std::vector<Dim> dims;
    // Resolved by the reader on first use (within its own copy of the set).
    mutable bool resolved = false;
    mutable int kind = 0; // PrimitiveKind
    mutable const struct Template* sub = nullptr;
    mutable size_t numbersPerElement = 0; // numbers one element holds (0: unknown or strings)
    mutable bool countedElements = false;  // elements are a count and that many numbers
};

struct Template {
    std::string name;
    std::vector<TemplateMember> members;
};

enum class PrimitiveKind { NotPrimitive, Integer, Float, String };
PrimitiveKind primitiveKind(const std::string& type);

class TemplateSet {
public:
    // Starts with the standard templates.
    TemplateSet();
    // A set without any template.
    static TemplateSet empty() { return TemplateSet(0); }

    const Template* find(const std::string& name) const;
    // Adds a declared template unless the name is taken.
    void add(Template t);
    const std::map<std::string, Template>& all() const { return templates_; }

private:
    explicit TemplateSet(int) {}
    std::map<std::string, Template> templates_;
};

// Declarations of the standard templates, in the text encoding.
const char* standardTemplateText();

} // namespace dp::xfile
