#pragma once
// Small data sets made on the spot: a fresh directory per test with the
// files it needs, packed into an archive with demopack when asked.

#include <string>

namespace e2e {

class DataSetDir {
public:
    explicit DataSetDir(const std::string& name);  // a fresh, empty directory
    ~DataSetDir();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const;
    // A small picture (JPEG) as "splash.jpg" or any other name.
    void writePicture(const std::string& name, int width = 16, int height = 12) const;
    // Packs the directory `source` (relative to path()) into `archive`.
    bool pack(const std::string& source, const std::string& archive) const;

private:
    std::string path_;
};

// A JPEG of a smooth colour ramp.
std::string jpegBytes(int width, int height);

} // namespace e2e
