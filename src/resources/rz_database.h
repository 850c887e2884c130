#pragma once
// The resource database: every file the player uses after start-up is
// fetched by name from one RZDatabase. A caller hands it a name, a data
// handler and an empty handle; the database finds the bytes, lets the handler
// build the object, binds the handle and caches the result by name, so a
// second request for the same name shares the first object.
//
// Typical use:
//   RZDataHandler_Text handler;
//   RZSmartPointerTyped<char> text;
//   std::string missing;
//   if (!database.load("main.demo", handler, text, RZDatabase::kLoadPrivate, missing)) ...
//
// Handles bound through a database keep their count cells in its cache
// entries, so the database must outlive every such handle.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/rz_data_handler.h"
#include "resources/rz_smart_pointer.h"

// One cached resource. It lives in the cache's map node, so the address of
// refCount stays valid as long as the entry exists.
struct ResourceEntry {
    // A heap clone of the handle bound at load time, keeping one reference;
    // null for private entries.
    RZSmartPointerAbstract* holder = nullptr;
    // The object the handler produced (may be null).
    void* object = nullptr;
    // Size in bytes of the data the object was made from.
    int32_t size = 0;
    // The shared reference count every handle bound to the object points at.
    int32_t refCount = 0;

    ResourceEntry() = default;
    ResourceEntry(const ResourceEntry&) = delete;
    ResourceEntry& operator=(const ResourceEntry&) = delete;
    // Deleting the holder drops the cache's reference, which destroys the
    // object if it was the last one and the handle owned it.
    ~ResourceEntry() { delete holder; }
};

class RZDatabase {
public:
    // Bit of load()'s flags: a private instance, cached under "name_N" so it
    // is never found again by name.
    static constexpr int32_t kLoadPrivate = 2;

    // Ordered by bytewise comparison: exact and case-sensitive.
    using Cache = std::map<std::string, ResourceEntry>;

    RZDatabase() = default;
    RZDatabase(const RZDatabase&) = delete;
    RZDatabase& operator=(const RZDatabase&) = delete;
    // Erases every cache entry (holders deleted, objects released when their
    // count reaches 0).
    virtual ~RZDatabase();

    // Unused extension points; both implementations return true.
    virtual bool reserved1(void* a, void* b, void* c, void* d) = 0;

    // Whether the cache holds an entry under exactly `name`.
    virtual bool isLoaded(const std::string& name) = 0;

    // Loads `name` (or shares the cached object) into `handle`, which must be
    // an empty handle of the type `handler` produces. `flags` is 0 or
    // kLoadPrivate. When the bytes can't be found, `name` is appended to
    // `missing` and false is returned. Otherwise returns the handler's result.
    virtual bool load(const std::string& name, RZDataHandler& handler, RZSmartPointerAbstract& handle,
                      int32_t flags, std::string& missing) = 0;

    // Byte size of the resource; see each implementation.
    virtual int32_t getSize(const std::string& name) = 0;

    virtual bool reserved5(void* a, void* b, void* c) = 0;

    // Erases the entries nobody but the cache references. Always true. The
    // player never calls it: what a run loads by name stays cached (and its
    // object alive) until the database goes at the end of the run.
    virtual bool purgeUnused() = 0;

    // Makes the entry under exactly `name` unreachable by name, so the next
    // load reads the bytes again (a file changed on disk). Handles already
    // bound keep their object and their count cell, which lives in the entry:
    // an entry still in use moves to a key no load asks for and purgeUnused
    // erases it once unused; an unused one goes at once. False when nothing
    // is cached under `name`.
    bool forgetCached(const std::string& name);

    // Read access for diagnostics and tests.
    const Cache& cache() const { return cache_; }
    const ResourceEntry* findEntry(const std::string& key) const;

protected:
    // The shared steps of load(). `fetch` finds the bytes of a name:
    // it returns false when the resource is missing.
    struct Bytes {
        const char* data = nullptr;
        int32_t size = 0;
    };

    // Step 1: a cache hit binds `handle` to the cached object. Returns true
    // when the name was cached; `result` then holds load()'s result.
    bool shareCached(const std::string& name, RZSmartPointerAbstract& handle, bool& result);

    // Steps 5 to 8: creates the entry (private key when asked), binds the
    // handle with the entry's count cell and, for shared loads, keeps a clone.
    void store(const std::string& name, void* object, int32_t size, RZSmartPointerAbstract& handle,
               int32_t flags, int32_t& privateCounter);

    bool isLoadedInCache(const std::string& name) const;
    bool purgeCache();

    Cache cache_;

private:
    int32_t forgotten_ = 0; // numbers the keys of forgotten entries still in use
};

// Loose files relative to the working directory.
//
// Windows-made data sets name files with backslashes and in any letter case;
// this database accepts '\' as a separator and, when a path does not exist
// exactly, matches each component case-insensitively (an exact match always
// wins). The cache itself stays exact: differently written names are
// different cache keys.
class RZDatabaseFilesystem : public RZDatabase {
public:
    bool reserved1(void*, void*, void*, void*) override { return true; }
    bool isLoaded(const std::string& name) override;
    bool load(const std::string& name, RZDataHandler& handler, RZSmartPointerAbstract& handle, int32_t flags,
              std::string& missing) override;
    // The file's length; 0 when it can't be opened.
    int32_t getSize(const std::string& name) override;
    bool reserved5(void*, void*, void*) override { return true; }
    bool purgeUnused() override;

private:
    int32_t privateCounter_ = 0;
};

namespace dp {
struct ArchiveMembers;
}

// Members of one packed archive file. open() only checks the magic; the
// whole archive is read, unscrambled and unpacked at the first load and kept
// in memory, so later loads never touch the disk. Member names are exact and
// case-sensitive.
class RZDatabasePackedFile : public RZDatabase {
public:
    RZDatabasePackedFile();
    ~RZDatabasePackedFile() override;

    // Checks that `path` (gzip-compressed or plain) starts with the archive
    // magic and remembers it. Reads nothing else.
    bool open(const std::string& path);
    const std::string& path() const { return path_; }

    bool reserved1(void*, void*, void*, void*) override { return true; }
    bool isLoaded(const std::string& name) override;
    bool load(const std::string& name, RZDataHandler& handler, RZSmartPointerAbstract& handle, int32_t flags,
              std::string& missing) override;
    // The size recorded in the cache entry for `name`; 0 when not loaded.
    int32_t getSize(const std::string& name) override;
    bool reserved5(void*, void*, void*) override { return true; }
    bool purgeUnused() override;

    // Reads the archive now if it has not been read (load does this itself).
    void readArchiveOnce();
    // The member names in directory order, as read (reads the archive first).
    std::vector<std::string> memberNames();

private:
    std::string path_;
    std::unique_ptr<dp::ArchiveMembers> members_;
    int32_t privateCounter_ = 0;
};
