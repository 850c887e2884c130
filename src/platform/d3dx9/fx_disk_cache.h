#pragma once
// Compiled shaders kept on disk between runs, one file per shader named by
// a 128-bit hash of the compiler's versions and the request. A record holds
// a magic, the record format and compiler versions, the key, the payload's
// length and checksum: anything that does not match in every field, a
// damaged or truncated file included, is a miss. Files are written under a
// temporary name and renamed, so a reader never sees half a record.

#include "platform/d3dx9/fx_compiled_shader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dp::fx {

struct CacheKey {
    uint64_t low = 0, high = 0;
    bool operator==(const CacheKey&) const = default;
};

// The versions of everything that shapes a compile's result; a new one
// makes every older record a miss.
const std::string& compilerVersion();

CacheKey cacheKeyOf(std::string_view requestText);

std::string encodeCacheRecord(const CacheKey& key, const CompiledShader& shader);
// The record of `key` around already encoded result bytes.
std::string cacheRecordAround(const CacheKey& key, std::string_view payload);
// False (a miss) unless the bytes are a whole record of `key` for this
// compiler version.
bool decodeCacheRecord(std::string_view bytes, const CacheKey& key, CompiledShader& out);

// $XDG_CACHE_HOME/demoplayer/shaders, else $HOME/.cache/demoplayer/shaders,
// else empty (no disk cache).
std::string defaultShaderCacheDirectory();

class DiskShaderCache {
public:
    // An empty directory turns the cache off; it is made on the first store.
    explicit DiskShaderCache(std::string directory = {}) : directory_(std::move(directory)) {}
    const std::string& directory() const { return directory_; }
    bool enabled() const { return !directory_.empty(); }

    bool load(const CacheKey& key, CompiledShader& out) const;
    // Failures to write (a full disk, no permission) only cost the next run
    // a compile; the first is reported on stderr.
    void store(const CacheKey& key, const CompiledShader& shader);

private:
    std::string pathOf(const CacheKey& key) const;
    std::string directory_;
    bool reportedWriteFailure_ = false;
};

} // namespace dp::fx
