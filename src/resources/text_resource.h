#pragma once
// A named resource read as text through a database (the text handler): the
// bytes up to the first NUL. Scriplets, the description file and scripts'
// own text files (baked recordings) are all read this way.

#include <string>

class RZDatabase;

namespace dp {

// `privateCopy` asks for a private load (a fresh copy, not the shared cached
// one). False, and text unchanged, when the name does not load.
bool readTextResource(RZDatabase& database, const std::string& name, bool privateCopy, std::string& text);

} // namespace dp
