/*
 * Signs users in by e-mail with one-time codes. start normalizes the address, creates the account
 * in the store if it is new, and keeps a six-digit code in the in-memory pending map, which mutex_
 * guards; the code reaches the user only through the log. verify must follow start for the same
 * address: it checks the code and its expiry, asks for a second code when the address is in the
 * two-factor set, then drops the pending entry and opens a session in the store. authorize turns a
 * session token back into an account id.
 */
#include "devservice/Accounts.h"

#include "devservice/HttpError.h"
#include "devservice/Random.h"
#include "devservice/Wire.h"

#include <algorithm>
#include <cctype>

namespace pandrel::devservice {
namespace {

// Ten minutes in milliseconds: 600,000.
constexpr Millis codeLifetime = 10 * 60 * 1000;

std::string normalized(std::string email) {
    std::transform(email.begin(), email.end(), email.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Lowercasing comes before the checks, so "A@B" becomes "a@b". Any byte at or below space
    // rejects the address, while bytes of 128 and above pass because c is unsigned.
    const bool bad = std::any_of(email.begin(), email.end(), [](unsigned char c) { return c <= ' '; });
    const auto at = email.find('@');
    // The address needs an @ that is neither first nor last, and at most 254 characters.
    if (bad || at == std::string::npos || at == 0 || at + 1 == email.size() || email.size() > 254)
        throw HttpError::badRequest("that is not an e-mail address");
    return email;
}

} // namespace

Accounts::Accounts(Store& store, const Options& options, const Log& log)
    : store_(store), options_(options), log_(log) {}

void Accounts::start(const std::string& address) {
    const std::string email = normalized(address);
    store_.change([&](State& state) {
        // A known address keeps its account, so start can be called again for it.
        if (state.accountByEmail(email))
            return;
        Account account{.id = Random::hex(16), .email = email};
        account.createdAt = Clock::now();
        state.accounts.put(account);
        log_.line("new account " + email);
    });
    const std::string code = Random::digits(6);
    {
        // A new code replaces any earlier entry for the address, so only the latest code works and
        // any second-factor code made for the old entry is cleared.
        std::lock_guard lock(mutex_);
        pending_[email] = {code, "", Clock::now() + codeLifetime};
    }
    log_.line("code for " + email + ": " + code);
}

nlohmann::json Accounts::verify(const std::string& address, const std::string& code,
                                const std::optional<std::string>& totp) {
    const std::string email = normalized(address);
    std::unique_lock lock(mutex_);
    auto found = pending_.find(email);
    // Missing, expired and wrong codes all get the same message; a code is still accepted at
    // exactly its expiry time.
    if (found == pending_.end() || found->second.expiresAt < Clock::now() || found->second.code != code)
        throw HttpError::badRequest("That code is wrong or has expired. Ask for a new one.");
    Pending& pending = found->second;
    if (options_.twoFactor.contains(email)) {
        // The pending entry stays, so the same e-mail code is sent again together with the
        // second-factor code. That second code is made once per entry and reused on repeated asks.
        if (!totp || totp->empty()) {
            if (pending.totp.empty())
                pending.totp = Random::digits(6);
            log_.line("second factor for " + email + ": " + pending.totp);
            return {{"needs_2fa", true}};
        }
        // A wrong second-factor code throws but keeps the entry for another try.
        if (pending.totp.empty() || *totp != pending.totp)
            throw HttpError::badRequest("That authenticator code is wrong.");
    }
    // Erasing makes the code single-use. The lock is released before openSession so that the store
    // change does not run under mutex_.
    pending_.erase(found);
    lock.unlock();
    return openSession(email);
}

nlohmann::json Accounts::openSession(const std::string& email) {
    return store_.change([&](State& state) {
        const Account* account = state.accountByEmail(email);
        if (!account)
            throw HttpError::badRequest("no such account");
        const Millis now = Clock::now();
        // Expired sessions are pruned on each sign-in, using the same <= rule that authorize
        // applies.
        state.sessions.eraseIf([&](const Session& session) { return session.expiresAt <= now; });
        // The session ends tokenSeconds after now, scaled to milliseconds.
        Session session{Random::hex(40), account->id, now + options_.tokenSeconds * 1000};
        state.sessions.put(session);
        return nlohmann::json{{"token", session.token},
                              {"expires_at", Clock::text(session.expiresAt)},
                              {"user", Wire::user(*account)}};
    });
}

void Accounts::logout(const std::string& token) {
    store_.change([&](State& state) { state.sessions.erase(token); });
}

std::string Accounts::authorize(const std::optional<std::string>& token) const {
    const HttpError signedOut(401, "You are not signed in.");
    if (!token)
        throw signedOut;
    return store_.read([&](const State& state) {
        const Session* session = state.sessions.find(*token);
        // Unknown tokens, tokens at or past their expiry, and tokens whose account is gone are all
        // rejected with the same 401.
        if (!session || session->expiresAt <= Clock::now() || !state.accounts.contains(session->accountId))
            throw signedOut;
        return session->accountId;
    });
}

} // namespace pandrel::devservice
