#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

namespace pandrel::devservice {

// Records of one kind by their key, which notes every record that may have changed since the store
// last wrote them: any access that could change a record (put, erase, eraseIf, and find on a table
// that is not const) notes it, so that no change can escape the store. A noted record that did not
// change only costs a write.
template <class Record, std::string Record::*key>
class Table {
public:
    const Record* find(const std::string& id) const {
        auto found = rows_.find(id);
        return found == rows_.end() ? nullptr : &found->second;
    }
    Record* find(const std::string& id) {
        auto found = rows_.find(id);
        if (found == rows_.end())
            return nullptr;
        changed_.insert(id);
        return &found->second;
    }
    const Record& at(const std::string& id) const { return rows_.at(id); }
    bool contains(const std::string& id) const { return rows_.contains(id); }

    void put(const Record& record) {
        changed_.insert(record.*key);
        rows_[record.*key] = record;
    }
    void erase(const std::string& id) {
        if (rows_.erase(id))
            changed_.insert(id);
    }
    template <class Drop>
    void eraseIf(Drop drop) {
        for (auto at = rows_.begin(); at != rows_.end();)
            if (drop(at->second)) {
                changed_.insert(at->first);
                at = rows_.erase(at);
            } else {
                ++at;
            }
    }

    auto begin() const { return rows_.cbegin(); }
    auto end() const { return rows_.cend(); }

    // Calls write(key, record) for each noted record, with null for one that is gone, and forgets them.
    template <class Write>
    void drain(Write write) {
        for (const std::string& id : changed_)
            write(id, std::as_const(*this).find(id));
        changed_.clear();
    }

private:
    std::map<std::string, Record> rows_;
    std::set<std::string> changed_;
};

} // namespace pandrel::devservice
