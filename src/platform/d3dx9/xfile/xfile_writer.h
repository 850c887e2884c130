#pragma once
// Writes a Document back out in any encoding. Tests, fuzz seeds and the
// example generators make their .x files with it; the player never writes.

#include "platform/d3dx9/xfile/xfile_model.h"

#include <cstdint>
#include <vector>

namespace dp::xfile {

struct WriteOptions {
    Encoding encoding = Encoding::Text;
    int floatBits = 32;
    // Also declare the templates the objects use (readers need none for the
    // standard ones, but files often carry them).
    bool declareTemplates = false;
};

// Objects whose values do not fit their template are written as far as they go.
std::vector<uint8_t> writeXFile(const Document& doc, const WriteOptions& options);

} // namespace dp::xfile
