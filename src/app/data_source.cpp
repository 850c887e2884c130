#include "app/data_source.h"

namespace dp {

DataSource chooseDataSource(const std::string& argument) {
    if (argument.find(".dat") != std::string::npos)
        return {true, argument};
    if (!argument.empty())
        return {false, argument};
    return {true, "demo.dat"};
}

DescriptionLocation splitDescriptionPath(const std::string& path) {
    size_t split = path.find_last_of("/\\");
    if (split == std::string::npos || split == 0)
        return {std::string(), path};
    return {path.substr(0, split), path.substr(split + 1)};
}

} // namespace dp
