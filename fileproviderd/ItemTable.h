#pragma once

#include "fileproviderd/ItemRow.h"
#include "fileproviderd/SQLite.h"
#include "fileproviderd/SpaceReserve.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fileproviderd {

// Every known item of one domain, in an SQLite file that survives restarts: what the mount lists,
// the content store's local states and the working set's sync anchor. Safe from any thread; each
// call is one transaction, and transaction() makes several calls one. Beside the file, a reserve
// of disk room ("<file>-reserve") lets deletions and records of the service's changes through
// when the disk is full.
class ItemTable {
public:
    explicit ItemTable(const std::filesystem::path& file);
    ~ItemTable();

    std::optional<ItemRow> row(Inode inode);
    std::optional<ItemRow> rowForId(std::string_view id);
    std::optional<ItemRow> child(Inode parent, std::string_view name);
    std::vector<ItemRow> children(Inode parent);
    // The items of the folder one at a time, none of them kept: for thousands of them, which a
    // vector of rows would hold at once. `each` may not use the table.
    void eachChild(Inode parent, const std::function<void(const ItemRow&)>& each);
    bool hasChildren(Inode parent);
    // The file of the service named `itemName` in the folder that a program renamed to a temporary
    // name, which the service was not told about (a backup made while saving).
    std::optional<ItemRow> movedAway(Inode parent, std::string_view itemName);
    std::int64_t count();

    // What applying one item changed, for the kernel's caches.
    struct Change {
        Inode inode = 0;
        bool existed = false;
        Inode oldParent = 0;
        std::string oldName;
        ItemRow row;          // as it stands now
        bool changed = false; // the row is new or differs from what the table had
        bool contentsChanged = false;
    };
    // Takes the items as the provider states them: new ones get a number, known ones follow their
    // item (a new item name gets a new shown name, safe and unique in its folder). The root
    // container's item changes the root's policy and version only.
    std::vector<Change> apply(const std::vector<ItemFields>& items);

    // Items the provider says are gone. Returns the rows removed (items below a removed folder
    // too). An unsynced file whose own item is gone stays, as a new file of this computer.
    std::vector<ItemRow> removeItems(const std::vector<std::string>& ids);
    // Removes the row and everything below it, also when the disk is full; returns what it removed.
    std::vector<ItemRow> removeSubtree(Inode inode);

    // Items shown under a numbered name because another item had theirs: the ones in these folders
    // whose own name is free again get it back. Returns what changed.
    std::vector<Change> restoreNames(const std::vector<Inode>& folders);

    // A new row for an item of this computer only.
    ItemRow insertLocal(Inode parent, const std::string& name, bool folder, LocalState state);
    // Writes every column of the row.
    void update(const ItemRow& row);
    void setState(Inode inode, LocalState state);
    // Keeps what a new file's create under way needs; false when the row is gone or has its item
    // already.
    bool setCreation(Inode inode, const ItemRow::Creation& creation);
    // A file other than `except` whose create under way asked for its item at `name` in `parent`.
    std::optional<ItemRow> creationAt(Inode parent, std::string_view name, Inode except);

    // A full item pass: begin() numbers it; every row written from then on carries the number;
    // finish() removes the items no row of the pass wrote (as removeItems does) and marks every
    // folder listed, since the pass saw every item.
    std::int64_t beginPass();
    std::vector<ItemRow> finishPass(std::int64_t pass);

    std::optional<std::string> value(std::string_view key);
    void setValue(std::string_view key, std::string_view value);
    void removeValue(std::string_view key);

    // Files on the service only whose content policy, their own or a folder's above them, is
    // download-eagerly-and-keep.
    std::vector<Inode> keptOnlineFiles();
    // The row and every row below it.
    std::vector<ItemRow> subtree(Inode inode);
    // Files whose contents the service does not have yet.
    std::vector<ItemRow> unsyncedFiles();

    template <class Work>
    auto transaction(Work&& work) {
        std::lock_guard lock(mutex_);
        if (depth_ == 0)
            reserve_.refill(); // room came back since a write had to use the reserve
        return run(work);
    }
    // A transaction that must not fail for want of space: a deletion, or the record of a change the
    // service already made. When the disk is full it gives back the table's reserve a piece at a time
    // and runs `work` again. Inside another transaction it is a part of that one.
    template <class Work>
    auto essentialTransaction(Work&& work) {
        std::lock_guard lock(mutex_);
        for (;;) {
            try {
                return run(work);
            } catch (const SQLiteError& e) {
                if (depth_ > 0 || !e.isFull() || !reserve_.giveBack())
                    throw;
            }
        }
    }
    // Throws std::system_error ENOSPC unless the reserve, taking back what room came back, still
    // covers a record: a change that the table must then record goes to the service only then, so
    // that its record (an essentialTransaction) cannot fail for want of space.
    void requireRoom();

private:
    template <class Work>
    auto run(Work& work) {
        Transaction t(*this);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            t.commit();
        } else {
            auto result = work();
            t.commit();
            return result;
        }
    }

    struct Statements;
    class Transaction {
    public:
        explicit Transaction(ItemTable& table);
        ~Transaction();
        void commit();

    private:
        ItemTable& table_;
        bool outer_;
        bool done_ = false;
    };

    bool hasColumn(std::string_view name);
    void addColumns();
    std::optional<ItemRow> readOne(Statement& s);
    std::vector<ItemRow> readAll(Statement& s);
    void readEach(Statement& s, const std::function<void(ItemRow&&)>& each);
    Inode inodeForParent(const std::string& parentId);
    std::string uniqueName(Inode parent, const std::string& name, Inode self);
    Change applyOne(const ItemFields& item);
    void removeOne(const ItemRow& row, std::vector<ItemRow>& removed);

    std::recursive_mutex mutex_;
    Database db_;
    SpaceReserve reserve_; // beside the table's file
    std::unique_ptr<Statements> s_;
    int depth_ = 0;
    std::int64_t pass_ = 0;
};

} // namespace platform::fileproviderd
