/*
 * Turns compiled shaders into checked byte records and keeps them as files. cacheKeyOf hashes the
 * compiler version string together with the request text. cacheRecordAround writes the header
 * fields in front of an encoded result, and decodeCacheRecord checks the same fields in the same
 * order before it decodes the payload. DiskShaderCache names each file after its key's hex digits:
 * load reads and checks a file, and store writes a temporary file and renames it into place.
 */
#include "platform/d3dx9/fx_disk_cache.h"

#include "platform/d3dx9/fx_wire.h"

#include <glslang/build_info.h>
#include <spirv_cross_c.h>
#include <xxhash.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dp::fx {
namespace {

constexpr char kMagic[8] = {'D', 'P', 'S', 'H', 'A', 'D', 'E', 'R'};
// Records that carry any other format number are misses.
constexpr uint32_t kRecordFormat = 1;
// A shader's record is a few kilobytes; a file far larger is not ours.
constexpr size_t kMaxRecord = 16u << 20;

// Little-endian, so put32(0x01020304) appends the bytes 04 03 02 01.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}
// The caller must keep at + 4 within s; decodeCacheRecord checks the whole header length before
// any read.
uint32_t get32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(s[at + size_t(i)])) << (8 * i);
    return v;
}
uint64_t get64(std::string_view s, size_t at) { return get32(s, at) | uint64_t(get32(s, at + 4)) << 32; }

// The 64-bit XXH3 hash of the payload bytes only.
uint64_t checksum(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

} // namespace

const std::string& compilerVersion() {
    // The bridge's own number goes up whenever translate.cpp changes what it
    // writes for the same request.
    static const std::string version =
        "glslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." + std::to_string(GLSLANG_VERSION_MINOR) + "." +
        std::to_string(GLSLANG_VERSION_PATCH) + "; SPIRV-Cross C API " + std::to_string(SPVC_C_API_VERSION_MAJOR) +
        "." + std::to_string(SPVC_C_API_VERSION_MINOR) + "." + std::to_string(SPVC_C_API_VERSION_PATCH) +
        "; bridge " + std::to_string(kBridgeVersion);
    return version;
}

CacheKey cacheKeyOf(std::string_view requestText) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    const std::string& version = compilerVersion();
    // The +1 hashes the terminating NUL that std::string keeps, which separates the version from
    // the request: "…1" followed by "2…" hashes differently from "…12" followed by "…".
    XXH3_128bits_update(state, version.data(), version.size() + 1);
    XXH3_128bits_update(state, requestText.data(), requestText.size());
    const XXH128_hash_t h = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    return {h.low64, h.high64};
}

// magic, format, version (length + text), key (16), payload length,
// payload checksum (8), payload.
std::string encodeCacheRecord(const CacheKey& key, const CompiledShader& shader) {
    return cacheRecordAround(key, encodeResult(shader));
}

std::string cacheRecordAround(const CacheKey& key, std::string_view payload) {
    const std::string& version = compilerVersion();
    // Layout: 8 magic, 4 format, 4 version length, version, 8 low, 8 high, 4 payload length, 8
    // checksum, payload.
    std::string out(kMagic, sizeof kMagic);
    put32(out, kRecordFormat);
    put32(out, uint32_t(version.size()));
    out += version;
    put64(out, key.low);
    put64(out, key.high);
    put32(out, uint32_t(payload.size()));
    put64(out, checksum(payload));
    out += payload;
    return out;
}

bool decodeCacheRecord(std::string_view bytes, const CacheKey& key, CompiledShader& out) {
    const std::string& version = compilerVersion();
    // With a 60-byte version string the header is 8 + 8 + 60 + 16 + 4 + 8 = 104 bytes. The size
    // check comes before any get32, so every read stays inside bytes.
    const size_t head = sizeof kMagic + 8 + version.size() + 16 + 4 + 8;
    if (bytes.size() < head || bytes.size() > kMaxRecord || bytes.compare(0, sizeof kMagic, {kMagic, sizeof kMagic}) != 0)
        return false;
    size_t at = sizeof kMagic;
    if (get32(bytes, at) != kRecordFormat || get32(bytes, at + 4) != version.size() ||
        bytes.compare(at + 8, version.size(), version) != 0)
        return false;
    at += 8 + version.size();
    if (CacheKey{get64(bytes, at), get64(bytes, at + 8)} != key)
        return false;
    at += 16;
    const uint32_t length = get32(bytes, at);
    const uint64_t sum = get64(bytes, at + 4);
    at += 12;
    // The length must equal exactly what remains, so a truncated file or one with extra bytes is a
    // miss.
    if (length != bytes.size() - at)
        return false;
    const std::string_view payload = bytes.substr(at);
    if (checksum(payload) != sum)
        return false;
    // Decoded into a local first, so `out` is left unchanged on any failure.
    CompiledShader shader;
    if (!decodeResult(payload, shader))
        return false;
    out = std::move(shader);
    return true;
}

std::string defaultShaderCacheDirectory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only absolute paths are used; a relative XDG_CACHE_HOME falls through to HOME.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/demoplayer/shaders";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/demoplayer/shaders";
    return {};
}

std::string DiskShaderCache::pathOf(const CacheKey& key) const {
    char name[40];
    // High half first, 16 hex digits each, so high = 1 and low = 2 give "0000000000000001"
    // followed by "0000000000000002". The 32 characters and the NUL fit in name.
    std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(key.high),
                  static_cast<unsigned long long>(key.low));
    return directory_ + "/" + name;
}

bool DiskShaderCache::load(const CacheKey& key, CompiledShader& out) const {
    if (!enabled())
        return false;
    const int fd = open(pathOf(key).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    struct stat st {};
    // A file that is missing, is not a regular file or is larger than kMaxRecord is a miss, read
    // no further. A short read shrinks bytes, so the length check in decodeCacheRecord rejects it.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxRecord;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return ok && decodeCacheRecord(bytes, key, out);
}

void DiskShaderCache::store(const CacheKey& key, const CompiledShader& shader) {
    if (!enabled())
        return;
    auto failed = [&](const std::string& what) {
        // Only the first failure of this cache object is printed.
        if (!reportedWriteFailure_)
            std::fprintf(stderr, "demoplayer: shader cache %s: %s (compiled shaders are not kept)\n",
                         directory_.c_str(), what.c_str());
        reportedWriteFailure_ = true;
    };
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec)
        return failed(ec.message());
    static std::atomic<unsigned> counter{0};
    const std::string path = pathOf(key);
    // The process id and a process-wide counter keep temporary names apart across threads and
    // processes, and O_EXCL refuses a name that already exists.
    const std::string temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const std::string record = encodeCacheRecord(key, shader);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed(std::strerror(errno));
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // A write that returned 0 leaves errno unset, and EIO stands in for it then.
    const int error = done == record.size() ? 0 : (errno ? errno : EIO);
    // rename replaces any existing record in one step. On any failure the temporary file is
    // removed.
    if (close(fd) != 0 || error != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(error ? error : errno);
        unlink(temporary.c_str());
        return failed(why);
    }
}

} // namespace dp::fx
