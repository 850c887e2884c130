// Disk-cache records on arbitrary bytes: a damaged or truncated file is a
// miss, never a crash. The same bytes are also wrapped in a correct header
// (magic, versions, key, length, checksum) so that the payload decoder
// sees them, and whatever it accepts must encode back to the same value.
#include "platform/d3dx9/fx_disk_cache.h"
#include "platform/d3dx9/fx_wire.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const dp::fx::CacheKey key = dp::fx::cacheKeyOf("fuzz");
    dp::fx::CompiledShader shader;
    if (dp::fx::decodeCacheRecord(bytes, key, shader) && dp::fx::encodeCacheRecord(key, shader) != bytes)
        std::abort();
    const bool payloadOk = dp::fx::decodeResult(bytes, shader);
    dp::fx::CompiledShader wrapped;
    if (dp::fx::decodeCacheRecord(dp::fx::cacheRecordAround(key, bytes), key, wrapped) != payloadOk)
        std::abort();
    if (payloadOk && dp::fx::encodeResult(wrapped) != bytes)
        std::abort();
    return 0;
}
