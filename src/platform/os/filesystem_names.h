#pragma once
// Resolving resource names written on Windows against a case-sensitive
// filesystem.

#include <string>

namespace dp {

// The path to open for resource `name`: backslashes become '/', and when the
// path does not exist exactly, each component that is missing is matched
// case-insensitively (ASCII) against its directory's entries; among several
// candidates the first in byte order wins. When nothing matches, the name
// with normalised separators comes back, so opening it fails as usual.
std::string resolveFilesystemName(const std::string& name);

} // namespace dp
