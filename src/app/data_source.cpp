/*
 * Maps the single DATASET argument to the database that serves a run and, in directory mode, to a
 * working directory and a description file name. openDataSet decides and records the DataSource.
 * enterDescriptionDirectory then uses that source to change the process's current directory, which
 * later relative reads rely on.
 */
#include "app/data_source.h"

#include <filesystem>
#include <system_error>

namespace dp {

DataSource chooseDataSource(const std::string& argument) {
    // Matched anywhere in the text, so both "old.dat.bak" and "my.data/main.demo" count as
    // archives.
    if (argument.find(".dat") != std::string::npos)
        return {true, argument};
    if (!argument.empty())
        return {false, argument};
    return {true, "demo.dat"};
}

DescriptionLocation splitDescriptionPath(const std::string& path) {
    size_t split = path.find_last_of("/\\");
    // "/main.demo" splits at index 0, so the directory stays empty and the file is the whole path.
    if (split == std::string::npos || split == 0)
        return {std::string(), path};
    return {path.substr(0, split), path.substr(split + 1)};
}

bool openDataSet(DataSet& data, const std::string& argument) {
    data.source = chooseDataSource(argument);
    if (data.source.archive) {
        data.database = &data.packed;
        return data.packed.open(data.source.path);
    }
    data.database = &data.filesystem;
    return true;
}

bool enterDescriptionDirectory(const DataSource& source, std::string& file) {
    if (source.archive) {
        file = "main.demo";
        return true;
    }
    DescriptionLocation location = splitDescriptionPath(source.path);
    file = location.file;
    if (location.directory.empty())
        return true;
    std::error_code error;
    std::filesystem::current_path(location.directory, error);
    return !error;
}

} // namespace dp
