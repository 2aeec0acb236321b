#include "kit/model/SessionStore.h"

#include "kit/model/AppConfig.h"
#include "platform/core/Directories.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik {
namespace {

std::atomic<platform::OSStatus> saveStatus{platform::errSecSuccess};

std::optional<StoredSession> decoded(std::string_view bytes) {
    try {
        return StoredSession::fromJSON(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes the file whole through a temporary file that is private from the moment it exists, so
// the token is never readable by others, not even for a moment.
void writePrivately(const std::filesystem::path& file, const std::string& bytes) {
    auto temp = file;
    temp += ".tmp." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0)
        ::unlink(temp.c_str());
}

} // namespace

platform::KeychainQuery SessionStore::baseQuery() {
    return {std::string(AppConfig::keychainService), "session", std::string(AppConfig::appGroup), true};
}

std::filesystem::path SessionStore::fallbackURL() {
    auto dir =
        platform::containerForAppGroup(AppConfig::appGroup).value_or(platform::applicationSupportDirectory());
    return dir / "session.json";
}

std::optional<StoredSession> SessionStore::load() {
    auto match = platform::Keychain::current().copyMatching(baseQuery());
    if (match.status == platform::errSecSuccess && match.data)
        return decoded(*match.data);
    std::ifstream in(fallbackURL(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return decoded(bytes.str());
}

void SessionStore::save(const StoredSession& session) {
    std::string json;
    try {
        json = session.toJSON();
    } catch (const std::exception&) {
        return;
    }
    auto& keychain = platform::Keychain::current();
    keychain.remove(baseQuery());
    auto status = keychain.add(baseQuery(), json, platform::KeychainAccessible::afterFirstUnlock);
    saveStatus = status;
    std::error_code ec;
    if (status != platform::errSecSuccess) {
        writePrivately(fallbackURL(), json);
        std::filesystem::permissions(
            fallbackURL(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    } else {
        std::filesystem::remove(fallbackURL(), ec);
    }
}

void SessionStore::clear() {
    platform::Keychain::current().remove(baseQuery());
    std::error_code ec;
    std::filesystem::remove(fallbackURL(), ec);
}

platform::OSStatus SessionStore::lastSaveStatus() {
    return saveStatus;
}
void SessionStore::setLastSaveStatus(platform::OSStatus status) {
    saveStatus = status;
}

} // namespace tovik
