#include "resources/archive_reader.h"
#include "resources/rz_database.h"

// Each packed database keeps its own member table: the player makes one, and
// tests can open several archives in one process without sharing state.
RZDatabasePackedFile::RZDatabasePackedFile() : members_(std::make_unique<dp::ArchiveMembers>()) {}

RZDatabasePackedFile::~RZDatabasePackedFile() {
    // Cached objects may point into member data; release them first.
    cache_.clear();
}

bool RZDatabasePackedFile::open(const std::string& path) {
    if (!dp::hasArchiveMagic(path)) return false;
    path_ = path;
    return true;
}

void RZDatabasePackedFile::readArchiveOnce() {
    // Tried once: a failed read is not retried.
    if (!members_->read) dp::readArchive(path_, *members_);
}

std::vector<std::string> RZDatabasePackedFile::memberNames() {
    readArchiveOnce();
    std::vector<std::string> names;
    names.reserve(members_->directory.size());
    for (const dp::ArchiveEntry& entry : members_->directory)
        names.push_back(entry.member);
    return names;
}

bool RZDatabasePackedFile::isLoaded(const std::string& name) {
    return isLoadedInCache(name);
}

bool RZDatabasePackedFile::load(const std::string& name, RZDataHandler& handler,
                                RZSmartPointerAbstract& handle, int32_t flags, std::string& missing) {
    bool result = false;
    if (shareCached(name, handle, result)) return result;
    if (name.empty()) return false;

    readArchiveOnce();
    const dp::ArchiveMember* member = members_->find(name);
    if (!member) {
        missing += name;
        return false;
    }
    // An empty unpacked member still hands the handler a valid pointer.
    static const uint8_t kNoBytes = 0;
    const uint8_t* bytes = member->data.size() > 0 ? member->data.data() : &kNoBytes;
    const int32_t size = static_cast<int32_t>(member->data.size());

    void* object = nullptr;
    bool ok = handler.load(bytes, size, object, missing);
    // Unlike loose files, a failed handler still makes the entry: later
    // requests for the name get the same (null or partial) object.
    store(name, object, size, handle, flags, privateCounter_);
    return ok;
}

int32_t RZDatabasePackedFile::getSize(const std::string& name) {
    const ResourceEntry* entry = findEntry(name);
    return entry ? entry->size : 0;
}

bool RZDatabasePackedFile::purgeUnused() {
    return purgeCache();
}
