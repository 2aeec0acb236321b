#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::fileproviderd {

// A failed SQLite call, with SQLite's message and result code.
class SQLiteError : public std::runtime_error {
public:
    SQLiteError(const std::string& message, int code, int systemError)
        : std::runtime_error(message), code_(code), systemError_(systemError) {}

    // The disk (or the user's quota) is full: the call needed room it did not get.
    bool isFull() const;
    // The errno a file-system call answers for it: ENOSPC or EDQUOT for a full disk, else EIO.
    int errorNumber() const;

private:
    int code_;        // SQLite's extended result code
    int systemError_; // the errno of the failed system call, or 0
};

// One prepared statement: bind by position (from 1), step, read columns (from 0). Reset before
// it is run again.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, const std::optional<double>& value);
    Statement& bindBlob(int index, std::string_view bytes);
    // Another row: true; done: false.
    bool step();
    // Runs a statement that returns no rows, then resets it.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::string blob(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// An open database file, in write-ahead-log mode. The file and its log are the user's alone (0600).
class Database {
public:
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(std::string_view sql);
    std::int64_t lastInsertRowid() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace platform::fileproviderd
