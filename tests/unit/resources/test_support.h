#pragma once
// Shared fixtures for the resource store tests: a scratch directory that is
// also the working directory, hand-built archives, and objects that count
// their own destruction.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/archive_format.h"
#include "resources/rz_data_handler.h"
#include "resources/rz_smart_pointer.h"

namespace dp::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A fresh directory that is the working directory while it lives.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dp-resources-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_, previous_;
};

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void put32(Bytes& out, uint32_t v) {
    uint8_t b[4];
    archive::writeLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// One directory entry and its block, written exactly as given (the block is
// scrambled here; sizes may lie on purpose).
struct RawEntry {
    std::string entryName;
    Bytes block;
    int64_t storedSize = -1; // -1: the block's real size
};

inline Bytes scrambled(Bytes block) {
    archive::scramble(block.data(), block.size());
    return block;
}

// The directory block (unscrambled) for the entries.
inline Bytes directoryOf(const std::vector<RawEntry>& entries) {
    Bytes directory;
    for (const RawEntry& e : entries) {
        directory.insert(directory.end(), e.entryName.begin(), e.entryName.end());
        directory.push_back(0);
        put32(directory,
              static_cast<uint32_t>(e.storedSize >= 0 ? e.storedSize : static_cast<int64_t>(e.block.size())));
    }
    return directory;
}

// A whole archive: magic, count, directory size, directory, blocks.
inline Bytes archiveOf(const std::vector<RawEntry>& entries) {
    Bytes directory = directoryOf(entries);
    Bytes out;
    put32(out, archive::kMagic);
    put32(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    Bytes sd = scrambled(directory);
    out.insert(out.end(), sd.begin(), sd.end());
    for (const RawEntry& e : entries) {
        Bytes sb = scrambled(e.block);
        out.insert(out.end(), sb.begin(), sb.end());
    }
    return out;
}

// An object that records its destruction.
struct Tracked {
    explicit Tracked(int* destroyed) : destroyed(destroyed) {}
    ~Tracked() { ++*destroyed; }
    int* destroyed;
    std::string text;
};
using TrackedHandle = RZSmartPointer<Tracked, DeleteDestruct<Tracked>>;

// Builds a Tracked holding the bytes; fails when told to.
class TrackedHandler : public RZDataHandler {
public:
    explicit TrackedHandler(int* destroyed, bool succeed = true) : destroyed_(destroyed), succeed_(succeed) {}
    int calls = 0;
    bool load(const void* data, int32_t size, void*& object, std::string& error) override {
        ++calls;
        if (!succeed_) {
            error += "(refused)";
            return false;
        }
        auto* made = new Tracked(destroyed_);
        made->text.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        object = made;
        return true;
    }
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }

private:
    int* destroyed_;
    bool succeed_;
};

} // namespace dp::test
