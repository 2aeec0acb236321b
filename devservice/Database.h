#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pandrel::devservice {

// The state on disk: an SQLite file of records, each a JSON text under its kind and key. One
// change is one transaction, so a change is on disk whole or not at all, also when the process is
// killed in the middle of it.
class Database {
public:
    struct Record {
        std::string kind, key;
        std::optional<std::string> value; // absent: the record is gone
    };

    // Opens the file, making it when it is missing. Throws std::runtime_error when it cannot.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void load(const std::function<void(const std::string& kind, const std::string& key,
                                       const std::string& value)>& record) const;
    void write(const std::vector<Record>& records);

private:
    struct Statement;

    void exec(const char* sql);
    [[noreturn]] void fail(const std::string& what) const;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> put_, erase_;
};

} // namespace pandrel::devservice
