// The compiled statements one SQLite connection keeps for reuse, by SQL text. Private to
// platform/: used by SqliteDatabase.
//
// Lifetime: shared by the connection and every statement it handed out; Close (the connection
// closing) finalizes what is kept, and a statement given back after that is finalized at once.
// Thread-safe: its own lock, a leaf, guards the kept statements.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

namespace platform {

class SqliteStatementPool {
public:
    // Bounds, so that statements compiled from texts made at run time cannot pile up.
    static constexpr std::size_t kMaxTexts = 64;
    static constexpr std::size_t kMaxKeptPerText = 2;

    SqliteStatementPool() = default;
    SqliteStatementPool(const SqliteStatementPool&) = delete;
    SqliteStatementPool& operator=(const SqliteStatementPool&) = delete;
    ~SqliteStatementPool() { Close(); }

    // A kept statement compiled from exactly `sql`, now the caller's; null when none is kept.
    sqlite3_stmt* Take(std::string_view sql);

    // Takes `statement` back: reset, unbound and kept under its text, or finalized when the
    // pool is closed or full.
    void Give(sqlite3_stmt* statement);

    // Finalizes every kept statement; later ones given back are finalized.
    void Close();

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };

    std::mutex mutex_;
    bool closed_ = false;  // guarded by mutex_
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>>
        kept_;  // guarded by mutex_
};

}  // namespace platform
