#include "platform/SqliteStatementPool.h"

#include <sqlite3.h>

namespace platform {

sqlite3_stmt* SqliteStatementPool::Take(std::string_view sql) {
    const std::lock_guard lock(mutex_);
    const auto found = kept_.find(sql);
    if (found == kept_.end() || found->second.empty()) return nullptr;
    sqlite3_stmt* statement = found->second.back();
    found->second.pop_back();
    return statement;
}

void SqliteStatementPool::Give(sqlite3_stmt* statement) {
    if (statement == nullptr) return;
    // Reset at once, whatever happens next: a statement left mid-step would hold its read
    // transaction open, and WAL could not be checkpointed past it.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    {
        const std::lock_guard lock(mutex_);
        if (!closed_) {
            // The text the statement was compiled from: for a text of several statements, only
            // the first, so it never matches a later Take of the whole text.
            const char* text = sqlite3_sql(statement);
            auto found = text != nullptr ? kept_.find(std::string_view(text)) : kept_.end();
            if (found == kept_.end() && text != nullptr && kept_.size() < kMaxTexts) {
                found = kept_.emplace(text, std::vector<sqlite3_stmt*>()).first;
            }
            if (found != kept_.end() && found->second.size() < kMaxKeptPerText) {
                found->second.push_back(statement);
                return;
            }
        }
    }
    sqlite3_finalize(statement);
}

void SqliteStatementPool::Close() {
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> kept;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        kept.swap(kept_);
    }
    for (auto& [text, statements] : kept) {
        for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    }
}

}  // namespace platform
