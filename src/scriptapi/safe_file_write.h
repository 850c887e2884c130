#pragma once
// Writing files on behalf of scripts. Scripts come from data sets a viewer
// downloads, so a script may only write below the working directory: the
// name must be relative (backslashes count as separators) and have no ".."
// component. The text goes to a temporary file beside the target that is
// renamed over it when complete, so a failed write never leaves a partial
// file under the name. Any refusal or failure writes nothing and prints one
// warning line on standard error, starting with `what`.

#include <string>
#include <string_view>

namespace dp {

// The name with backslashes turned into slashes, or empty when it is not
// acceptable (empty, absolute, a drive letter, a ".." component).
std::string safeRelativeFileName(std::string_view name);

bool safeWriteTextFile(std::string_view name, std::string_view content, const char* what);

} // namespace dp
