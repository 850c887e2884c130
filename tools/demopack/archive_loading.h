#pragma once
// Reading a whole archive for list and extract, with clear errors.

#include <string>
#include <vector>

#include "resources/archive_reader.h"

namespace demopack {

// Reads `path` into `members`. False (after printing why) when the file
// can't be opened or is not an archive. Damage found while reading is
// printed and collected in `warnings`.
bool loadArchive(const std::string& path, dp::ArchiveMembers& members, std::vector<std::string>& warnings);

} // namespace demopack
