#pragma once
// Data handlers turn the bytes of a resource into a live object.
//
// A handler is a short-lived object on the caller's stack, built for one call
// of RZDatabase::load and carrying that call's options in its fields. The
// database calls exactly one handler per load and never looks inside the
// object it produces. Handlers for textures, effects, meshes, music and sounds
// live with the code that owns those resource kinds; they derive from
// RZDataHandler the same way.

#include <cstdint>
#include <string>

class RZDataHandler {
public:
    // Builds an object from `size` bytes at `data` and stores a pointer to it
    // in `object`. The bytes belong to the caller and may be freed after the
    // call, so handlers copy what they keep. A handler may append a reason to
    // `error`. Returns false on failure (leaving `object` null).
    virtual bool load(const void* data, int32_t size, void*& object, std::string& error) = 0;

    // The reverse: a fresh byte buffer (allocated with new char[]) made from
    // the object. The fifth argument is not used. Nothing in the player calls
    // it; handlers that have nothing to save return true and do nothing.
    virtual bool save(void* object, int32_t size, void*& data, int32_t& dataSize, void* unused) = 0;

    // Returns false in every handler; nothing calls it.
    virtual bool reserved2() { return false; }

    virtual ~RZDataHandler() = default;
};

// A copy of the bytes in a new char[] buffer. Used with the raw-bytes handles
// (RZSmartPointer<char*, NullDestruct<char*>> or RZSmartPointer<void,
// NullDestruct<void>>), whose policy never frees the buffer: it lives until
// the process ends unless its owner frees it with delete[] (only safe for a
// private load).
class RZDataHandler_Raw : public RZDataHandler {
public:
    // The last buffer produced by load and its size.
    char* buffer = nullptr;
    int32_t bufferSize = 0;

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void* object, int32_t size, void*& data, int32_t& dataSize, void* unused) override;
};

// The bytes followed by a NUL in a new char[] buffer, for
// RZSmartPointerTyped<char>. The buffer is 65536 bytes when the input is
// shorter than that, otherwise twice the input length, so code that appends
// to a small text in place has room.
class RZDataHandler_Text : public RZDataHandler {
public:
    static constexpr int32_t kMinimumBuffer = 65536;

    // The buffer length load allocates for an input of `size` bytes.
    static int64_t bufferSizeFor(int32_t size);

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void* object, int32_t size, void*& data, int32_t& dataSize, void* unused) override;
};
