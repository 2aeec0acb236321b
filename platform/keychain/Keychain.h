#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Status codes in the style of the desktop platform's keychain.
using OSStatus = std::int32_t;
inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecParam = -50;

// What addresses one generic-password item.
struct KeychainQuery {
    std::string service;
    std::string account;
    std::string accessGroup;
    bool useDataProtectionKeychain = true;

    friend bool operator==(const KeychainQuery&, const KeychainQuery&) = default;
};

enum class KeychainAccessible { afterFirstUnlock, whenUnlocked };

// The three keychain calls the programs make, on generic-password items.
class Keychain {
public:
    virtual ~Keychain() = default;

    // Adds an item; errSecDuplicateItem when one with the same query exists.
    virtual OSStatus add(const KeychainQuery& query, const std::string& data,
                         KeychainAccessible accessible) = 0;
    // The data of the one matching item.
    struct Match {
        OSStatus status = errSecItemNotFound;
        std::optional<std::string> data;
    };
    virtual Match copyMatching(const KeychainQuery& query) = 0;
    // Removes every matching item; errSecItemNotFound when there was none.
    virtual OSStatus remove(const KeychainQuery& query) = 0;

    // The keychain the programs use: the Secret Service unless a test installed another.
    static Keychain& current();
    // Installs a keychain for this process (tests); nullptr returns to the Secret Service.
    static void install(std::shared_ptr<Keychain> keychain);
};

} // namespace platform
