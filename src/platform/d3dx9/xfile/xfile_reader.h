#pragma once
// The .x file reader: bytes in, a Document out. A pure function of its
// input: no device, no files, no global state.
//
// Accepted: the "xof " header with the txt, bin, tzip and bzip encodings and
// 32- or 64-bit floats (64-bit values are kept as read and narrowed by the
// code that uses them); standard templates built in, declared ones added;
// arrays sized by earlier members; references in braces; objects of unknown
// templates skipped; separators accepted leniently (a missing or doubled
// comma or semicolon is not an error).

#include "platform/d3dx9/xfile/xfile_model.h"
#include "platform/d3dx9/xfile/xfile_templates.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp::xfile {

bool readXFile(const uint8_t* data, size_t size, Document& doc, ReadError& error);

// Reads only the template declarations of a file (used for the built-in set).
bool readTemplateDeclarations(const uint8_t* data, size_t size, std::vector<Template>& out, ReadError& error);

} // namespace dp::xfile
