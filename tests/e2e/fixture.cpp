/*
 * Builds per-test scratch directories under the system temp directory, writes text files and
 * generated JPEGs into them, and packs them with the demopack tool. A DataSetDir owns its
 * directory from construction to destruction.
 */
#include "fixture.h"

#include "process.h"

#include <stb_image_write.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace e2e {

DataSetDir::DataSetDir(const std::string& name) {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "dp-e2e";
    // The process id in the name keeps test processes running in parallel apart. The same name
    // used twice in one process gives the same directory.
    path_ = (base / (name + "-" + std::to_string(::getpid()))).string();
    // Clears anything left from an earlier use of this name before the directory is created again.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

DataSetDir::~DataSetDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

void DataSetDir::write(const std::string& name, const std::string& content) const {
    std::filesystem::path target = std::filesystem::path(path_) / name;
    // Creating the parent first lets names like "data/splash.jpg" work without a separate mkdir.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
}

std::string jpegBytes(int width, int height) {
    // RGB bytes, row-major: red rises with x, green with y, blue stays 160. For example, width 20
    // at x = 19 gives red 19 * 255 / 20 = 242.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = 160;
        }
    std::string bytes;
    // stb hands the encoded bytes to the callback in chunks, which it appends to `bytes`. 90 is
    // the JPEG quality.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        &bytes, width, height, 3, pixels.data(), 90);
    return bytes;
}

void DataSetDir::writePicture(const std::string& name, int width, int height) const {
    write(name, jpegBytes(width, height));
}

bool DataSetDir::pack(const std::string& source, const std::string& archive) const {
    // Runs in path_, so a relative `source` such as "data" is resolved inside this directory.
    // Success is judged only by demopack's exit code.
    ProcessResult r = runProcess(DP_DEMOPACK, {"create", "-o", archive, source}, path_);
    return r.exitCode == 0;
}

} // namespace e2e
