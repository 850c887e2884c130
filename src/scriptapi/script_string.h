#pragma once
// The native representation of the script type "string", as the functions
// of this folder see it.

#include <string>

using ScriptString = std::string;

namespace dp {

inline const std::string& toStdString(const ScriptString& s) { return s; }

} // namespace dp
