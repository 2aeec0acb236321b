/*
 * Stores items in a map keyed by all four query fields, so queries that differ in any field
 * address different items. Each call takes one mutex, and accessibility is ignored.
 */
#include "platform/keychain/MemoryKeychain.h"

namespace platform {

OSStatus MemoryKeychain::add(const KeychainQuery& query, const std::string& data, KeychainAccessible) {
    std::lock_guard lock(mutex_);
    // The refusal is checked before the map, so a refused add changes nothing, even when the key
    // is free.
    if (refusal_ != errSecSuccess)
        return refusal_;
    auto [it, inserted] = items_.emplace(keyOf(query), data);
    return inserted ? errSecSuccess : errSecDuplicateItem;
}

Keychain::Match MemoryKeychain::copyMatching(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(keyOf(query));
    if (it == items_.end())
        return {errSecItemNotFound, std::nullopt};
    return {errSecSuccess, it->second};
}

OSStatus MemoryKeychain::remove(const KeychainQuery& query) {
    std::lock_guard lock(mutex_);
    // For a map, erase returns 0 or 1.
    return items_.erase(keyOf(query)) ? errSecSuccess : errSecItemNotFound;
}

void MemoryKeychain::refuseAdds(OSStatus status) {
    std::lock_guard lock(mutex_);
    refusal_ = status;
}

std::size_t MemoryKeychain::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace platform
