#pragma once
// Reads a named resource as text through the current database (text
// handler, a private copy): the bytes up to the first NUL.

#include <string>

namespace dp {

class Runtime;

// False, and text unchanged, when there is no database or the name does not load.
bool loadTextResource(Runtime& rt, const std::string& name, std::string& text);

} // namespace dp
