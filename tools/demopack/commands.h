#pragma once
// The three demopack commands. Each returns the process exit code and writes
// its own messages (errors to standard error, prefixed "demopack: ").

#include <string>

namespace demopack {

enum class Packing { Store, Lzma };

struct CreateOptions {
    std::string output;
    std::string directory;
    Packing packing = Packing::Lzma;
    bool gzip = false;
    bool backslash = false;
};

int create(const CreateOptions& options);
int list(const std::string& archive);
int extract(const std::string& archive, const std::string& directory);

// "demopack: <message>" on standard error.
void error(const std::string& message);

} // namespace demopack
