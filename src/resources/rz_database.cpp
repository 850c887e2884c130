#include "resources/rz_database.h"

#include <cstdio>

RZDatabase::~RZDatabase() = default;

const ResourceEntry* RZDatabase::findEntry(const std::string& key) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : &it->second;
}

bool RZDatabase::shareCached(const std::string& name, RZSmartPointerAbstract& handle, bool& result) {
    auto it = cache_.find(name);
    if (it == cache_.end()) return false;
    const ResourceEntry& entry = it->second;
    // A handle of another type than the one cached cannot share it. Private
    // entries ("name_N") have no holder: their object may already be gone,
    // so asking for such a key by name shares nothing.
    result = entry.holder ? handle.assign(*entry.holder) : false;
    return true;
}

void RZDatabase::store(const std::string& name, void* object, int32_t size, RZSmartPointerAbstract& handle,
                       int32_t flags, int32_t& privateCounter) {
    std::string key = name;
    const bool isPrivate = (flags & kLoadPrivate) != 0;
    if (isPrivate) {
        // A shared resource may itself be called "name_N"; a private key
        // never takes over an existing entry, it takes the next free number.
        do
            key = name + "_" + std::to_string(privateCounter++);
        while (cache_.count(key) != 0);
    }
    // Shared loads only get here on a cache miss, so the entry is new.
    ResourceEntry& entry = cache_[key];
    handle.bind(object, &entry.refCount, true);
    if (!isPrivate) entry.holder = handle.clone();
    entry.size = size;
    entry.object = object;
}

bool RZDatabase::forgetCached(const std::string& name) {
    auto it = cache_.find(name);
    if (it == cache_.end()) return false;
    const ResourceEntry& entry = it->second;
    const bool unused = entry.holder ? entry.refCount <= 1 : entry.refCount <= 0;
    if (unused) {
        cache_.erase(it);
        return true;
    }
    // The map node moves as it is, so the count cell keeps its address.
    auto node = cache_.extract(it);
    do
        node.key() = "\x01forgotten " + std::to_string(forgotten_++) + " " + name;
    while (cache_.count(node.key()) != 0);
    cache_.insert(std::move(node));
    return true;
}

bool RZDatabase::isLoadedInCache(const std::string& name) const {
    return cache_.find(name) != cache_.end();
}

bool RZDatabase::purgeCache() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        const ResourceEntry& entry = it->second;
        // A shared entry at 1 is referenced by its holder alone. A private
        // entry has no holder: its count is the number of live handles, so it
        // may only go when that is 0 (erasing it earlier would leave the
        // handles counting in freed memory).
        const bool unused = entry.holder ? entry.refCount <= 1 : entry.refCount <= 0;
        if (unused)
            it = cache_.erase(it);
        else
            ++it;
    }
    return true;
}
