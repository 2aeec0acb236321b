/*
 * Thin wrappers over the SQLite C API. Database opens a file that was first made private, in WAL
 * mode. Statement prepares one statement, binds values, steps it and reads columns. Every failure
 * becomes an SQLiteError carrying SQLite's extended code and the system errno, which isFull() and
 * errorNumber() turn into an errno for callers. A Statement keeps the raw connection pointer so it
 * can read the connection's error text.
 */
#include "fileproviderd/SQLite.h"

#include "platform/core/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::fileproviderd {
namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    // A null handle means the connection could not be allocated at all, so there is no message to
    // read from it.
    if (!db)
        throw SQLiteError(std::string(what) + ": out of memory", SQLITE_NOMEM, 0);
    throw SQLiteError(std::string(what) + ": " + sqlite3_errmsg(db), sqlite3_extended_errcode(db),
                      sqlite3_system_errno(db));
}

// SQLite makes a new database with mode 0644 (less the umask), and its log and index with the
// database's mode: made first as 0600, the three stay private.
void makePrivate(const std::filesystem::path& file) {
    const int fd = PrivateFiles::openFile(file, O_RDONLY);
    if (fd < 0)
        throw SQLiteError("open " + file.string() + ": " + std::strerror(errno), SQLITE_CANTOPEN, errno);
    ::close(fd);
}

} // namespace

bool SQLiteError::isFull() const {
    // The log's index grows by writes of its own, which fail as I/O errors.
    const int primary = code_ & 0xff;
    return primary == SQLITE_FULL ||
           (primary == SQLITE_IOERR && (systemError_ == ENOSPC || systemError_ == EDQUOT));
}

int SQLiteError::errorNumber() const {
    // Only a full disk or a full quota keeps its own errno; any other failure is reported as EIO.
    if (!isFull())
        return EIO;
    return systemError_ == EDQUOT ? EDQUOT : ENOSPC;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The explicit length means the SQL needs no terminator; PERSISTENT tells SQLite that the
    // statement is reused many times.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement_, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end as soon as this returns.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    if (value)
        return bind(index, std::string_view(*value));
    // An absent value binds SQL NULL.
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<double>& value) {
    int status =
        value ? sqlite3_bind_double(statement_, index, *value) : sqlite3_bind_null(statement_, index);
    if (status != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

bool Statement::step() {
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default: {
        // The error is captured before sqlite3_reset, so the message reported is the step's; the
        // reset leaves the statement ready to run again.
        SQLiteError error(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_), sqlite3_system_errno(db_));
        sqlite3_reset(statement_);
        throw error;
    }
    }
}

void Statement::run() {
    step();
    // Any row is ignored; clearing the bindings too means the next use cannot reuse a stale value
    // by accident.
    reset();
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length is read after the text, as SQLite requires; a NULL column gives an empty string.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    // This tells NULL apart from an empty string, which text() cannot do.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::optional<double> Statement::optionalReal(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

std::string Statement::blob(int column) const {
    auto bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    // SQLite returns a null pointer for a NULL or zero-length blob; both become an empty string.
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

Database::Database(const std::filesystem::path& file) {
    // The file is created as 0600 before SQLite opens it, so the database, its log and its index
    // all get private modes.
    makePrivate(file);
    int status = sqlite3_open_v2(
        file.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (status != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        int systemError = db_ ? sqlite3_system_errno(db_) : 0;
        // sqlite3_close accepts a null handle, so this is correct on either path.
        sqlite3_close(db_);
        throw SQLiteError("open " + file.string() + ": " + message, status, systemError);
    }
    // A locked database is retried for up to 5000 ms before the call fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // The log keeps writers from blocking readers; a crash loses at most the last transactions,
    // never the file's consistency.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;");
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

void Database::exec(std::string_view sql) {
    char* message = nullptr;
    // The copy gives the SQL the null terminator that sqlite3_exec needs.
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "error";
        sqlite3_free(message);
        throw SQLiteError(text, sqlite3_extended_errcode(db_), sqlite3_system_errno(db_));
    }
}

std::int64_t Database::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
    // The count covers the most recent INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes(db_);
}

} // namespace platform::fileproviderd
