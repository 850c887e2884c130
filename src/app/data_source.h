#pragma once
// Which data set the player reads, from the one DATASET argument.
//
// The text containing ".dat" anywhere names a packed archive; any other
// non-empty text names a description file on disk (read with the
// filesystem database); no text means the archive "demo.dat".

#include <string>

#include "resources/rz_database.h"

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

// The databases of a run, and which of them serves it. The player and
// --check open a data set the same way through these two calls.
struct DataSet {
    RZDatabaseFilesystem filesystem;
    RZDatabasePackedFile packed;
    DataSource source;
    RZDatabase* database = nullptr;
};

// Picks the database the DATASET argument names; false when a packed
// archive can't be opened (or has the wrong magic).
bool openDataSet(DataSet& data, const std::string& argument);

// The description file to load: "main.demo" from an archive; in directory
// mode the text before the last separator becomes the working directory
// (loose files and scriplets are found relative to it from then on) and
// the rest is the file. False when that directory can't be entered.
bool enterDescriptionDirectory(const DataSource& source, std::string& file);

} // namespace dp
