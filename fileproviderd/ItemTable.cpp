/*
 * Keeps a domain's items in an SQLite table whose row numbers are the kernel's inodes, with a meta
 * table for named values such as the pass counter. Each query is prepared once in Statements, and
 * readEach turns its result rows into ItemRow by column position. Changes that touch several rows
 * run in a Transaction, where only the outermost level begins and commits. apply maps provider
 * items to rows and shown names, and removeItems and finishPass drop rows together with their
 * subtrees. A pass stamps every row it writes, so finishPass can find the items that a full pass
 * did not see.
 */
#include "fileproviderd/ItemTable.h"

#include "fileproviderd/ItemNames.h"
#include "platform/fileprovider/FileProviderItemIdentifier.h"

#include <cerrno>
#include <set>
#include <system_error>
#include <unordered_set>

namespace platform::fileproviderd {
namespace {

// The column order is fixed: readEach reads these columns by position, 0 to 20, so a column added
// here also needs its index there and its bind in update.
constexpr std::string_view columns =
    "inode, id, parent, name, item_name, folder, size, created, modified, "
    "content_version, metadata_version, base, policy, capabilities, state, listed, creation, creation_item, "
    "creation_parent, creation_name, pass";

std::string select(std::string_view rest) {
    return "SELECT " + std::string(columns) + " FROM items " + std::string(rest);
}

// Written into the kept query as a literal number rather than bound.
constexpr std::int64_t keepDownloaded =
    static_cast<std::int64_t>(FileProviderContentPolicy::downloadEagerlyAndKeepDownloaded);

} // namespace

// Prepared once and reused. A statement must be reset after stepping before it is bound again,
// which readEach and the single-value readers do.
struct ItemTable::Statements {
    // children leaves out rows that are their own parent, as the root is (inode 1, parent 1).
    // subtree starts from the given inode, so its result includes that row, and UNION keeps each
    // inode once. kept follows every folder below a keep-downloaded folder. setCreation touches
    // only rows without an id.
    explicit Statements(sqlite3* db)
        : byInode(db, select("WHERE inode = ?")), byId(db, select("WHERE id = ?")),
          child(db, select("WHERE parent = ? AND name = ?")),
          children(db, select("WHERE parent = ? AND inode != parent")),
          movedAway(db, select("WHERE parent = ? AND item_name = ? AND id IS NOT NULL AND name != item_name "
                               "AND folder = 0")),
          hasChild(db, "SELECT 1 FROM items WHERE parent = ? AND inode != parent LIMIT 1"),
          count(db, "SELECT count(*) FROM items"),
          insert(db,
                 "INSERT INTO items (id, parent, name, item_name, folder, size, created, modified, "
                 "content_version, metadata_version, base, policy, capabilities, state, listed, creation, "
                 "creation_item, creation_parent, creation_name, pass) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          update(db, "UPDATE items SET id = ?, parent = ?, name = ?, item_name = ?, folder = ?, size = ?, "
                     "created = ?, modified = ?, content_version = ?, metadata_version = ?, base = ?, "
                     "policy = ?, capabilities = ?, state = ?, listed = ?, creation = ?, creation_item = ?, "
                     "creation_parent = ?, creation_name = ?, pass = ? WHERE inode = ?"),
          setState(db, "UPDATE items SET state = ? WHERE inode = ?"),
          setCreation(db, "UPDATE items SET creation = ?, creation_item = ?, creation_parent = ?, "
                          "creation_name = ? WHERE inode = ? AND id IS NULL"),
          creationAt(db, select("WHERE length(creation) > 0 AND creation_parent = ? AND creation_name = ? "
                                "AND inode != ?")),
          itemsBeingMade(db, "SELECT creation_item FROM items WHERE length(creation) > 0"),
          remove(db, "DELETE FROM items WHERE inode = ?"),
          subtree(db,
                  "WITH RECURSIVE below(inode) AS (SELECT ? UNION SELECT i.inode FROM items i JOIN below b "
                  "ON i.parent = b.inode WHERE i.inode != i.parent) " +
                      select("WHERE inode IN below")),
          unseen(db, "SELECT id FROM items WHERE id IS NOT NULL AND pass < ? AND inode != 1"),
          markListed(db, "UPDATE items SET listed = 1 WHERE folder = 1"),
          kept(
              db,
              "WITH RECURSIVE kept(inode) AS (SELECT inode FROM items WHERE folder = 1 AND policy = " +
                  std::to_string(keepDownloaded) +
                  " UNION SELECT i.inode FROM items i JOIN kept k ON i.parent = k.inode "
                  "WHERE i.folder = 1 AND i.inode != i.parent) "
                  "SELECT inode FROM items WHERE folder = 0 AND state = 0 AND id IS NOT NULL AND (policy = " +
                  std::to_string(keepDownloaded) + " OR parent IN kept)"),
          unsynced(db, select("WHERE folder = 0 AND state IN (2, 3)")),
          getValue(db, "SELECT value FROM meta WHERE key = ?"),
          setValue(db, "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
                       "excluded.value"),
          removeValue(db, "DELETE FROM meta WHERE key = ?") {}

    Statement byInode, byId, child, children, movedAway, hasChild, count, insert, update, setState,
        setCreation, creationAt, itemsBeingMade, remove, subtree, unseen, markListed, kept, unsynced,
        getValue, setValue, removeValue;
};

// Nests by depth_: only the outermost Transaction begins. BEGIN IMMEDIATE takes SQLite's write
// lock at the start rather than at the first write. An inner Transaction joins the outer one's
// work, and its commit only marks it done.
ItemTable::Transaction::Transaction(ItemTable& table) : table_(table), outer_(table.depth_++ == 0) {
    if (outer_)
        table_.db_.exec("BEGIN IMMEDIATE");
}

// An outer Transaction left without a commit, as when an exception leaves the scope, rolls back
// everything done in it. A failing ROLLBACK is swallowed so that the destructor does not throw.
ItemTable::Transaction::~Transaction() {
    --table_.depth_;
    if (outer_ && !done_) {
        try {
            table_.db_.exec("ROLLBACK");
        } catch (const SQLiteError&) {
            // Nothing was written, or SQLite rolled back on its own.
        }
    }
}

void ItemTable::Transaction::commit() {
    if (outer_)
        table_.db_.exec("COMMIT");
    done_ = true;
}

// reserve_ is made from a second file beside the database, named with the suffix -reserve.
// requireRoom refuses with ENOSPC while reserve_ does not cover.
ItemTable::ItemTable(const std::filesystem::path& file) : db_(file), reserve_(file.string() + "-reserve") {
    // AUTOINCREMENT keeps SQLite from reusing a deleted row's number, so an inode never names two
    // items. The unique index on (parent, name) allows one shown name per folder, and the unique
    // id allows one row per item.
    db_.exec("CREATE TABLE IF NOT EXISTS items ("
             " inode INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE, parent INTEGER NOT NULL,"
             " name TEXT NOT NULL, item_name TEXT NOT NULL, folder INTEGER NOT NULL, size INTEGER NOT NULL,"
             " created REAL, modified REAL, content_version BLOB NOT NULL, metadata_version BLOB NOT NULL,"
             " base BLOB NOT NULL DEFAULT '', policy INTEGER NOT NULL, capabilities INTEGER NOT NULL,"
             " state INTEGER NOT NULL, listed INTEGER NOT NULL, pass INTEGER NOT NULL,"
             " creation BLOB NOT NULL DEFAULT '', creation_item TEXT NOT NULL DEFAULT '',"
             " creation_parent INTEGER NOT NULL DEFAULT 0, creation_name TEXT NOT NULL DEFAULT '');"
             "CREATE UNIQUE INDEX IF NOT EXISTS children ON items (parent, name);"
             "CREATE INDEX IF NOT EXISTS item_names ON items (parent, item_name);"
             "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);");
    // CREATE TABLE IF NOT EXISTS leaves a table from an earlier run as it was. Missing columns are
    // therefore added here, before the index below and the statements that name them.
    addColumns();
    // The few creates under way, by place and item.
    db_.exec("CREATE INDEX IF NOT EXISTS creations ON items (creation_parent, creation_name, creation_item) "
             "WHERE length(creation) > 0");
    s_ = std::make_unique<Statements>(db_.handle());
    // The root is inode 1 and is its own parent. OR IGNORE leaves an existing root, with its first
    // dates, untouched.
    Statement root(db_.handle(),
                   "INSERT OR IGNORE INTO items (inode, id, parent, name, item_name, folder, size, "
                   "created, modified, content_version, metadata_version, policy, capabilities, "
                   "state, listed, pass) VALUES (1, ?, 1, '', '', 1, 0, ?, ?, '', '', 0, -1, 0, 0, 0)");
    // The root has no dates of its own: it shows when it was first mounted.
    const std::optional<double> now = Date::now().unixSeconds();
    root.bind(1, std::string_view(FileProviderRootContainerItemIdentifier)).bind(2, now).bind(3, now).run();
    // Restores the last pass number that beginPass wrote, so passes keep counting up across runs.
    if (auto pass = value("pass"))
        pass_ = std::stoll(*pass);
}

// Defined here, where Statements is complete, so that the unique_ptr can delete it.
ItemTable::~ItemTable() = default;

void ItemTable::requireRoom() {
    std::lock_guard lock(mutex_);
    if (!reserve_.covers())
        throw std::system_error(ENOSPC, std::generic_category(), "the disk of the service's state is full");
}

bool ItemTable::hasColumn(std::string_view name) {
    Statement columns(db_.handle(), "SELECT 1 FROM pragma_table_info('items') WHERE name = ?");
    columns.bind(1, name);
    return columns.step();
}

// Each column is added only when hasColumn does not find it, so a later start does nothing here.
// For rows with local contents (state not online-only), base takes the row's content version.
void ItemTable::addColumns() {
    // A table of an earlier run: local contents started from the version the row has, and no
    // create was recorded.
    if (!hasColumn("base"))
        db_.exec("ALTER TABLE items ADD COLUMN base BLOB NOT NULL DEFAULT '';"
                 "UPDATE items SET base = content_version WHERE state != 0;");
    if (!hasColumn("creation"))
        db_.exec("ALTER TABLE items ADD COLUMN creation BLOB NOT NULL DEFAULT ''");
    if (!hasColumn("creation_item"))
        db_.exec("ALTER TABLE items ADD COLUMN creation_item TEXT NOT NULL DEFAULT '';"
                 "ALTER TABLE items ADD COLUMN creation_parent INTEGER NOT NULL DEFAULT 0;"
                 "ALTER TABLE items ADD COLUMN creation_name TEXT NOT NULL DEFAULT '';");
}

// Reads every result row and returns the first. Most lookups that use it match by the primary key
// or by a unique key.
std::optional<ItemRow> ItemTable::readOne(Statement& s) {
    auto rows = readAll(s);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::vector<ItemRow> ItemTable::readAll(Statement& s) {
    std::vector<ItemRow> rows;
    readEach(s, [&](ItemRow&& r) { rows.push_back(std::move(r)); });
    return rows;
}

// The statement is reset both on success and on failure, so an exception while reading still
// leaves it ready to be bound again.
void ItemTable::readEach(Statement& s, const std::function<void(ItemRow&&)>& each) {
    try {
        while (s.step()) {
            ItemRow r;
            r.inode = static_cast<Inode>(s.integer(0));
            r.id = s.optionalText(1);
            r.parent = static_cast<Inode>(s.integer(2));
            r.name = s.text(3);
            r.itemName = s.text(4);
            r.folder = s.integer(5) != 0;
            r.size = s.integer(6);
            r.created = s.optionalReal(7);
            r.modified = s.optionalReal(8);
            r.version = {s.blob(9), s.blob(10)};
            r.base = s.blob(11);
            r.policy = s.integer(12);
            r.capabilities = s.integer(13);
            r.state = static_cast<LocalState>(s.integer(14));
            r.listed = s.integer(15) != 0;
            r.creation = {s.blob(16), s.text(17), static_cast<Inode>(s.integer(18)), s.text(19)};
            r.pass = s.integer(20);
            each(std::move(r));
        }
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
}

std::optional<ItemRow> ItemTable::row(Inode inode) {
    std::lock_guard lock(mutex_);
    s_->byInode.bind(1, static_cast<std::int64_t>(inode));
    return readOne(s_->byInode);
}

std::optional<ItemRow> ItemTable::rowForId(std::string_view id) {
    std::lock_guard lock(mutex_);
    s_->byId.bind(1, id);
    return readOne(s_->byId);
}

std::optional<ItemRow> ItemTable::child(Inode parent, std::string_view name) {
    std::lock_guard lock(mutex_);
    s_->child.bind(1, static_cast<std::int64_t>(parent)).bind(2, name);
    return readOne(s_->child);
}

std::vector<ItemRow> ItemTable::children(Inode parent) {
    std::lock_guard lock(mutex_);
    s_->children.bind(1, static_cast<std::int64_t>(parent));
    return readAll(s_->children);
}

// The lock is held for the whole walk, while each runs.
void ItemTable::eachChild(Inode parent, const std::function<void(const ItemRow&)>& each) {
    std::lock_guard lock(mutex_);
    s_->children.bind(1, static_cast<std::int64_t>(parent));
    readEach(s_->children, each);
}

// Among files with an id that are shown in the folder under a name other than their own name
// itemName, returns the first whose shown name is temporary.
std::optional<ItemRow> ItemTable::movedAway(Inode parent, std::string_view itemName) {
    std::lock_guard lock(mutex_);
    s_->movedAway.bind(1, static_cast<std::int64_t>(parent)).bind(2, itemName);
    for (auto& row : readAll(s_->movedAway))
        if (ItemNames::isTemporary(row.name))
            return std::move(row);
    return std::nullopt;
}

bool ItemTable::hasChildren(Inode parent) {
    std::lock_guard lock(mutex_);
    s_->hasChild.bind(1, static_cast<std::int64_t>(parent));
    bool found = s_->hasChild.step();
    s_->hasChild.reset();
    return found;
}

std::int64_t ItemTable::count() {
    std::lock_guard lock(mutex_);
    s_->count.step();
    auto n = s_->count.integer(0);
    s_->count.reset();
    return n;
}

// Example: a file whose folder id F has no row yet gets a new row with id F, name F, parent 0 and
// folder set. Its inode comes from lastInsertRowid, because update inserts rows whose inode is 0.
Inode ItemTable::inodeForParent(const std::string& parentId) {
    if (parentId == FileProviderRootContainerItemIdentifier)
        return rootInode;
    if (auto parent = rowForId(parentId))
        return parent->inode;
    // A folder not seen yet: a row that is in no folder until its item arrives.
    ItemRow placeholder;
    placeholder.id = parentId;
    placeholder.name = parentId;
    placeholder.folder = true;
    placeholder.parent = 0;
    update(placeholder);
    return static_cast<Inode>(db_.lastInsertRowid());
}

// Tries the name, then "name (2)", "name (3)" and so on, each built from the original name. With
// "a.txt" and "a (2).txt" taken, it returns "a (3).txt". A name held by self counts as free, and a
// self of 0 matches no row.
std::string ItemTable::uniqueName(Inode parent, const std::string& name, Inode self) {
    std::string candidate = name;
    for (int n = 2;; ++n) {
        auto taken = child(parent, candidate);
        if (!taken || taken->inode == self)
            return candidate;
        candidate = ItemNames::numbered(name, n);
    }
}

// The root takes only its versions, policy and capabilities from the provider; its name, parent
// and dates stay. It is written only when one of these changed.
ItemTable::Change ItemTable::applyOne(const ItemFields& item) {
    Change change;
    if (item.id == FileProviderRootContainerItemIdentifier) {
        auto root = row(rootInode);
        const ItemRow before = *root;
        root->version = item.version;
        root->policy = item.policy;
        root->capabilities = item.capabilities;
        change.changed = *root != before;
        if (change.changed)
            update(*root);
        change.inode = rootInode;
        change.existed = true;
        change.oldParent = rootInode;
        change.row = std::move(*root);
        return change;
    }
    // Resolved first, since it may insert a placeholder folder row that the new row then points
    // at.
    const Inode parent = inodeForParent(item.parentId);
    auto existing = rowForId(item.id);
    ItemRow r = existing.value_or(ItemRow{});
    // A placeholder (parent 0) has no shown place yet, so it is handled as a new item and reports
    // no old parent or name.
    const bool placed = existing && existing->parent != 0;
    change.existed = placed;
    if (placed) {
        change.oldParent = existing->parent;
        change.oldName = existing->name;
    }
    // A known item keeps its shown name while its own name stays; so does a file a program renamed
    // to a temporary name, which the service is not told about.
    const bool keepName = placed && existing->parent == parent &&
                          (existing->itemName == item.filename || ItemNames::isTemporary(existing->name));
    r.id = item.id;
    r.parent = parent;
    if (!keepName)
        r.name = uniqueName(parent, ItemNames::safe(item.filename), r.inode);
    r.itemName = item.filename;
    r.folder = item.folder;
    r.size = item.size;
    r.created = item.created;
    r.modified = item.modified;
    // A known item keeps its versions through a listing, unless its size tells that its contents
    // changed; a new one has none until the service states them.
    FileProviderItemVersion version = item.versionKnown ? item.version : r.version;
    // Example: a listing reports size 120 for a row of size 100. Its versions are cleared, so a
    // known content version no longer matches and contentsChanged is set.
    if (!item.versionKnown && placed && existing->size != item.size)
        version = {};
    change.contentsChanged =
        placed && !item.folder && existing->version.contentVersion != version.contentVersion;
    r.version = version;
    r.policy = item.policy;
    r.capabilities = item.capabilities;
    // Only a clean download drops back to online-only; contents being written or waiting for
    // upload stay.
    if (change.contentsChanged && r.state == LocalState::downloaded)
        r.state = LocalState::onlineOnly;
    if (item.folder && item.folderComplete)
        r.listed = true;
    r.pass = pass_;
    // Most items a pass or a listing states are as the table has them: those are not written again.
    change.changed = !existing || r != *existing;
    if (change.changed)
        update(r);
    // A row that was just inserted had inode 0, so its number is taken from the insert.
    change.inode = r.inode ? r.inode : static_cast<Inode>(db_.lastInsertRowid());
    r.inode = change.inode;
    change.row = std::move(r);
    return change;
}

// Runs in one transaction. Items whose id is some row's creation_item are skipped and produce no
// Change.
std::vector<ItemTable::Change> ItemTable::apply(const std::vector<ItemFields>& items) {
    return transaction([&] {
        // An item that a new file's create is making is that file's: it comes in with the create's
        // answer, where the file is by then, and takes no name from another file meanwhile.
        std::unordered_set<std::string> beingMade;
        while (s_->itemsBeingMade.step())
            beingMade.insert(s_->itemsBeingMade.text(0));
        s_->itemsBeingMade.reset();
        std::vector<Change> changes;
        changes.reserve(items.size());
        for (const auto& item : items)
            if (!beingMade.contains(item.id))
                changes.push_back(applyOne(item));
        return changes;
    });
}

// subtree includes the row itself, so the row and everything below it are deleted, and each is
// appended to removed.
void ItemTable::removeOne(const ItemRow& row, std::vector<ItemRow>& removed) {
    for (auto& r : subtree(row.inode)) {
        s_->remove.bind(1, static_cast<std::int64_t>(r.inode)).run();
        removed.push_back(std::move(r));
    }
}

// Ids without a row, repeats of an id already removed, and the root are skipped. A folder goes
// with everything below it.
std::vector<ItemRow> ItemTable::removeItems(const std::vector<std::string>& ids) {
    return transaction([&] {
        std::vector<ItemRow> removed;
        for (const auto& id : ids) {
            auto r = rowForId(id);
            if (!r || r->inode == rootInode)
                continue;
            // A file with unsynced contents and a known folder loses only its id and stays as a
            // local file.
            if (!r->folder && isUnsynced(r->state) && r->parent != 0) {
                r->id.reset(); // the user's new contents are uploaded as a new file
                update(*r);
                continue;
            }
            removeOne(*r, removed);
        }
        return removed;
    });
}

// The root and unknown inodes give an empty result.
std::vector<ItemRow> ItemTable::removeSubtree(Inode inode) {
    return essentialTransaction([&] {
        std::vector<ItemRow> removed;
        if (auto r = row(inode); r && inode != rootInode)
            removeOne(*r, removed);
        return removed;
    });
}

std::vector<ItemTable::Change> ItemTable::restoreNames(const std::vector<Inode>& folders) {
    return transaction([&] {
        std::vector<Change> changes;
        // The set drops repeated folders, so none is walked twice.
        for (Inode folder : std::set<Inode>(folders.begin(), folders.end()))
            for (auto& r : children(folder)) {
                const auto own = ItemNames::safe(r.itemName);
                // Only a child with an id, shown under a non-temporary name other than its own
                // safe name, whose own name is free, is renamed back. Example: "notes (2).txt"
                // returns to "notes.txt" once no other child shows that name.
                if (!r.id || r.name == own || ItemNames::isTemporary(r.name) || child(folder, own))
                    continue;
                Change change;
                change.inode = r.inode;
                change.existed = true;
                change.changed = true;
                change.oldParent = folder;
                change.oldName = r.name;
                r.name = own;
                update(r);
                change.row = std::move(r);
                changes.push_back(std::move(change));
            }
        return changes;
    });
}

// A local item has no id. A new folder is empty, so it is listed from the start. The name must be
// free in the folder, or the unique (parent, name) index rejects the insert.
ItemRow ItemTable::insertLocal(Inode parent, const std::string& name, bool folder, LocalState state) {
    return transaction([&] {
        ItemRow r;
        r.parent = parent;
        r.name = name;
        r.itemName = name;
        r.folder = folder;
        r.state = state;
        r.listed = folder;
        r.created = r.modified = Date::now().unixSeconds();
        update(r);
        r.inode = static_cast<Inode>(db_.lastInsertRowid());
        return r;
    });
}

// Inode 0 inserts a row and lets SQLite number it; any other inode updates that row. The pass
// column always gets pass_, whatever r.pass holds.
void ItemTable::update(const ItemRow& r) {
    std::lock_guard lock(mutex_);
    Statement& s = r.inode ? s_->update : s_->insert;
    s.bind(1, r.id)
        .bind(2, static_cast<std::int64_t>(r.parent))
        .bind(3, std::string_view(r.name))
        .bind(4, std::string_view(r.itemName))
        .bind(5, std::int64_t(r.folder))
        .bind(6, r.size)
        .bind(7, r.created)
        .bind(8, r.modified)
        .bindBlob(9, r.version.contentVersion)
        .bindBlob(10, r.version.metadataVersion)
        .bindBlob(11, r.base)
        .bind(12, r.policy)
        .bind(13, r.capabilities)
        .bind(14, static_cast<std::int64_t>(r.state))
        .bind(15, std::int64_t(r.listed))
        .bindBlob(16, r.creation.record)
        .bind(17, std::string_view(r.creation.item))
        .bind(18, static_cast<std::int64_t>(r.creation.parent))
        .bind(19, std::string_view(r.creation.name))
        .bind(20, pass_);
    if (r.inode)
        s.bind(21, static_cast<std::int64_t>(r.inode));
    s.run();
}

void ItemTable::setState(Inode inode, LocalState state) {
    std::lock_guard lock(mutex_);
    s_->setState.bind(1, static_cast<std::int64_t>(state)).bind(2, static_cast<std::int64_t>(inode)).run();
}

// False when no row changed: either the inode is unknown or its row already has an id, so the
// create record of an item whose id is stored is not rewritten.
bool ItemTable::setCreation(Inode inode, const ItemRow::Creation& creation) {
    std::lock_guard lock(mutex_);
    s_->setCreation.bindBlob(1, creation.record)
        .bind(2, std::string_view(creation.item))
        .bind(3, static_cast<std::int64_t>(creation.parent))
        .bind(4, std::string_view(creation.name))
        .bind(5, static_cast<std::int64_t>(inode))
        .run();
    return db_.changes() == 1;
}

// Another row, not except, whose create under way was asked for at this folder and name.
std::optional<ItemRow> ItemTable::creationAt(Inode parent, std::string_view name, Inode except) {
    std::lock_guard lock(mutex_);
    s_->creationAt.bind(1, static_cast<std::int64_t>(parent))
        .bind(2, name)
        .bind(3, static_cast<std::int64_t>(except));
    return readOne(s_->creationAt);
}

// Stored in meta within the transaction, so a restart continues from this number.
std::int64_t ItemTable::beginPass() {
    return transaction([&] {
        ++pass_;
        setValue("pass", std::to_string(pass_));
        return pass_;
    });
}

// Hands every item with an id, other than the root, whose pass is older than pass to removeItems,
// whose transaction joins this one. Then every folder is marked listed, since a full pass has seen
// all items.
std::vector<ItemRow> ItemTable::finishPass(std::int64_t pass) {
    return transaction([&] {
        std::vector<std::string> unseen;
        s_->unseen.bind(1, pass);
        while (s_->unseen.step())
            unseen.push_back(s_->unseen.text(0));
        s_->unseen.reset();
        auto removed = removeItems(unseen);
        s_->markListed.run();
        return removed;
    });
}

std::optional<std::string> ItemTable::value(std::string_view key) {
    std::lock_guard lock(mutex_);
    s_->getValue.bind(1, key);
    std::optional<std::string> found;
    if (s_->getValue.step())
        found = s_->getValue.blob(0);
    s_->getValue.reset();
    return found;
}

void ItemTable::setValue(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    s_->setValue.bind(1, key).bindBlob(2, value).run();
}

void ItemTable::removeValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    s_->removeValue.bind(1, key).run();
}

// Online-only files with an id that a keep-downloaded policy covers, either their own policy or
// their folder's.
std::vector<Inode> ItemTable::keptOnlineFiles() {
    std::lock_guard lock(mutex_);
    std::vector<Inode> files;
    while (s_->kept.step())
        files.push_back(static_cast<Inode>(s_->kept.integer(0)));
    s_->kept.reset();
    return files;
}

std::vector<ItemRow> ItemTable::subtree(Inode inode) {
    std::lock_guard lock(mutex_);
    s_->subtree.bind(1, static_cast<std::int64_t>(inode));
    return readAll(s_->subtree);
}

std::vector<ItemRow> ItemTable::unsyncedFiles() {
    std::lock_guard lock(mutex_);
    return readAll(s_->unsynced);
}

} // namespace platform::fileproviderd
