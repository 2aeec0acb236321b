/*
 * Makes a new state with a random epoch, and looks accounts up by address with a linear scan that
 * returns the first match or null.
 */
#include "devservice/State.h"

#include "devservice/Random.h"

namespace pandrel::devservice {

State State::fresh() {
    State state;
    state.epoch = Random::hex(8);
    return state;
}

const Account* State::accountByEmail(const std::string& email) const {
    for (const auto& [id, account] : accounts)
        if (account.email == email)
            return &account;
    return nullptr;
}

} // namespace pandrel::devservice
