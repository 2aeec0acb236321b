/*
 * Keeps every record in one SQLite table keyed by kind and key, in WAL mode. load streams all rows
 * to a callback. write applies a batch of puts and erases between BEGIN and COMMIT, rolling back
 * and rethrowing on any failure. Two prepared statements, insert-or-replace and delete, are made
 * once in the constructor and reused by every write.
 */
#include "devservice/Database.h"

#include <sqlite3.h>
#include <stdexcept>

namespace pandrel::devservice {

// A prepared statement, reset after every use.
struct Database::Statement {
    Statement(const Database& database, const char* sql) : database(database) {
        if (sqlite3_prepare_v2(database.db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            database.fail("cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the bound string may go away before the
        // step.
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    bool step() {
        const int result = sqlite3_step(stmt);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            // Resetting before the throw leaves the statement usable by the next write.
            sqlite3_reset(stmt);
            database.fail("cannot run a statement");
        }
        return result == SQLITE_ROW;
    }
    std::string column(int index) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        // A NULL column reads as an empty string; the length comes from sqlite3_column_bytes, so
        // embedded zero bytes are kept.
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))) : "";
    }

    const Database& database;
    sqlite3_stmt* stmt = nullptr;
};

Database::Database(const std::filesystem::path& file) : file_(file) {
    // sqlite3_open can hand back a handle even when it fails, and that handle must still be
    // closed; a null one means it ran out of memory.
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    // A lock held by another connection is waited on for up to 5 seconds instead of failing at
    // once.
    sqlite3_busy_timeout(db_, 5000);
    // A change reaches the file when its transaction commits; only a crash of the machine itself
    // may lose the last few, never leave one half written.
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    exec("CREATE TABLE IF NOT EXISTS records (kind TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
         "PRIMARY KEY (kind, key)) WITHOUT ROWID");
    put_ = std::make_unique<Statement>(*this, "INSERT OR REPLACE INTO records VALUES (?1, ?2, ?3)");
    erase_ = std::make_unique<Statement>(*this, "DELETE FROM records WHERE kind = ?1 AND key = ?2");
}

Database::~Database() {
    // The statements are finalized before the close, since SQLite will not close a connection that
    // still has unfinalized statements.
    put_.reset();
    erase_.reset();
    sqlite3_close(db_);
}

void Database::fail(const std::string& what) const {
    throw std::runtime_error(file_.string() + ": " + what + ": " + sqlite3_errmsg(db_));
}

void Database::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(std::string("cannot run ") + sql);
}

void Database::load(
    const std::function<void(const std::string&, const std::string&, const std::string&)>& record) const {
    Statement all(*this, "SELECT kind, key, value FROM records");
    while (all.step())
        record(all.column(0), all.column(1), all.column(2));
}

void Database::write(const std::vector<Record>& records) {
    if (records.empty())
        return;
    exec("BEGIN");
    try {
        for (const Record& record : records) {
            // A present value means put and an absent one means erase; erase takes only ?1 and ?2.
            Statement& statement = record.value ? *put_ : *erase_;
            statement.bind(1, record.kind);
            statement.bind(2, record.key);
            if (record.value)
                statement.bind(3, *record.value);
            statement.step();
            // The reset lets the same statement be bound and stepped again for the next record.
            sqlite3_reset(statement.stmt);
        }
        exec("COMMIT");
    } catch (...) {
        // The result of ROLLBACK is ignored, so the error that is rethrown is the original one.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace pandrel::devservice
