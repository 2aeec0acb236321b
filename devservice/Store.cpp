/*
 * Holds the service's State in memory and, when a data folder is given, in a database of JSON
 * records keyed by kind and key. The constructor prepares that folder, or a temporary one that the
 * destructor removes, and then loads. save drains the records that the state's tables and nodes
 * noted as changed into a single write. The state record with the epoch and feed numbers is added
 * only when those numbers differ from the last saved ones.
 */
#include "devservice/Store.h"

#include "devservice/StateJson.h"

#include <cstdlib>
#include <stdexcept>

namespace pandrel::devservice {

namespace fs = std::filesystem;

namespace {

// The kinds of records in the database; "state" holds the epoch and the feed's numbers.
constexpr const char* stateKind = "state";

// Any parse or type failure becomes a runtime_error naming the record's kind and key, so a damaged
// database stops the load with a readable message.
template <class T>
T parsed(const std::string& kind, const std::string& key, const std::string& value) {
    try {
        return nlohmann::json::parse(value).get<T>();
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("cannot read the " + kind + " record " + key + ": " + e.what());
    }
}

} // namespace

Store::Store(const std::optional<fs::path>& data) {
    if (data) {
        root_ = *data;
    } else {
        // mkdtemp replaces the six X's in place with a unique suffix, which is why the pattern
        // must be a writable string.
        std::string pattern = (fs::temp_directory_path() / "devservice-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
        temporary_ = true;
    }
    for (const char* folder : {"blobs", "uploads", "sink"})
        fs::create_directories(root_ / folder);
    load();
}

Store::~Store() {
    if (temporary_) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

void Store::load() {
    state_ = State::fresh();
    // Without a data folder no database is opened, so the state starts fresh and changes()
    // collects no records.
    if (!temporary_) {
        database_ = std::make_unique<Database>(root_ / "state.db");
        database_->load([&](const std::string& kind, const std::string& key, const std::string& value) {
            if (kind == stateKind) {
                const auto numbers = parsed<nlohmann::json>(kind, key, value);
                state_.epoch = numbers.at("epoch").get<std::string>();
                state_.seq = numbers.at("seq").get<std::int64_t>();
                state_.compactedThrough = numbers.at("compacted_through").get<std::int64_t>();
                saved_ = {state_.epoch, state_.seq, state_.compactedThrough};
            } else if (kind == "account") {
                state_.accounts.put(parsed<Account>(kind, key, value));
            } else if (kind == "session") {
                state_.sessions.put(parsed<Session>(kind, key, value));
            } else if (kind == "node") {
                state_.nodes.add(parsed<Node>(kind, key, value));
            } else if (kind == "tombstone") {
                state_.nodes.addTombstone(parsed<Tombstone>(kind, key, value));
            } else if (kind == "transfer") {
                state_.transfers.put(parsed<Transfer>(kind, key, value));
            } else if (kind == "vault_upload") {
                state_.vaultUploads.put(parsed<VaultUpload>(kind, key, value));
            } else if (kind == "upload") {
                state_.uploads.put(parsed<TusUpload>(kind, key, value));
            }
        });
        // Draining the changes noted by the put and add calls above means the first save does not
        // write every loaded record back.
        changes(); // what was read is on disk already
    }
    // The bytes on disk are what an upload holds, whatever the state last said.
    std::vector<std::string> uploads;
    for (const auto& [id, upload] : state_.uploads)
        uploads.push_back(id);
    for (const std::string& id : uploads) {
        TusUpload& upload = *state_.uploads.find(id);
        std::error_code missing;
        const auto size = static_cast<std::int64_t>(fs::file_size(this->upload(id), missing));
        // A missing file gives offset 0, and a longer file counts only up to length. For example,
        // 120 bytes on disk with a length of 100 gives offset 100.
        upload.offset = missing ? 0 : std::min(size, upload.length);
    }
    save();
}

std::vector<Database::Record> Store::changes() {
    std::vector<Database::Record> records;
    auto keep = [&](const char* kind) {
        // write is captured when keep is built. Without a database the tables are still drained,
        // so their notes are forgotten, but no record is collected. Integer keys, the tombstones'
        // seq, become decimal text, and a null record becomes a record with no value.
        return [&records, kind, write = database_ != nullptr](const auto& key, const auto* record) {
            if (!write)
                return;
            std::string name;
            if constexpr (std::is_integral_v<std::decay_t<decltype(key)>>)
                name = std::to_string(key);
            else
                name = key;
            records.push_back(
                {kind, name, record ? std::optional(nlohmann::json(*record).dump()) : std::nullopt});
        };
    };
    state_.accounts.drain(keep("account"));
    state_.sessions.drain(keep("session"));
    state_.nodes.drain(keep("node"), keep("tombstone"));
    state_.transfers.drain(keep("transfer"));
    state_.vaultUploads.drain(keep("vault_upload"));
    state_.uploads.drain(keep("upload"));
    return records;
}

void Store::save() {
    std::vector<Database::Record> records = changes();
    const auto numbers = std::tuple(state_.epoch, state_.seq, state_.compactedThrough);
    // Nothing is written when there is no database, or when no record changed and the numbers
    // equal the last saved ones.
    if (!database_ || (records.empty() && numbers == saved_))
        return;
    if (numbers != saved_)
        records.push_back({stateKind, "",
                           nlohmann::json{{"epoch", state_.epoch},
                                          {"seq", state_.seq},
                                          {"compacted_through", state_.compactedThrough}}
                               .dump()});
    database_->write(records);
    // saved_ is updated only after the write returns, so a write that throws leaves the numbers to
    // be written again by the next save.
    saved_ = numbers;
}

} // namespace pandrel::devservice
