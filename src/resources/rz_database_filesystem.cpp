#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <memory>

#include "platform/os/filesystem_names.h"
#include "resources/rz_database.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File openResource(const std::string& name) {
    return File(std::fopen(dp::resolveFilesystemName(name).c_str(), "rb"));
}

// Length of an open regular file; -1 for anything else (directories open
// with "rb" here) or a length that does not fit the database's sizes.
int64_t regularFileLength(FILE* f) {
    struct stat st;
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_size > std::numeric_limits<int32_t>::max()) return -1;
    return st.st_size;
}

} // namespace

bool RZDatabaseFilesystem::isLoaded(const std::string& name) {
    return isLoadedInCache(name);
}

bool RZDatabaseFilesystem::load(const std::string& name, RZDataHandler& handler,
                                RZSmartPointerAbstract& handle, int32_t flags, std::string& missing) {
    bool result = false;
    if (shareCached(name, handle, result)) return result;
    if (name.empty()) return false;

    File file = openResource(name);
    int64_t length = file ? regularFileLength(file.get()) : -1;
    if (length <= 0) {
        missing += name;
        return false;
    }
    // The buffer is temporary: handlers copy what they keep.
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(length)]);
    size_t got = std::fread(bytes.get(), 1, static_cast<size_t>(length), file.get());
    file.reset();
    if (got == 0) {
        missing += name;
        return false;
    }

    void* object = nullptr;
    if (!handler.load(bytes.get(), static_cast<int32_t>(got), object, missing))
        return false; // nothing cached: a later request tries again
    store(name, object, static_cast<int32_t>(got), handle, flags, privateCounter_);
    return true;
}

int32_t RZDatabaseFilesystem::getSize(const std::string& name) {
    File file = openResource(name);
    if (!file) return 0;
    int64_t length = regularFileLength(file.get());
    return length < 0 ? 0 : static_cast<int32_t>(length);
}

bool RZDatabaseFilesystem::purgeUnused() {
    return purgeCache();
}
