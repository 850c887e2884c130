#pragma once
// Which data set the player reads, from the one DATASET argument.
//
// The text containing ".dat" anywhere names a packed archive; any other
// non-empty text names a description file on disk (read with the
// filesystem database); no text means the archive "demo.dat".

#include <string>

namespace dp {

struct DataSource {
    bool archive = true;
    std::string path; // archive path, or the description file as given
};

DataSource chooseDataSource(const std::string& argument);

// A description path split at its last '/' or '\' found at index 1 or more
// (index 0 is never a split point). No separator: directory is empty and the
// file is the whole text, loaded from the current working directory.
struct DescriptionLocation {
    std::string directory; // becomes the working directory when not empty
    std::string file;
};

DescriptionLocation splitDescriptionPath(const std::string& path);

} // namespace dp
