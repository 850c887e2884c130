/*
 * Copies the caller's bytes into a new char[] buffer that the bound handle keeps, so the source
 * may be freed after load; save makes a fresh buffer from an object the same way. Negative sizes
 * count as zero.
 */
#include <cstring>

#include "resources/rz_data_handler.h"

bool RZDataHandler_Raw::load(const void* data, int32_t size, void*& object, std::string& error) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    // An empty input still gets a one-byte buffer, so object is never null.
    char* copy = new char[n > 0 ? n : 1];
    if (n > 0) std::memcpy(copy, data, n);
    buffer = copy;
    bufferSize = static_cast<int32_t>(n);
    object = copy;
    return true;
}

bool RZDataHandler_Raw::save(void* object, int32_t size, void*& data, int32_t& dataSize, void*) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    char* copy = new char[n > 0 ? n : 1];
    if (n > 0 && object) std::memcpy(copy, object, n);
    data = copy;
    dataSize = static_cast<int32_t>(n);
    return true;
}

int64_t RZDataHandler_Text::bufferSizeFor(int32_t size) {
    const int64_t n = size > 0 ? size : 0;
    // For example, size 100 gives 65536 and size 70000 gives 140000, so the buffer always exceeds
    // n and the terminator fits.
    return n < kMinimumBuffer ? kMinimumBuffer : 2 * n;
}

bool RZDataHandler_Text::load(const void* data, int32_t size, void*& object, std::string& error) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    char* text = new char[static_cast<size_t>(bufferSizeFor(size))];
    if (n > 0) std::memcpy(text, data, n);
    text[n] = '\0';
    object = text;
    return true;
}

bool RZDataHandler_Text::save(void* object, int32_t, void*& data, int32_t& dataSize, void*) {
    const char* text = static_cast<const char*>(object);
    // The length comes from the NUL, not from the ignored size argument.
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n > 0 ? n : 1];
    if (n > 0) std::memcpy(copy, text, n);
    data = copy;
    dataSize = static_cast<int32_t>(n);
    return true;
}
