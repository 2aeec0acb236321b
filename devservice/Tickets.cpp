/*
 * Hands out one-hour download links for stored files and looks them up, each access under one
 * mutex; expired tickets are dropped only when a new one is issued, so lookups must check the
 * expiry themselves.
 */
#include "devservice/Tickets.h"

#include "devservice/Random.h"

namespace pandrel::devservice {
namespace {

constexpr Clock::Millis lifetime = 60 * 60 * 1000;

} // namespace

std::string Tickets::issue(const std::filesystem::path& path, const std::string& type) {
    const Clock::Millis now = Clock::now();
    const std::string ticket = Random::hex(32);
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.expiresAt <= now; });
    entries_[ticket] = {path, type, now + lifetime};
    return "/dl/" + ticket;
}

std::optional<Tickets::Entry> Tickets::find(const std::string& ticket) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(ticket);
    // An expired ticket still in the map is refused here just as an unknown one is.
    if (found == entries_.end() || found->second.expiresAt <= Clock::now())
        return std::nullopt;
    return found->second;
}

} // namespace pandrel::devservice
