/*
 * Implements the registry store on one SQLite connection: keys and values are rows of two tables,
 * names are matched by their case-folded UTF-16BE bytes, and SQLite results become Win32 codes
 * through RegistryErrorFromSqlite. Reads run their statements inside a ReadSnapshot, and changes
 * run a SqliteTransaction inside a RegistryGeneration::Change bracket, all under mutex_. OpenKey
 * and QueryValue first ask the RegistryReadCache under the current settled generation without
 * taking mutex_. On a miss they read the database and record the answer only when UnchangedSince
 * shows the generation stayed settled and equal. SetValue and DeleteValue note the generation
 * before their bracket, and afterwards CarryOverLockHeld keeps the cache's answers when their
 * change was the only one.
 */
#include "platform/RegistryStore.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/Registry.h"
#include "platform/WideText.h"

namespace platform {
namespace {

// Must equal the user_version that kSchema sets. InitialiseSchemaLockHeld accepts only this number
// or 0, the number of a file without tables.
constexpr int kSchemaVersion = 1;

// Names are kept as UTF-16 bytes so that every name, even one with a lone surrogate, round-trips
// exactly. `name` holds the first spelling (UTF-16LE); `folded` the case-folded name in UTF-16BE,
// whose byte order is code-unit order, so ORDER BY folded sorts names as Windows enumerates keys.
constexpr const char* kSchema = R"sql(
CREATE TABLE registry_keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name BLOB NOT NULL,
    folded BLOB NOT NULL,
    UNIQUE(parent, folded));
CREATE TABLE registry_values(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key_id INTEGER NOT NULL,
    name BLOB NOT NULL,
    folded BLOB NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key_id, folded));
PRAGMA user_version = 1;
)sql";

// The key and all keys below it.
constexpr const char* kSubtree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM registry_keys k JOIN tree t ON k.parent = t.id) SELECT id FROM tree";

// Each unit is folded and then written high byte first. A folded unit 0x0041 becomes bytes 0x00
// 0x41, so comparing the blobs byte by byte orders them as the folded code units.
std::vector<BYTE> FoldedBytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    // Two bytes per UTF-16 code unit, so the vector is never reallocated.
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        const char16_t folded = FoldCase(unit);
        bytes.push_back(static_cast<BYTE>(folded >> 8));
        bytes.push_back(static_cast<BYTE>(folded & 0xFF));
    }
    return bytes;
}

// One read transaction around the statements of one operation: their answers come from one
// snapshot, and the file and log locks are taken once instead of for every statement. Ended when
// the operation returns, so no read transaction outlives an operation.
class ReadSnapshot {
public:
    // BEGIN is issued only when the connection is in autocommit mode, that is, when no transaction
    // is already open. If BEGIN fails, active_ stays false and each statement runs on its own.
    explicit ReadSnapshot(SqliteDatabase& db)
        : db_(db),
          active_(sqlite3_get_autocommit(db.Handle()) != 0 && db.Execute("BEGIN") == SQLITE_OK) {}
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    // A read transaction is ended by COMMIT. If that fails and the connection is still inside the
    // transaction, ROLLBACK ends it so the next operation does not inherit an open transaction.
    ~ReadSnapshot() {
        if (active_ && db_.Execute("COMMIT") != SQLITE_OK &&
            sqlite3_get_autocommit(db_.Handle()) == 0) {
            (void)db_.Execute("ROLLBACK");
        }
    }

private:
    SqliteDatabase& db_;
    // True only when this object issued the BEGIN, so only that case ends a transaction.
    bool active_;
};

}  // namespace

LONG RegistryErrorFromSqlite(int sqlite_result) {
    // The mask keeps SQLite's primary result code, so an extended code such as an I/O error
    // subtype maps like its primary code. Codes not listed, busy among them, become
    // ERROR_REGISTRY_IO_FAILED.
    switch (sqlite_result & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return ERROR_BADDB;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

LONG RegistryStore::Open(const std::filesystem::path& database,
                         std::shared_ptr<RegistryStore>& out) {
    // Cleared first so that `out` is null on every failure path.
    out.reset();
    std::shared_ptr<RegistryStore> store(new RegistryStore());
    // The schema helpers below are LockHeld methods and expect mutex_ to be held. No other thread
    // can see the store yet.
    std::lock_guard lock(store->mutex_);
    if (const int rc = store->db_.Open(database); rc != SQLITE_OK) {
        return RegistryErrorFromSqlite(rc);
    }
    if (const LONG result = store->InitialiseSchemaLockHeld(); result != ERROR_SUCCESS) {
        return result;
    }
    // The counter is attached only after the schema is in place. A failed open returns before
    // this, and the store is discarded.
    store->generation_ = RegistryGeneration::Open(database);
    out = std::move(store);
    return ERROR_SUCCESS;
}

LONG RegistryStore::InitialiseSchemaLockHeld() {
    const auto read_version = [this](std::int64_t& version) {
        SqliteStatement statement;
        int rc = db_.Prepare("PRAGMA user_version", statement);
        if (rc == SQLITE_OK) rc = statement.Step();
        if (rc != SQLITE_ROW)
            return RegistryErrorFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
        version = statement.ColumnInt64(0);
        return ERROR_SUCCESS;
    };
    std::int64_t version = 0;
    if (const LONG result = read_version(version); result != ERROR_SUCCESS) return result;
    if (version == kSchemaVersion) return ERROR_SUCCESS;
    // A nonzero version other than kSchemaVersion means another format, and the file is left
    // untouched.
    if (version != 0) return ERROR_BADDB;  // a store of another format

    // A new file: create the tables once, even when several processes open it at the same time.
    SqliteTransaction transaction(db_);
    // The version is read again inside the transaction. Another process may have created the
    // tables between the first read and Begin, and creating them twice would fail on the existing
    // tables.
    if (const int rc = transaction.Begin(); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    if (const LONG result = read_version(version); result != ERROR_SUCCESS) return result;
    if (version == kSchemaVersion) return ERROR_SUCCESS;
    if (version != 0) return ERROR_BADDB;
    if (const int rc = db_.Execute(kSchema); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    return RegistryErrorFromSqlite(transaction.Commit());
}

LONG RegistryStore::KeyExistsLockHeld(std::int64_t key) {
    // The root has no row, so it exists without a query.
    if (key == kRootId) return ERROR_SUCCESS;
    SqliteStatement statement;
    int rc = db_.Prepare("SELECT 1 FROM registry_keys WHERE id = ?1", statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
    if (rc == SQLITE_OK) rc = statement.Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    return RegistryErrorFromSqlite(rc);
}

LONG RegistryStore::FindChildLockHeld(std::int64_t parent, std::u16string_view name,
                                      std::int64_t& id) {
    SqliteStatement statement;
    int rc =
        db_.Prepare("SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2", statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, parent);
    // Matching on the folded blob makes the look-up case-insensitive and uses the UNIQUE(parent,
    // folded) index.
    if (rc == SQLITE_OK) rc = statement.BindBlob(2, FoldedBytes(name));
    if (rc == SQLITE_OK) rc = statement.Step();
    if (rc == SQLITE_ROW) {
        // `id` is written only on a hit. ResolveLockHeld passes its loop variable as `id`, and
        // that variable stays unchanged on a miss.
        id = statement.ColumnInt64(0);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    return RegistryErrorFromSqlite(rc);
}

LONG RegistryStore::ResolveLockHeld(std::int64_t parent, std::span<const std::u16string_view> path,
                                    std::int64_t& id) {
    std::int64_t current = parent;
    for (std::u16string_view component : path) {
        // `current` serves both as the parent to search and as the output, so each found child
        // becomes the parent of the next component.
        const LONG result = FindChildLockHeld(current, component, current);
        // A missing component below a starting key that has itself been deleted is reported as
        // ERROR_KEY_DELETED rather than ERROR_FILE_NOT_FOUND. Only `parent` is checked, not the
        // intermediate keys.
        if (result == ERROR_FILE_NOT_FOUND && KeyExistsLockHeld(parent) == ERROR_KEY_DELETED) {
            return ERROR_KEY_DELETED;
        }
        if (result != ERROR_SUCCESS) return result;
    }
    // With no components, the loop never touches the database, so the starting key's existence is
    // checked here.
    if (path.empty()) {
        if (const LONG result = KeyExistsLockHeld(parent); result != ERROR_SUCCESS) return result;
    }
    id = current;
    return ERROR_SUCCESS;
}

std::optional<std::uint64_t> RegistryStore::GenerationBeforeReadLockHeld() {
    if (generation_ == nullptr) return std::nullopt;
    // An unsettled word may belong to a writer that died inside its bracket. Recovery is tried
    // before the word is read. If the word is still unsettled, UnchangedSince rejects it and
    // nothing is cached.
    if (!RegistryGeneration::IsSettled(generation_->Current())) {
        generation_->RecoverFromDeadWriters();
    }
    return generation_->Current();
}

std::uint64_t RegistryStore::ChangeStamp() const {
    if (generation_ == nullptr) return 0;
    const std::uint64_t now = generation_->Current();
    // A settled word w gives w + 1, which keeps 0 for "no counter or unsettled". For example, a
    // settled word 6 gives stamp 7.
    return RegistryGeneration::IsSettled(now) ? now + 1 : 0;
}

bool RegistryStore::UnchangedSince(const std::optional<std::uint64_t>& before) const {
    // `before` holds a value only when generation_ is non-null, so the dereference happens only
    // with a counter.
    return before && RegistryGeneration::IsSettled(*before) && generation_->Current() == *before;
}

std::optional<std::uint64_t> RegistryStore::GenerationBeforeChangeLockHeld() const {
    if (generation_ == nullptr) return std::nullopt;
    return generation_->Current();
}

void RegistryStore::CarryOverLockHeld(const std::optional<std::uint64_t>& before, std::int64_t key,
                                      std::u16string_view name, LONG result, DWORD type,
                                      std::span<const BYTE> data) {
    if (!before) return;
    // Read after the caller's Change bracket has closed. IsOnlyChangeAfter decides whether exactly
    // that one change lies between `before` and `after`.
    const std::uint64_t after = generation_->Current();
    if (RegistryGeneration::IsOnlyChangeAfter(*before, after)) {
        cache_.CarryOverValue(*before, after, key, name, result, type, data);
    }
}

LONG RegistryStore::OpenKey(std::int64_t parent, std::span<const std::u16string_view> path,
                            std::int64_t& id) {
    // Fast path without mutex_: only the cache's shared lock is taken. An unsettled word means a
    // writer is mid-change, so the cache is not consulted.
    if (generation_ != nullptr) {
        const std::uint64_t now = generation_->Current();
        if (RegistryGeneration::IsSettled(now)) {
            if (const auto answer = cache_.FindKey(now, parent, path, id)) return *answer;
        }
    }
    std::lock_guard lock(mutex_);
    const auto before = GenerationBeforeReadLockHeld();
    LONG result = ERROR_SUCCESS;
    {
        // Scoped so the read transaction ends before the answer is recorded.
        ReadSnapshot snapshot(db_);
        result = ResolveLockHeld(parent, path, id);
    }
    // Only answers that describe the store are kept. SQLite failures are returned but never
    // cached.
    const bool keep =
        result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND || result == ERROR_KEY_DELETED;
    if (keep && UnchangedSince(before)) cache_.RecordKey(*before, parent, path, result, id);
    return result;
}

LONG RegistryStore::CreateKey(std::int64_t parent, std::span<const std::u16string_view> path,
                              std::int64_t& id, DWORD* disposition) {
    // Length limits are checked before any lock or transaction is taken.
    for (std::u16string_view component : path) {
        if (component.size() > kMaxRegistryKeyNameChars) return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard lock(mutex_);
    // Declared before the transaction, so the transaction is destroyed first and its commit or
    // rollback falls inside the counter's bracket. No carry-over follows, so answers cached under
    // the old generation are no longer used.
    const RegistryGeneration::Change change(generation_.get());
    SqliteTransaction transaction(db_);
    if (const int rc = transaction.Begin(); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    // A deleted parent fails with ERROR_KEY_DELETED before anything is inserted.
    if (const LONG result = KeyExistsLockHeld(parent); result != ERROR_SUCCESS) return result;
    std::int64_t current = parent;
    bool created = false;
    for (std::u16string_view component : path) {
        const LONG found = FindChildLockHeld(current, component, current);
        // Existing components are reused. `created` ends up describing the last component only.
        // For "A\B" with A present and B absent, A is found, B is inserted under A's id, and the
        // disposition is REG_CREATED_NEW_KEY.
        created = found == ERROR_FILE_NOT_FOUND;
        if (found != ERROR_SUCCESS && !created) return found;
        if (!created) continue;
        SqliteStatement insert;
        int rc = db_.Prepare("INSERT INTO registry_keys(parent, name, folded) VALUES(?1, ?2, ?3)",
                             insert);
        if (rc == SQLITE_OK) rc = insert.BindInt64(1, current);
        // The first spelling is stored for enumeration. The folded bytes enforce UNIQUE(parent,
        // folded).
        if (rc == SQLITE_OK) rc = insert.BindBlob(2, ToUtf16LeBytes(component));
        if (rc == SQLITE_OK) rc = insert.BindBlob(3, FoldedBytes(component));
        if (rc == SQLITE_OK) rc = insert.Step();
        if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
        // The new row's id becomes the parent of the next component and, after the loop, the
        // returned id.
        current = db_.LastInsertRowId();
    }
    if (const int rc = transaction.Commit(); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    id = current;
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::CountLockHeld(const char* sql, std::int64_t key, DWORD& count) {
    SqliteStatement statement;
    int rc = db_.Prepare(sql, statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
    if (rc == SQLITE_OK) rc = statement.Step();
    // COUNT(*) always yields one row, so SQLITE_DONE is treated as a damaged store.
    if (rc != SQLITE_ROW) return RegistryErrorFromSqlite(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    count = static_cast<DWORD>(statement.ColumnInt64(0));
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteSubtreeLockHeld(std::int64_t key, bool keep_key) {
    // Values are deleted first. Both statements find the subtree by walking registry_keys, so
    // deleting the keys first would leave their values unreachable.
    const std::string delete_values =
        std::string("DELETE FROM registry_values WHERE key_id IN (") + kSubtree + ")";
    const std::string delete_keys = std::string("DELETE FROM registry_keys WHERE id IN (") +
                                    kSubtree + ")" + (keep_key ? " AND id <> ?1" : "");
    for (const std::string& sql : {delete_values, delete_keys}) {
        SqliteStatement statement;
        int rc = db_.Prepare(sql, statement);
        // Both statements bind the subtree root as ?1, which kSubtree and the "id <> ?1" filter
        // share.
        if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
        if (rc == SQLITE_OK) rc = statement.Step();
        if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteKey(std::int64_t parent, std::span<const std::u16string_view> path,
                              bool recursive) {
    std::lock_guard lock(mutex_);
    const RegistryGeneration::Change change(generation_.get());
    SqliteTransaction transaction(db_);
    if (const int rc = transaction.Begin(); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    std::int64_t key = 0;
    if (const LONG result = ResolveLockHeld(parent, path, key); result != ERROR_SUCCESS) {
        return result;
    }
    if (!recursive) {
        DWORD subkeys = 0;
        const LONG counted =
            CountLockHeld("SELECT COUNT(*) FROM registry_keys WHERE parent = ?1", key, subkeys);
        if (counted != ERROR_SUCCESS) return counted;
        // A non-recursive delete refuses a key that still has subkeys and changes nothing.
        if (subkeys != 0) return ERROR_ACCESS_DENIED;
    }
    // For the root, id 0 has no row, so only its values and descendants can be removed in any
    // case.
    const bool keep_key = path.empty();  // clearing a key's contents, or the root's
    if (const LONG result = DeleteSubtreeLockHeld(key, keep_key); result != ERROR_SUCCESS) {
        return result;
    }
    return RegistryErrorFromSqlite(transaction.Commit());
}

LONG RegistryStore::QueryValue(std::int64_t key, std::u16string_view name, DWORD& type,
                               std::size_t limit, std::vector<BYTE>& data, std::size_t& length) {
    if (generation_ != nullptr) {
        const std::uint64_t now = generation_->Current();
        if (RegistryGeneration::IsSettled(now)) {
            const auto answer = cache_.FindValue(now, key, name, type, limit, data, length);
            if (answer) return *answer;
        }
    }
    std::lock_guard lock(mutex_);
    const auto before = GenerationBeforeReadLockHeld();
    // A small value is loaded whole even for a caller that only asks its size, so it can be kept.
    const std::size_t loaded = std::max(limit, RegistryReadCache::kMaxCachedValueBytes);
    const LONG result = QueryValueLockHeld(key, name, type, loaded, data, length);
    // ERROR_SUCCESS with length greater than `loaded` means the bytes were not fetched. Such an
    // answer is not recorded, because the cache would keep an empty value.
    const bool found = result == ERROR_SUCCESS && length <= loaded;
    if ((found || result == ERROR_FILE_NOT_FOUND || result == ERROR_KEY_DELETED) &&
        UnchangedSince(before)) {
        cache_.RecordValue(*before, key, name, result, type,
                           found ? std::span<const BYTE>(data) : std::span<const BYTE>());
    }
    // The caller asked for at most `limit` bytes. A longer value reports only its type and length.
    if (result == ERROR_SUCCESS && length > limit) data.clear();
    return result;
}

LONG RegistryStore::QueryValueLockHeld(std::int64_t key, std::u16string_view name, DWORD& type,
                                       std::size_t limit, std::vector<BYTE>& data,
                                       std::size_t& length) {
    // Also covers the KeyExistsLockHeld call below, so "missing value" and "deleted key" are
    // judged on the same snapshot.
    ReadSnapshot snapshot(db_);
    // One statement, so type, length and bytes come from one snapshot; SQLite reads a blob's
    // length from the row's header, and the bytes only when they fit.
    SqliteStatement statement;
    int rc = db_.Prepare(
        "SELECT type, length(data), CASE WHEN length(data) <= ?3 THEN data END "
        "FROM registry_values WHERE key_id = ?1 AND folded = ?2",
        statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
    if (rc == SQLITE_OK) rc = statement.BindBlob(2, FoldedBytes(name));
    // ?3 is the largest length whose bytes are returned. Longer values yield NULL in the third
    // column.
    if (rc == SQLITE_OK) rc = statement.BindInt64(3, static_cast<std::int64_t>(limit));
    if (rc == SQLITE_OK) rc = statement.Step();
    if (rc == SQLITE_DONE) {
        // No row means either no such value in a live key, ERROR_FILE_NOT_FOUND, or a deleted key,
        // ERROR_KEY_DELETED.
        const LONG exists = KeyExistsLockHeld(key);
        return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
    }
    if (rc != SQLITE_ROW) return RegistryErrorFromSqlite(rc);
    type = static_cast<DWORD>(statement.ColumnInt64(0));
    length = static_cast<std::size_t>(statement.ColumnInt64(1));
    data.clear();
    if (length <= limit) {
        const auto bytes = statement.ColumnBlob(2);
        data.assign(bytes.begin(), bytes.end());
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::SetValue(std::int64_t key, std::u16string_view name, DWORD type,
                             std::span<const BYTE> data) {
    if (name.size() > kMaxRegistryValueNameChars || data.size() > kMaxRegistryValueBytes) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard lock(mutex_);
    // Taken before the Change bracket opens, so it is the word before this store's own change.
    const auto before = GenerationBeforeChangeLockHeld();
    LONG result = ERROR_SUCCESS;
    {
        // Scoped so the bracket closes, and the counter advances, before CarryOverLockHeld reads
        // the new word.
        const RegistryGeneration::Change change(generation_.get());
        result = SetValueLockHeld(key, name, type, data);
    }
    // Only a successful change is carried over. After a failed one, nothing is added to the cache.
    if (result == ERROR_SUCCESS) CarryOverLockHeld(before, key, name, ERROR_SUCCESS, type, data);
    return result;
}

LONG RegistryStore::SetValueLockHeld(std::int64_t key, std::u16string_view name, DWORD type,
                                     std::span<const BYTE> data) {
    SqliteTransaction transaction(db_);
    if (const int rc = transaction.Begin(); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    if (const LONG result = KeyExistsLockHeld(key); result != ERROR_SUCCESS) return result;
    // Replacing keeps the value's place in the enumeration order and its first spelling.
    SqliteStatement statement;
    int rc = db_.Prepare(
        "INSERT INTO registry_values(key_id, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
        statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
    if (rc == SQLITE_OK) rc = statement.BindBlob(2, ToUtf16LeBytes(name));
    if (rc == SQLITE_OK) rc = statement.BindBlob(3, FoldedBytes(name));
    if (rc == SQLITE_OK) rc = statement.BindInt64(4, type);
    if (rc == SQLITE_OK) rc = statement.BindBlob(5, data);
    if (rc == SQLITE_OK) rc = statement.Step();
    if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
    return RegistryErrorFromSqlite(transaction.Commit());
}

LONG RegistryStore::DeleteValue(std::int64_t key, std::u16string_view name) {
    std::lock_guard lock(mutex_);
    const auto before = GenerationBeforeChangeLockHeld();
    LONG result = ERROR_SUCCESS;
    {
        const RegistryGeneration::Change change(generation_.get());
        result = DeleteValueLockHeld(key, name);
    }
    // A deleted value is carried over as ERROR_FILE_NOT_FOUND with no type or bytes, the same
    // answer QueryValue would give.
    if (result == ERROR_SUCCESS) CarryOverLockHeld(before, key, name, ERROR_FILE_NOT_FOUND, 0, {});
    return result;
}

LONG RegistryStore::DeleteValueLockHeld(std::int64_t key, std::u16string_view name) {
    SqliteTransaction transaction(db_);
    if (const int rc = transaction.Begin(); rc != SQLITE_OK) return RegistryErrorFromSqlite(rc);
    if (const LONG result = KeyExistsLockHeld(key); result != ERROR_SUCCESS) return result;
    SqliteStatement statement;
    int rc =
        db_.Prepare("DELETE FROM registry_values WHERE key_id = ?1 AND folded = ?2", statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
    if (rc == SQLITE_OK) rc = statement.BindBlob(2, FoldedBytes(name));
    if (rc == SQLITE_OK) rc = statement.Step();
    if (rc != SQLITE_DONE) return RegistryErrorFromSqlite(rc);
    // No matching row means the value did not exist. The function returns without committing.
    if (db_.Changes() == 0) return ERROR_FILE_NOT_FOUND;
    return RegistryErrorFromSqlite(transaction.Commit());
}

LONG RegistryStore::StepToIndexLockHeld(const char* sql, std::int64_t key, DWORD index,
                                        SqliteStatement& statement) {
    int rc = db_.Prepare(sql, statement);
    if (rc == SQLITE_OK) rc = statement.BindInt64(1, key);
    // OFFSET skips `index` rows on every call, so enumerating n entries reads about n²/2 rows.
    if (rc == SQLITE_OK) rc = statement.BindInt64(2, index);
    if (rc == SQLITE_OK) rc = statement.Step();
    if (rc == SQLITE_DONE) {
        const LONG exists = KeyExistsLockHeld(key);
        // Past the last entry of a live key, ERROR_NO_MORE_ITEMS is returned. A deleted key gives
        // its own error.
        return exists == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : exists;
    }
    return rc == SQLITE_ROW ? ERROR_SUCCESS : RegistryErrorFromSqlite(rc);
}

LONG RegistryStore::EnumKey(std::int64_t key, DWORD index, std::u16string& name) {
    std::lock_guard lock(mutex_);
    ReadSnapshot snapshot(db_);
    SqliteStatement statement;
    const LONG found = StepToIndexLockHeld(
        "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2", key,
        index, statement);
    if (found != ERROR_SUCCESS) return found;
    name = FromUtf16LeBytes(statement.ColumnBlob(0));
    return ERROR_SUCCESS;
}

// Keeps the literal 1048576 in EnumValue's SQL equal to kMaxRegistryValueBytes.
static_assert(kMaxRegistryValueBytes == 1048576);

LONG RegistryStore::EnumValue(std::int64_t key, DWORD index, std::u16string& name, DWORD* type,
                              std::vector<BYTE>* data) {
    std::lock_guard lock(mutex_);
    ReadSnapshot snapshot(db_);
    SqliteStatement statement;
    const LONG found = StepToIndexLockHeld(
        // kMaxRegistryValueBytes, checked below.
        "SELECT name, type, CASE WHEN length(data) <= 1048576 THEN data END "
        "FROM registry_values WHERE key_id = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
        key, index, statement);
    if (found != ERROR_SUCCESS) return found;
    name = FromUtf16LeBytes(statement.ColumnBlob(0));
    // `name` and `type` are written before the data check, so they are set even when ERROR_BADDB
    // is returned.
    if (type != nullptr) *type = static_cast<DWORD>(statement.ColumnInt64(1));
    if (data != nullptr) {
        // Only a damaged store holds more than a value may: never load it.
        if (statement.ColumnIsNull(2)) return ERROR_BADDB;
        const auto bytes = statement.ColumnBlob(2);
        data->assign(bytes.begin(), bytes.end());
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::QueryInfo(std::int64_t key, DWORD* subkeys, DWORD* values) {
    std::lock_guard lock(mutex_);
    ReadSnapshot snapshot(db_);
    // Checked first, so a deleted key reports ERROR_KEY_DELETED instead of counts of zero. Both
    // counts come from one snapshot.
    if (const LONG result = KeyExistsLockHeld(key); result != ERROR_SUCCESS) return result;
    DWORD count = 0;
    if (subkeys != nullptr) {
        const LONG result =
            CountLockHeld("SELECT COUNT(*) FROM registry_keys WHERE parent = ?1", key, count);
        if (result != ERROR_SUCCESS) return result;
        *subkeys = count;
    }
    if (values != nullptr) {
        const LONG result =
            CountLockHeld("SELECT COUNT(*) FROM registry_values WHERE key_id = ?1", key, count);
        if (result != ERROR_SUCCESS) return result;
        *values = count;
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
