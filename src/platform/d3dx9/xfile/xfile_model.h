#pragma once
// What the .x reader makes of a file: its data objects as a tree, each with
// its member values flattened in template order (numbers and strings kept
// apart), independent of the file's encoding. Interpreting a Mesh or a Frame
// is the business of the code that uses it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dp::xfile {

struct Object {
    std::string type;  // template name ("Mesh", "Frame", ...); empty for a reference
    std::string name;  // the object's name, or the referenced name
    bool isReference = false;
    std::vector<double> numbers;      // numeric members in template order
    std::vector<std::string> strings; // string members in template order
    std::vector<Object> children;     // nested objects and references in file order
    size_t offset = 0;                // where the object starts (byte in the decoded body)
};

enum class Encoding { Text, Binary, TextZip, BinaryZip };

struct Document {
    Encoding encoding = Encoding::Text;
    int floatBits = 32;
    std::vector<Object> objects; // top-level data objects in file order
};

struct ReadError {
    std::string message;
    size_t offset = 0; // byte offset in the file (compressed files: in the inflated data)
    size_t line = 0;   // 1-based line for text encodings, 0 otherwise
    bool inflated = false;

    std::string describe() const;
};

// Depth-first search for a named data object (references are not followed).
const Object* findNamed(const Document& doc, const std::string& name);

} // namespace dp::xfile
