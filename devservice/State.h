#pragma once

#include "devservice/Nodes.h"
#include "devservice/Records.h"
#include "devservice/Table.h"

#include <cstdint>
#include <string>

namespace pandrel::devservice {

// Everything the service knows. With a data folder the store writes each change of it to disk.
struct State {
    std::string epoch; // changes with every fresh state, so cursors of another state expire
    std::int64_t seq = 0, compactedThrough = 0;
    Table<Account, &Account::id> accounts;
    Table<Session, &Session::token> sessions;
    Nodes nodes;
    Table<Transfer, &Transfer::id> transfers;
    Table<VaultUpload, &VaultUpload::id> vaultUploads;
    Table<TusUpload, &TusUpload::id> uploads;

    static State fresh();

    std::int64_t nextSeq() { return ++seq; }
    const Account* accountByEmail(const std::string& email) const;
};

} // namespace pandrel::devservice
